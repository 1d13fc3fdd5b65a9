// The number reader against `std::istringstream >> std::int32_t` (the
// oracle, reader_oracle.hpp): adversarial and generated inputs over every
// buffer boundary; long runs of numbers as the bulk kernels take them, once
// per kernel set by name (one the processor cannot run is reported as
// skipped): every length and sign, padded runs of leading zeros, tokens of 64
// digits and more, long tokens at every position of a group, runs of one- and
// two-digit numbers (the most digit runs a block holds), numbers at and past
// 2^32, numbers run into signs; a read error inside a number; an end of
// input that a terminal would take back if asked again; every 7th value
// of the 32-bit range (SWEEP_STRIDE widens it; every one within 1000 of 0
// and of the ends, and two each side of the powers of ten) in spellings
// that rotate from value to value; one number just past the range at each
// position of two vector groups; ordinary input in every spelling, which
// each set's bulk reader must take itself, and read_all hand to it; every
// byte value at every place of two blocks. The oracle asks read_all for 17
// more numbers than succeeded, so that a number wrongly taken after the
// failure shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../bench/shapes.hpp"
#include "every_kernel_set.hpp"
#include "reader_oracle.hpp"

using namespace array_scaling;

namespace {

using namespace std::string_literals;

// Every input at several chunk and buffer sizes, so that numbers, signs and
// white space runs straddle every refill boundary.
void expect_same_as_stream(const std::string& input) {
    for (std::size_t chunk : {1, 2, 3, 7, 64, 1 << 16})
        for (std::size_t buffer : {1, 2, 5, 16, 17, 24, 31, 1 << 16}) {
            const std::string difference = compare_with_stream(input, chunk, buffer);
            EXPECT_EQ(difference, "") << "input \"" << input << "\" chunk " << chunk << " buffer " << buffer;
        }
}

TEST(NumberReader, AgreesWithStreamOnAdversarialInputs) {
    const std::vector<std::string> inputs = {
        "",
        "   ",
        "3 1 -2 3",
        "1 23 4\n",
        "+007",
        "12abc 5",
        "-",
        "+",
        "- 5",
        "+-5",
        "-+5",
        "--5",
        "2147483647 -2147483648 0 -0 +0",
        "2147483648",
        "-2147483649",
        "99999999999 1",
        "4294967296",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        std::string(5000, '0') + "42 7",
        std::string("-") + std::string(5000, '0') + "2147483648",
        "00000000000000000000002147483647",
        "0x10 5",
        "1e5",
        "1.5 2",
        "1,000",
        " \t\n\v\f\r12\r\n-3\v\f+4\t",
        "\r\n\r\n5\r\n",
        "5\0 6"s,
        "\0"s,
        "7 \x80 8",
        "\xff\xfe" "1",
        "9\xa0" "1",
        "\x1a" "3",
        "12345678901234567890123456789",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
    };
    for (const std::string& input : inputs) expect_same_as_stream(input);
}

TEST(NumberReader, AgreesWithStreamOnGeneratedInputs) {
    std::mt19937_64 random(20261222);
    const std::string alphabet = "0123456789+-    \t\n\r\v\fx\0\x80"s;
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        const int pieces = static_cast<int>(random() % 12);
        for (int piece = 0; piece < pieces; ++piece) {
            switch (random() % 4) {
                case 0: input += std::to_string(static_cast<std::int32_t>(random())); break;
                case 1: input += std::to_string(static_cast<std::int64_t>(random()) >> (random() % 40)); break;
                case 2: input += std::string(random() % 30, '0'); break;
                default: input += alphabet[random() % alphabet.size()]; break;
            }
            if (random() % 3) input += " \n\t"[random() % 3];
        }
        expect_same_as_stream(input);
    }
}

using EveryReadKernel = EveryKernelSet;
INSTANTIATE_TEST_SUITE_P(Kernels, EveryReadKernel, testing::ValuesIn(kernels::all), kernel_set_name);

