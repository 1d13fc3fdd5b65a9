// Times every kernel set this processor can run on data in memory: writing
// both lines (run together, and each number followed by a space) and reading
// the numbers back, in nanoseconds per number, the best of several rounds.
//   usage: kernels [COUNT]   (default 10^6 random full-range numbers)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../kernels/choice.hpp"

namespace {

template <class Work>
double best_nanoseconds_per_number(std::size_t count, Work work) {
    double best = 1e300;
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(count));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    std::vector<std::int32_t> values(count), read_back(count);
    std::mt19937 random(20261222);
    for (std::int32_t& value : values) value = static_cast<std::int32_t>(random());
    std::vector<char> text(count * (max_decimal_length + 1) + format_overshoot);

    std::printf("%-8s %14s %14s %14s  (ns per number, %zu numbers)\n", "kernels", "run together", "separated",
                "read", count);
    for (const kernels::KernelSet& set : kernels::all) {
        if (!set.runs_here()) {
            std::printf("%-8s skipped: this processor cannot run it\n", set.name);
            continue;
        }
        char* end = nullptr;
        const double together = best_nanoseconds_per_number(
            count, [&] { end = set.format.together(text.data(), values.data(), count); });
        const double separated = best_nanoseconds_per_number(
            count, [&] { end = set.format.separated(text.data(), values.data(), count, ' '); });
        std::size_t done = 0;
        const double read = best_nanoseconds_per_number(count, [&] {
            const std::size_t size = static_cast<std::size_t>(end - text.data());
            std::size_t at = 0;
            NumberReader reader{[&](char* buffer, std::size_t capacity) {
                                    const std::size_t take = std::min(capacity, size - at);
                                    std::copy_n(text.data() + at, take, buffer);
                                    at += take;
                                    return static_cast<long>(take);
                                },
                                set.read, std::size_t{1} << 16};
            done = reader.read_all(read_back.data(), count);
        });
        if (done != count || read_back != values) {
            std::printf("%-8s read back %zu numbers, not the %zu written\n", set.name, done, count);
            return 1;
        }
        std::printf("%-8s %14.2f %14.2f %14.2f\n", set.name, together, separated, read);
    }
    return 0;
}
