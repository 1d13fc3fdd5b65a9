// The formatter against `std::to_chars` on every 32-bit value, and every
// kernel set on all three lines (run together, separated by newlines, and
// separated times four) of every 32-bit value in runs of every length from
// 1 to longest_run; output buffers smaller than a run, runs of the longest
// numbers that fill a buffer exactly, and the smaller buffer taken where the
// larger is refused (the sanitizer build sees any store past the overshoot);
// the small numbers on every line, in order and shuffled; whole buffers
// handed to the sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../kernels/choice.hpp"
#include "../number_writer.hpp"
#include "every_kernel_set.hpp"

using namespace array_scaling;

namespace {

// Runs of every length up to this meet every step and remainder of every
// kernel: two of the widest step and then some.
constexpr std::size_t longest_run = 2 * kernels::widest_format_step + 12;

// Whether format_decimal writes value as to_chars does.
bool matches(std::int32_t value, const char* expected, std::size_t expected_size) {
    char mine[max_decimal_length];
    const auto size = static_cast<std::size_t>(format_decimal(mine, value) - mine);
    return size == expected_size && std::memcmp(mine, expected, size) == 0;
}

// Every 32-bit value against std::to_chars, and with a stride those near
// the range's ends and its powers of ten (near_the_edges).
TEST(FormatDecimal, MatchesToCharsOverTheWholeRange) {
    const std::uint64_t stride = sweep_stride();
    constexpr std::uint64_t block = 1 << 16;
    const std::uint64_t blocks = blocks_of_the_range(block, stride);
    const std::uint64_t failed = lowest_failing_block(blocks + 1, [&] {
        return [&](std::uint64_t b) {
            bool ok = true;
            auto check = [&ok](std::uint64_t bits) {
                const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
                char theirs[max_decimal_length];
                const std::size_t their_size =
                    static_cast<std::size_t>(std::to_chars(theirs, theirs + sizeof theirs, value).ptr - theirs);
                ok = ok && matches(value, theirs, their_size);
            };
            if (b < blocks) {
                const std::uint64_t first = b * block * stride;
                for (std::uint64_t bits = first; bits < std::min(first + block * stride, std::uint64_t{1} << 32);
                     bits += stride)
                    check(bits);
            } else {
                near_the_edges(check);
            }
            return ok;
        };
    });
    EXPECT_EQ(failed, blocks + 1) << "first in " << sweep_block(failed, blocks, block, stride);
}

class EveryFormatKernel : public EveryKernelSet {
protected:
    const FormatKernel& format() const { return GetParam().format; }
};

INSTANTIATE_TEST_SUITE_P(Kernels, EveryFormatKernel, testing::ValuesIn(kernels::all), kernel_set_name);

// Every line of every 32-bit value against std::to_chars, in runs of every
// length from 1 to longest_run, each from a fresh buffer; and one block
// more, the last, of the values near the range's ends and its powers of ten
// (near_the_edges), which a stride would pass over. The program separates
// by blanks; the separated line here by newlines, so that a kernel that
// writes a blank of its own, not the separator it is given, shows.
TEST_P(EveryFormatKernel, FormatsEveryLineOverTheWholeRange) {
    const std::uint64_t stride = sweep_stride();
    constexpr std::uint64_t block = 1 << 14;
    const std::uint64_t blocks = blocks_of_the_range(block, stride);
    constexpr std::size_t size = block * (max_decimal_length + 1) + format_overshoot;
    const std::uint64_t failed = lowest_failing_block(blocks + 1, [&] {
        return [&, values = std::vector<std::int32_t>(block), together = std::vector<char>(size),
                separated = std::vector<char>(size), scaled = std::vector<char>(size),
                mine = std::vector<char>(size)](std::uint64_t b) mutable {
            std::size_t count = 0;
            auto take = [&](std::uint64_t bits) {
                values[count++] = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
            };
            if (b < blocks) {
                const std::uint64_t first = b * block * stride;
                for (std::uint64_t bits = first; count < block && bits < std::uint64_t{1} << 32; bits += stride)
                    take(bits);
                if (b + 1 == blocks) values[count - 1] = -1;  // the range's last value, whatever the stride
            } else {
                near_the_edges(take);
            }

            char* together_end = together.data();
            char* separated_end = separated.data();
            char* scaled_end = scaled.data();
            for (std::size_t i = 0; i < count; ++i) {
                const auto end = std::to_chars(separated_end, separated_end + max_decimal_length, values[i]).ptr;
                together_end = std::copy(separated_end, end, together_end);
                separated_end = end;
                *separated_end++ = '\n';
                const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) * 4u);
                scaled_end = std::to_chars(scaled_end, scaled_end + max_decimal_length, product).ptr;
                *scaled_end++ = ' ';
            }
            auto same = [&](const char* begin, const char* end, const std::vector<char>& expected,
                            const char* expected_end) {
                return end - begin == expected_end - expected.data() && std::equal(begin, end, expected.data());
            };
            bool ok = true;
            char* end = mine.data();
            for (std::size_t at = 0, run = 1; at < count; at += run, run = run % longest_run + 1)
                end = format().together(end, values.data() + at, std::min(run, count - at));
            ok = ok && same(mine.data(), end, together, together_end);
            end = mine.data();
            for (std::size_t at = 0, run = 1; at < count; at += run, run = run % longest_run + 1)
                end = format().separated(end, values.data() + at, std::min(run, count - at), '\n');
            ok = ok && same(mine.data(), end, separated, separated_end);
            end = mine.data();
            for (std::size_t at = 0, run = 1; at < count; at += run, run = run % longest_run + 1)
                end = format().separated_times_four(end, values.data() + at, std::min(run, count - at), ' ');
            return ok && same(mine.data(), end, scaled, scaled_end);
        };
    });
    EXPECT_EQ(failed, blocks + 1) << "first in " << sweep_block(failed, blocks, block, stride);
}