// Long runs of mostly well-formed numbers, as the bulk kernels take them:
// every length and sign, white-space runs across their 64-byte blocks, and
// now and then one thing out of the common kind where a batch must stop.
TEST_P(EveryReadKernel, AgreesWithStreamOnLongRunsOfNumbers) {
    std::mt19937_64 random(1222);
    // Out of range or not a number, or valid where a batch may not expect it:
    // at and past 2^32, where the low 32 bits alone look in range; numbers
    // run into signs; long runs of leading zeros.
    const std::vector<std::string> unusual = {
        "x", "12abc", "5-3", "7+8-9", "+", "- 4", "2147483648", "-2147483649", "4294967296", "-4294967296",
        "4294967301", "8589934597", "21474836470", "999999999999999", "0000000000000001", "\0"s, "+-1",
        "99999999999999999999", "-000000000000000000002147483648", "000000000000004294967296",
        // Tokens of 64 digits and more, about as long as a set skips zeros in at once.
        std::string(54, '0') + "2147483647", "-" + std::string(54, '0') + "2147483649",
        "-" + std::string(64, '0') + "2147483648", std::string(70, '0') + "12345", std::string(65, '0')};
    for (int round = 0; round < 400; ++round) {
        std::string input;
        const int pieces = 50 + static_cast<int>(random() % 250);
        // Every fourth round, leading zeros on every number: long tokens;
        // in another, numbers of one or two digits with one byte between
        // them: the most digit runs that a block can hold.
        const bool padded = round % 4 == 3, dense = round % 4 == 1;
        for (int piece = 0; piece < pieces; ++piece) {
            if (random() % 200 == 0) {
                input += unusual[random() % unusual.size()];
            } else {
                const int digits = 1 + static_cast<int>(random() % (dense ? 2 : 10));
                std::int64_t value = static_cast<std::int64_t>(random() % 10000000000ull);
                for (int d = digits; d < 10; ++d) value /= 10;
                if (value > INT32_MAX) value = INT32_MAX;
                input += random() % 2 ? "-" : random() % 8 == 0 ? "+" : "";
                if (padded) input.append(random() % 45, '0');
                input += std::to_string(value);
            }
            const std::size_t spaces = dense ? 1 : random() % 20 == 0 ? random() % 100 : 1 + random() % 2;
            for (std::size_t i = 0; i < spaces; ++i) input += " \n\t\r\v\f"[random() % 6];
        }
        for (std::size_t chunk : {7, 64, 1 << 16})
            for (std::size_t buffer : {81, 100, 300, 1 << 16}) {
                const std::string difference = compare_with_stream(GetParam(), input, chunk, buffer);
                ASSERT_EQ(difference, "") << "round " << round << " chunk " << chunk << " buffer " << buffer;
            }
    }
}

// Ordinary input, in every spelling, is the bulk reader's own work: it takes
// every number itself up to its last block. A reader that hands numbers on
// to the number-at-a-time path too early gives the same values, only
// slower, so no comparison of values shows it. The benchmark's shapes, and
// beyond its padding, tokens of up to 80 leading zeros (past 64 digits a set
// takes them one at a time) after every white-space byte.
TEST_P(EveryReadKernel, TakesEveryNumberOfOrdinaryInputItself) {
    const ReadKernel& kernel = GetParam().read;
    if (kernel.read_numbers == nullptr) {
        EXPECT_STREQ(GetParam().name, "scalar") << "only the scalar set reads a number at a time";
        return;
    }
    struct Input {
        std::string_view name;
        std::string text;  // from 16 bytes before the first number, which the kernel may read
        std::vector<std::int32_t> values;
    };
    constexpr std::size_t count = 20000;
    std::vector<Input> inputs;
    for (const std::string_view name : Shape::names) {
        Input& input = inputs.emplace_back(Input{name, std::string(16, ' '), {}});
        Shape shape{name};
        while (input.values.size() < count) input.values.push_back(shape.append_item(input.text));
    }
    std::mt19937_64 random(2612);
    Input& long_tokens = inputs.emplace_back(Input{"long tokens", std::string(16, ' '), {}});
    while (long_tokens.values.size() < count) {
        const std::int32_t value = static_cast<std::int32_t>(random()) >> (random() % 32);  // every length and sign
        long_tokens.values.push_back(value);
        const auto bits = static_cast<std::uint32_t>(value);
        long_tokens.text += value < 0 ? "-" : random() % 4 == 0 ? "+" : "";
        long_tokens.text.append(random() % 81, '0');
        long_tokens.text += std::to_string(value < 0 ? 0u - bits : bits);
        long_tokens.text += " \t\n\v\f\r"[random() % 6];
    }

    for (Input& input : inputs) {
        input.text.append(kernels::block, ' ');
        const char* at = input.text.data() + 16;
        const char* const end = input.text.data() + input.text.size();
        std::vector<std::int32_t> values(count + 1, -7);
        const std::size_t taken = kernel.read_numbers(at, end, values.data(), values.size());
        values.pop_back();
        EXPECT_EQ(taken, count) << input.name;
        EXPECT_EQ(values, input.values) << input.name;
        EXPECT_TRUE(std::all_of(at, end, reading::is_space)) << input.name;
    }
}

