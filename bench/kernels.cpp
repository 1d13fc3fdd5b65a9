// Times every kernel set this processor can run on data in memory: writing
// both lines (run together, and each number followed by a space) of random
// full-range numbers, and the separated line of the short shape's numbers
// (0 to 99), and reading numbers in every input shape, in nanoseconds per
// number, the best of several rounds.
//   usage: kernels [COUNT]   (default 10^6 numbers)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../kernels/choice.hpp"
#include "../number_reader.hpp"
#include "shapes.hpp"

using namespace array_scaling;

namespace {

// Runs work 15 times and keeps the smallest time divided by count, since interruptions can only
// lengthen a round. count must not be 0, and work must start afresh on each call.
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

// One shape's text with the values it spells out, kept so that what a kernel reads back can be
// compared.
struct Input {
    std::string text;
    std::vector<std::int32_t> values;
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 1000000;
    if (argc > 1) {
        char* end = nullptr;
        count = std::strtoull(argv[1], &end, 10);
        // Refuses a second argument, text without a number, trailing characters ("10x" stops at
        // the x) and 0, which would later be a divisor.
        if (argc > 2 || end == argv[1] || *end != '\0' || count == 0) {
            std::fprintf(stderr, "usage: kernels [COUNT]   (COUNT numbers, at least 1; default 10^6)\n");
            return 2;
        }
    }
    std::vector<std::int32_t> values(count), read_back(count);
    std::mt19937 random(20261222);
    // The generator's 32 bits are reinterpreted as signed, so negatives occur too: 4294967295
    // becomes -1.
    for (std::int32_t& value : values) value = static_cast<std::int32_t>(random());
    // Sized for the separated line, the longer of the two: each number at its longest plus one
    // separator, then the formatters' extra room. Every write timing reuses it.
    std::vector<char> text(count * (max_decimal_length + 1) + format_overshoot);

    std::vector<Input> inputs;
    for (std::string_view name : Shape::names) {
        Shape shape{name};
        Input& input = inputs.emplace_back();
        for (std::size_t i = 0; i < count; ++i) input.values.push_back(shape.append_item(input.text));
    }

    // The short numbers' writing: the values the short shape reads.
    std::vector<std::int32_t> short_values;
    Shape short_shape{"short"};
    std::string short_text;
    // The fixed seed makes these the same values as the short input's; the text is only a
    // by-product.
    for (std::size_t i = 0; i < count; ++i) short_values.push_back(short_shape.append_item(short_text));

    std::printf("%-8s %9s %9s %9s", "kernels", "write", "write", "write");
    for (std::size_t shape = 0; shape < std::size(Shape::names); ++shape) std::printf(" %8s", "read");
    std::printf("   (ns per number, %zu numbers)\n%-8s %9s %9s %9s", count, "", "together", "separated", "short");
    for (std::string_view name : Shape::names) std::printf(" %8.*s", static_cast<int>(name.size()), name.data());
    std::printf("\n");
    for (const kernels::KernelSet& set : kernels::all) {
        // Asked before any of the set's functions is called, as instructions the processor lacks
        // would end the process.
        if (!set.runs_here()) {
            std::printf("%-8s skipped: this processor cannot run it\n", set.name);
            continue;
        }
        const double together = best_nanoseconds_per_number(
            count, [&] { set.format.together(text.data(), values.data(), count); });
        const double separated = best_nanoseconds_per_number(
            count, [&] { set.format.separated(text.data(), values.data(), count, ' '); });
        const double short_separated = best_nanoseconds_per_number(
            count, [&] { set.format.separated(text.data(), short_values.data(), count, ' '); });
        std::printf("%-8s %9.2f %9.2f %9.2f", set.name, together, separated, short_separated);
        for (std::size_t shape = 0; shape < inputs.size(); ++shape) {
            const Input& input = inputs[shape];
            // Lives outside the timed work so that the last round's count can be checked
            // afterwards.
            std::size_t done = 0;
            const double read = best_nanoseconds_per_number(count, [&] {
                // The position and the reader are new each round, so every round parses the whole
                // text from its start.
                std::size_t at = 0;
                NumberReader reader{[&](char* buffer, std::size_t capacity) {
                                        // Never more than what is left: with 100 bytes remaining
                                        // and room for 65536 it hands over 100, then 0 on the next
                                        // call, which marks the end of input.
                                        const std::size_t take = std::min(capacity, input.text.size() - at);
                                        std::copy_n(input.text.data() + at, take, buffer);
                                        at += take;
                                        return static_cast<long>(take);
                                    },
                                    set.read, std::size_t{1} << 16};
                done = reader.read_all(read_back.data(), count);
            });
            // Checked outside the timing, on the last round's result; a wrong count or value ends
            // the run with status 1, so no time is printed for a misread.
            if (done != count || read_back != input.values) {
                std::printf("\n%s: read back %zu numbers of %s, not the %zu written\n", set.name, done,
                            Shape::names[shape].data(), count);
                return 1;
            }
            std::printf(" %8.2f", read);
        }
        std::printf("\n");
    }
    return 0;
}
