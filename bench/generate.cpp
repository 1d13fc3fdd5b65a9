// Writes a dialogue input of N random items with a fixed seed: the length,
// then the items in one of the benchmark's shapes:
//   full   full-range items, ten to a line (the default)
//   short  items from 0 to 99, one per line
//   crlf   full-range items, ten to a line, lines ended by "\r\n"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

int main(int argc, char** argv) {
    const char* shape = argc == 3 ? argv[2] : "full";
    const bool short_items = std::strcmp(shape, "short") == 0, crlf = std::strcmp(shape, "crlf") == 0;
    if ((argc != 2 && argc != 3) || (!short_items && !crlf && std::strcmp(shape, "full") != 0)) {
        std::fputs("usage: generate N [full|short|crlf]\n", stderr);
        return 2;
    }
    const long long count = std::atoll(argv[1]);
    const char* line_end = crlf ? "\r\n" : "\n";
    std::mt19937 random(20261222);
    std::printf("%lld%s", count, line_end);
    for (long long i = 0; i < count; ++i) {
        if (short_items) std::printf("%d\n", static_cast<int>(random() % 100));
        else std::printf("%d%s", static_cast<int>(random()), i % 10 == 9 ? line_end : " ");
    }
    std::fputs(line_end, stdout);
    return std::ferror(stdout) ? 1 : 0;
}
