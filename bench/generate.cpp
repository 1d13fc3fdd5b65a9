// Writes a dialogue input of N random full-range items with a fixed seed:
// the length, then the items, ten to a line.
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: generate N\n", stderr);
        return 2;
    }
    const long long count = std::atoll(argv[1]);
    std::mt19937 random(20261222);
    std::printf("%lld\n", count);
    for (long long i = 0; i < count; ++i)
        std::printf("%d%c", static_cast<int>(random()), i % 10 == 9 ? '\n' : ' ');
    std::putchar('\n');
    return std::ferror(stdout) ? 1 : 0;
}