// A set's bulk reader with a count of the numbers it took.
const ReadKernel* counted_kernel = nullptr;
std::size_t taken_in_bulk = 0;
std::size_t counted_read_numbers(const char*& at, const char* end, std::int32_t* values, std::size_t count) {
    const std::size_t taken = counted_kernel->read_numbers(at, end, values, count);
    taken_in_bulk += taken;
    return taken;
}

// read_all hands ordinary input, a whole buffer at a time, to the set's
// bulk reader, and leaves the number-at-a-time path only what lies within a
// block of a buffer's end.
TEST_P(EveryReadKernel, ReadAllHandsOrdinaryInputToTheBulkReader) {
    if (GetParam().read.read_numbers == nullptr) return;  // the scalar set: TakesEveryNumberOfOrdinaryInputItself
    constexpr std::size_t count = 100000;
    std::vector<std::int32_t> expected;
    std::string input;
    Shape full_range{"full"};
    while (expected.size() < count) expected.push_back(full_range.append_item(input));
    counted_kernel = &GetParam().read;
    taken_in_bulk = 0;
    constexpr std::size_t buffer = std::size_t{1} << 16;
    ChunkedSource chunks{input, buffer};
    std::vector<std::size_t> asked;
    auto source = [&chunks, &asked](char* to, std::size_t capacity) {
        asked.push_back(capacity);
        return chunks(to, capacity);
    };
    NumberReader reader{source, ReadKernel{counted_read_numbers, GetParam().read.find_ctrl_z}, buffer};
    std::vector<std::int32_t> values(count);
    ASSERT_EQ(reader.read_all(values.data(), count), count);
    EXPECT_EQ(values, expected);
    // Refilled a whole buffer at a time.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), buffer), static_cast<std::ptrdiff_t>(asked.size()));
    // A block holds at most one number in every two bytes.
    const std::size_t refills = input.size() / buffer + 1;
    EXPECT_GE(taken_in_bulk, count - refills * kernels::block / 2);
}

// Every byte value in place of each byte of two blocks of numbers, signs
// and white space, against the stream with every set: the bulk readers
// class bytes by table lookups of their halves, or by ranges, and a byte
// that a table takes for white space, a sign or a digit shows only here.
TEST_P(EveryReadKernel, TakesEveryByteValueAsTheStreamDoes) {
    std::string numbers;
    while (numbers.size() < 4 * kernels::block) numbers += "-12 +345\t6789\n";
    for (int byte = 0; byte < 256; ++byte)
        for (std::size_t position = 0; position < 2 * kernels::block; ++position) {
            std::string input = numbers;
            input[position] = static_cast<char>(byte);
            ASSERT_EQ(compare_with_stream(GetParam(), input, input.size(), std::size_t{1} << 16), "")
                << "byte " << byte << " at " << position;
        }
}

// Every 7th value of the 32-bit range (every one near its ends) through
// each set's bulk reader, in spellings that rotate from value to value: a
// plus sign now and then, up to 30 leading zeros, every white-space byte,
// in runs of one to three. Faults that random inputs missed showed here.
TEST_P(EveryReadKernel, ReadsTheWholeRangeInEverySpelling) {
    const std::uint64_t stride = 7 * sweep_stride();
    constexpr std::uint64_t block = 1 << 14;
    const std::uint64_t blocks = blocks_of_the_range(block, stride);
    // One block more, the last: the values near the range's ends and its
    // powers of ten (near_the_edges).
    const std::uint64_t failed = lowest_failing_block(blocks + 1, [&] {
        return [&, expected = std::vector<std::int32_t>(block), got = std::vector<std::int32_t>(block),
                input = std::string()](std::uint64_t b) mutable {
            std::size_t count = 0;
            input.clear();
            auto spell = [&](std::uint64_t bits) {
                const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
                const std::size_t i = count;
                expected[count++] = value;
                std::string digits = std::to_string(value);
                const bool negative = value < 0;
                if (negative) digits.erase(0, 1);
                input += negative ? "-" : i % 3 == 0 ? "+" : "";
                // Mostly short paddings, which the vector paths take; now
                // and then a long one, which they must hand on.
                input.append(i % 8 == 7 ? i / 8 % 31 : i % 4, '0');
                input += digits;
                for (std::size_t space = 0; space <= i % 3; ++space) input += " \t\n\v\f\r"[(i + space) % 6];
            };
            if (b < blocks) {
                for (std::uint64_t bits = b * block * stride; count < block && bits < std::uint64_t{1} << 32;
                     bits += stride)
                    spell(bits);
            } else {
                near_the_edges(spell);
            }
            ChunkedSource source{input, input.size()};
            NumberReader reader{std::ref(source), GetParam().read};
            const std::size_t read = reader.read_all(got.data(), count);
            return read == count && std::equal(got.begin(), got.begin() + count, expected.begin());
        };
    });
    EXPECT_EQ(failed, blocks + 1) << "first in " << sweep_block(failed, blocks, block, stride);
}