// The small numbers, which a kernel may lay out apart from the others when
// a whole step holds nothing else: every value from -10001 to 10001 in order
// (so that steps of them are met on every line, times four too, next to
// steps that mix them with five-digit numbers), the same values shuffled
// (signs and digit counts mixed inside each step), and the shuffled values
// with one of five digits after every widest step's worth (so that one lies
// in each place of such a step in turn), in runs of every length from 1 to
// longest_run. Apart from the whole-range sweep, which a stride may thin.
TEST_P(EveryFormatKernel, FormatsSmallNumbersOnEveryLine) {
    std::vector<std::int32_t> ascending;
    for (std::int32_t value = -10001; value <= 10001; ++value) ascending.push_back(value);
    std::vector<std::int32_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937{20261225});
    std::vector<std::int32_t> wide_in_each_place = shuffled;
    constexpr std::size_t step = kernels::widest_format_step;
    for (std::size_t i = step; i < wide_in_each_place.size(); i += step + 1)
        wide_in_each_place[i] = i % 2 == 0 ? 10000 + static_cast<std::int32_t>(i) : -99999;

    for (const std::vector<std::int32_t>* values : {&ascending, &shuffled, &wide_in_each_place}) {
        std::string together, separated, scaled;
        for (std::int32_t value : *values) {
            together += std::to_string(value);
            separated += std::to_string(value) + " ";
            scaled += std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 4u)) + " ";
        }
        const std::size_t count = values->size();
        std::vector<char> text(count * (max_decimal_length + 1) + format_overshoot);
        enum Line { run_together, with_separator, times_four };
        for (const Line line : {run_together, with_separator, times_four}) {
            char* end = text.data();
            for (std::size_t at = 0, run = 1; at < count; at += run, run = run % longest_run + 1) {
                const std::size_t taken = std::min(run, count - at);
                const std::int32_t* const first = values->data() + at;
                end = line == run_together     ? format().together(end, first, taken)
                      : line == with_separator ? format().separated(end, first, taken, ' ')
                                               : format().separated_times_four(end, first, taken, ' ');
            }
            const std::string& expected = line == run_together ? together : line == with_separator ? separated : scaled;
            const std::string written(text.data(), end);
            const auto differs = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
            EXPECT_TRUE(written == expected) << (values == &ascending  ? "ascending"
                                                 : values == &shuffled ? "shuffled"
                                                                       : "wide in each place")
                                             << ", line "
                                             << line << ": first difference at byte "
                                             << differs.first - written.begin();
        }
    }
}

TEST(OutputBuffer, SameBytesWhateverTheBufferSize) {
    std::string expected;
    for (std::int32_t value : {0, -1, 2147483647, -2147483647 - 1, 42, -100000})
        expected += std::to_string(value) + " ";
    expected += "\n";

    for (std::size_t buffer : {1, 11, 12, 13, 64}) {
        std::string written;
        OutputBuffer out{[&written](const char* data, std::size_t size) {
                             written.append(data, size);
                             return true;
                         },
                         kernels::scalar::format_kernel, buffer};
        for (std::int32_t value : {0, -1, 2147483647, -2147483647 - 1, 42, -100000}) {
            out.put(value);
            out.put(' ');
        }
        out.put("\n");
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(written, expected) << "buffer " << buffer;
    }
}

// The passes' way: whole runs of values, with and without a separator, and
// times four, over runs that do not fit the buffer, with every kernel.
TEST_P(EveryFormatKernel, PutAllSameBytesWhateverTheBufferSize) {
    std::vector<std::int32_t> values;
    for (std::int32_t i = 0; i < 50; ++i) values.push_back(i % 3 == 0 ? -2147483647 - 1 : i * 40000000 - 999);
    std::string together, separated, scaled;
    for (std::int32_t value : values) {
        together += std::to_string(value);
        separated += std::to_string(value) + " ";
        scaled += std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 4u)) + " ";
    }

    for (std::size_t buffer : {1, 11, 12, 13, 24, 64, 1 << 16}) {
        std::string written;
        OutputBuffer out{[&written](const char* data, std::size_t size) {
                             written.append(data, size);
                             return true;
                         },
                         format(), buffer};
        out.put_all(values.data(), values.size());
        out.put_all(values.data(), values.size(), ' ');
        out.put_all(values.data(), 0, ' ');
        out.put_all_times_four(values.data(), values.size(), ' ');
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(written, together + separated + scaled) << "buffer " << buffer;
    }
}

// Runs of the longest numbers that fill a buffer exactly, with every
// kernel: the buffers have exactly format_overshoot bytes past the run, so
// that the sanitizer build sees any store beyond them.
TEST_P(EveryFormatKernel, StoresNoFurtherThanTheOvershootAfterTheLongestNumbers) {
    const std::int32_t longest = INT32_MIN;  // "-2147483648", also -2^29 times four
    enum Line { together, separated, times_four };
    for (std::size_t count = 1; count <= longest_run; ++count) {
        for (const Line line : {together, separated, times_four}) {
            const std::vector<std::int32_t> values(count, line == times_four ? longest / 4 : longest);
            const std::size_t size = count * (max_decimal_length + (line != together));
            const auto buffer = std::make_unique<char[]>(size + format_overshoot);
            const char* const end =
                line == together    ? format().together(buffer.get(), values.data(), count)
                : line == separated ? format().separated(buffer.get(), values.data(), count, ' ')
                                    : format().separated_times_four(buffer.get(), values.data(), count, ' ');
            std::string expected;
            for (std::size_t i = 0; i < count; ++i) expected += line == together ? "-2147483648" : "-2147483648 ";
            EXPECT_EQ(std::string(static_cast<const char*>(buffer.get()), end), expected)
                << count << " numbers, line " << line;
        }
    }
    // The same through the output buffer, whose runs fill it exactly.
    const std::vector<std::int32_t> values(1000, longest);
    for (std::size_t buffer : {11, 12, 11 * 8, 12 * 8, 11 * 64, 12 * 64}) {
        std::size_t written = 0;
        OutputBuffer out{[&written](const char*, std::size_t size) {
                             written += size;
                             return true;
                         },
                         format(), buffer};
        out.put_all(values.data(), values.size());
        out.put_all(values.data(), values.size(), ' ');
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(written, values.size() * 23) << "buffer " << buffer;
    }
}