// One number just past the range among numbers of its sign, at every
// position of a vector group and of the group after it: the read fails there
// and nowhere else, with every set. (A group with a negative number in it may
// take another path than one of non-negative numbers only.)
TEST_P(EveryReadKernel, FailsAtTheNumberOutOfRangeWhereverItLiesInAGroup) {
    std::mt19937_64 random(2124);
    constexpr std::size_t count = 48;
    for (const bool negative : {false, true}) {
        const std::vector<std::string> beyond = negative
            ? std::vector<std::string>{"-2147483649", "-2150000000", "-2199999999"}
            : std::vector<std::string>{"2147483648", "2150000000", "2199999999"};
        for (std::size_t position = 0; position < 32; ++position) {
            std::string input;
            std::vector<std::int32_t> expected(count, 0);
            for (std::size_t i = 0; i < count; ++i) {
                if (i == position) {
                    input += beyond[i % beyond.size()];
                } else {
                    // Mostly ten digits, as the values that the wrong check lets through.
                    const auto magnitude = static_cast<std::int32_t>(random() % (i % 4 ? 2147483648u : 1000u));
                    if (i < position) expected[i] = negative ? -magnitude : magnitude;
                    if (negative) input += '-';
                    input += std::to_string(magnitude);
                }
                input += i % 7 == 6 ? "\n" : " ";
            }
            ChunkedSource source{input, input.size()};
            NumberReader reader{std::ref(source), GetParam().read};
            std::vector<std::int32_t> values(count, -7);
            EXPECT_EQ(reader.read_all(values.data(), count), position) << "sign " << negative << " at " << position;
            EXPECT_EQ(reader.failure(), ReadStatus::out_of_range) << "sign " << negative << " at " << position;
            EXPECT_EQ(values, expected) << "sign " << negative << " at " << position;
        }
    }
}

// Tokens of every length about the bounds where a set skips leading zeros in
// a group (16 and 64 digits), each with a digit other than zero early and
// late, in range and not, at every position of two 16-number groups among
// numbers of one digit: the same as the stream with every set.
TEST_P(EveryReadKernel, ReadsLongTokensWhereverTheyLieInAGroup) {
    for (std::size_t length = 14; length <= 70; ++length) {
        const std::string zeros(length, '0');
        const std::vector<std::string> tokens = {
            zeros.substr(2) + "12",                          // 12
            "-" + zeros.substr(10) + "2147483648",           // the least value
            zeros.substr(10) + "2147483648",                 // just out of range
            "1" + zeros.substr(2) + "5",                     // out of range by its first digit
        };
        for (const std::string& token : tokens)
            for (std::size_t position = 0; position < 32; ++position) {
                std::string input;
                for (std::size_t i = 0; i < 64; ++i) input += i == position ? token + " " : "1 ";
                const std::string difference =
                    compare_with_stream(GetParam(), input, input.size(), std::size_t{1} << 16);
                ASSERT_EQ(difference, "") << "a token of " << length << " digits, " << token.substr(0, 2)
                                          << "..., at " << position;
            }
    }
}

TEST(NumberReader, ReportsEndOfInputNotANumberAndOutOfRange) {
    struct Case {
        std::string input;
        ReadStatus status;
    };
    const std::vector<Case> cases = {
        {"", ReadStatus::end_of_input},     {" \n", ReadStatus::end_of_input},
        {"-", ReadStatus::end_of_input},    {"x", ReadStatus::not_a_number},
        {"+-1", ReadStatus::not_a_number},  {"- 1", ReadStatus::not_a_number},
        {"2147483648", ReadStatus::out_of_range}, {"-2147483649", ReadStatus::out_of_range},
    };
    for (const Case& c : cases) {
        ChunkedSource source{c.input, 1};
        NumberReader reader{std::ref(source), kernels::scalar::read_kernel, 4};
        EXPECT_EQ(reader.read().status, c.status) << c.input;
    }
}

TEST(NumberReader, ReadErrorSticksAndKeepsErrno) {
    int calls = 0;
    NumberReader reader{[&calls](char*, std::size_t) {
                            ++calls;
                            errno = EBADF;
                            return -1L;
                        },
                        kernels::scalar::read_kernel, 16};
    EXPECT_EQ(reader.read().status, ReadStatus::read_error);
    EXPECT_EQ(reader.read().status, ReadStatus::read_error);
    EXPECT_EQ(reader.error(), EBADF);
    EXPECT_EQ(calls, 1);
}

// The source fails after delivering part of a number: that number is not
// taken, wherever the cut falls against the buffer and the source's chunks.
TEST(NumberReader, ReadErrorInsideANumberFailsThatRead) {
    const std::string input = "3 7 12345";
    for (std::size_t chunk : {1, 2, 3, 4, 9})
        for (std::size_t buffer : {1, 2, 4, 5, 7, 16, 1 << 16}) {
            ChunkedSource delivered{input, chunk};
            auto source = [&delivered](char* data, std::size_t capacity) {
                if (delivered.at == delivered.input.size()) {
                    errno = EIO;
                    return -1L;
                }
                return delivered(data, capacity);
            };
            for (const bool all : {false, true}) {
                delivered.at = 0;
                NumberReader reader{source, kernels::scalar::read_kernel, buffer};
                EXPECT_EQ(reader.read().value, 3);
                std::int32_t items[3] = {-1, -1, -1};
                if (all) {
                    EXPECT_EQ(reader.read_all(items, 3), 1u);
                } else {
                    for (std::int32_t& item : items) item = reader.read().value;
                }
                const std::int32_t expected[3] = {7, 0, 0};
                EXPECT_TRUE(std::equal(items, items + 3, expected))
                    << "chunk " << chunk << " buffer " << buffer << (all ? " read_all" : " read");
                EXPECT_EQ(reader.failure(), ReadStatus::read_error);
                EXPECT_EQ(reader.error(), EIO);
            }
        }
}

TEST(NumberReader, AsksForNoMoreThanTheNumberNeeds) {
    // Like a terminal: one line per call. After "5\n" the reader must not ask
    // again until a further read.
    std::vector<std::string> lines = {"2 5\n", "6\n", "7\n"};
    std::size_t served = 0;
    NumberReader reader{[&](char* buffer, std::size_t) {
                            if (served == lines.size()) return 0L;
                            const std::string& line = lines[served++];
                            std::memcpy(buffer, line.data(), line.size());
                            return static_cast<long>(line.size());
                        },
                        kernels::scalar::read_kernel, 64};
    EXPECT_EQ(reader.read().value, 2);
    EXPECT_EQ(reader.read().value, 5);
    EXPECT_EQ(served, 1u);
    EXPECT_EQ(reader.read().value, 6);
    EXPECT_EQ(served, 2u);
}

// Like a terminal after Ctrl-D, which gives more to whoever asks again: the
// reader takes an end of input as final, and the next read fails without
// asking the source.
TEST(NumberReader, EndOfInputIsFinal) {
    const std::vector<std::string> answers = {"5", "", "7\n"};
    std::size_t asked = 0;
    NumberReader reader{[&](char* buffer, std::size_t) {
                            const std::string& answer = answers[std::min(asked++, answers.size() - 1)];
                            std::memcpy(buffer, answer.data(), answer.size());
                            return static_cast<long>(answer.size());
                        },
                        kernels::scalar::read_kernel, 64};
    EXPECT_EQ(reader.read().value, 5);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(reader.read().status, ReadStatus::end_of_input);
    std::int32_t items[2] = {-1, -1};
    EXPECT_EQ(reader.read_all(items, 2), 0u);
    EXPECT_EQ(asked, 2u);
}

}  // namespace