// Where the buffer asked for cannot be had, the usual one taken instead
// keeps the same room past its end: text, then a run of the longest numbers,
// whole vector steps of every kernel, that ends up to format_overshoot bytes
// before the buffer's end (the sanitizer build sees any store beyond it).
TEST_P(EveryFormatKernel, FallbackBufferHasTheSameOvershoot) {
    using Buffer = OutputBuffer<bool (*)(const char*, std::size_t)>;
    constexpr std::size_t step = kernels::widest_format_step;
    const std::size_t run = (Buffer::usual_size - format_overshoot) / max_decimal_length / step * step;
    const std::vector<std::int32_t> values(run, INT32_MIN);
    for (std::size_t text = 0; text <= Buffer::usual_size - run * max_decimal_length; ++text) {
        static std::size_t written;
        written = 0;
        Buffer out{[](const char*, std::size_t size) {
                       written += size;
                       return true;
                   },
                   format(), PTRDIFF_MAX};
        ASSERT_TRUE(out.has_buffer());
        out.put(std::string(text, 'x'));
        out.put_all(values.data(), run);
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(written, text + run * max_decimal_length) << text << " characters first";
    }
}

// Every write but the last is of a whole buffer, less what one more
// number would need: text, single numbers and the passes over the array all
// fill the buffer before they hand it on, where smaller writes would give
// the same bytes, only slower.
TEST(OutputBuffer, WritesWholeBuffersButTheLast) {
    std::vector<std::int32_t> values;
    // Every length and sign, the product wrapped on unsigned values.
    for (std::uint32_t i = 0; i < 5000; ++i) values.push_back(static_cast<std::int32_t>(i * 2654435761u));
    constexpr std::size_t buffer = 1000;
    std::vector<std::size_t> writes;
    OutputBuffer out{[&writes](const char*, std::size_t size) {
                         writes.push_back(size);
                         return true;
                     },
                     kernels::chosen()->format, buffer};
    for (int i = 0; i < 500; ++i) {
        out.put("item ");
        out.put(values[static_cast<std::size_t>(i)]);
        out.put('\n');
    }
    out.put_all(values.data(), values.size());
    out.put_all(values.data(), values.size(), ' ');
    out.put_all_times_four(values.data(), values.size(), ' ');
    EXPECT_TRUE(out.flush());
    ASSERT_GT(writes.size(), 100u);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i)
        EXPECT_GT(writes[i], buffer - (max_decimal_length + 1)) << "write " << i << " of " << writes.size();
}

TEST(OutputBuffer, FirstWriteErrorSticks) {
    int calls = 0;
    OutputBuffer out{[&calls](const char*, std::size_t) {
                         ++calls;
                         errno = ENOSPC;
                         return false;
                     },
                     kernels::scalar::format_kernel, 16};
    out.put("line\n");
    EXPECT_FALSE(out.flush());
    out.put("more\n");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    EXPECT_EQ(calls, 1);
}

// A failed write ends the program, so a pass over the array stops at the
// first, and formats no more values: with a large array, it would go on for
// seconds before the error is reported.
TEST(OutputBuffer, FormatsNothingAfterAFailedWrite) {
    static int runs, runs_when_failed;
    const FormatKernel counting{
        [](char* out, const std::int32_t* values, std::size_t count) {
            ++runs;
            return kernels::portable::format_together(out, values, count);
        },
        [](char* out, const std::int32_t* values, std::size_t count, char separator) {
            ++runs;
            return kernels::portable::format_separated(out, values, count, separator);
        },
        [](char* out, const std::int32_t* values, std::size_t count, char separator) {
            ++runs;
            return kernels::portable::format_separated_times_four(out, values, count, separator);
        }};
    using Pass = void (*)(OutputBuffer<bool (*)(const char*, std::size_t)>&, const std::vector<std::int32_t>&);
    const Pass passes[] = {
        [](auto& out, const auto& values) { out.put_all(values.data(), values.size()); },
        [](auto& out, const auto& values) { out.put_all(values.data(), values.size(), ' '); },
        [](auto& out, const auto& values) { out.put_all_times_four(values.data(), values.size(), ' '); },
    };
    const std::vector<std::int32_t> values(10000, INT32_MIN);
    for (std::size_t which = 0; which < std::size(passes); ++which) {
        runs = 0;
        runs_when_failed = -1;
        OutputBuffer out{+[](const char*, std::size_t) {
                             runs_when_failed = runs;
                             errno = ENOSPC;
                             return false;
                         },
                         counting, 64};
        passes[which](out, values);
        EXPECT_FALSE(out.flush());
        EXPECT_GT(runs_when_failed, 0) << "pass " << which;
        EXPECT_EQ(runs, runs_when_failed) << "pass " << which;
    }
}

}  // namespace
