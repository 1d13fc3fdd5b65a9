// What a kernel set gives the rest of the program: a formatting kernel and a
// reading kernel, each plain function pointers, chosen once (the set's name
// is its row's in sets.hpp); and what a vector set's reading steps must give
// the shared loops.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace array_scaling {

// A formatting kernel writes a run of values as format_decimal does, one
// after the other, and returns the end; it may overwrite up to
// format_overshoot bytes past that end.
constexpr std::size_t format_overshoot = 64;

struct FormatKernel {
    // Every value, run together.
    char* (*together)(char* out, const std::int32_t* values, std::size_t count);
    // Every value, each followed by separator.
    char* (*separated)(char* out, const std::int32_t* values, std::size_t count, char separator);
    // Every value times four (times_four), each followed by separator.
    char* (*separated_times_four)(char* out, const std::int32_t* values, std::size_t count, char separator);
};

// The low 32 bits of the product, as shifting left by two does.
inline std::int32_t times_four(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 2);
}

// A reading kernel takes whole numbers from a buffer in bulk: each an
// optional sign, digits and then white space or a sign, in range, all before
// `end`. It stores them into values (at most count), moves `at` past them and
// returns how many. It stops before anything else (a number out of range, a
// byte that is none of these, a sign without digits, a number that the
// buffer's end may cut), with only white space of it consumed, and when fewer
// than a block's bytes are left (64, 32 on 32-bit builds). Bytes from 16
// before `at` to `end` must be readable.
struct ReadKernel {
    // None for the scalar kernel, where the reader's number-at-a-time path
    // does all of it.
    std::size_t (*read_numbers)(const char*& at, const char* end, std::int32_t* values, std::size_t count);
    // The first Ctrl-Z byte of size bytes from data, or null: where Windows'
    // input ends. Every set has one, at its own width; every build's tests
    // run them all.
    const char* (*find_ctrl_z)(const char* data, std::size_t size);
};

namespace kernels {

// The bulk readers look at the input a block at a time: 64 bytes, or 32 where
// registers are 32 bits wide, one bit per byte.
using Bits = std::conditional_t<(sizeof(void*) >= 8), std::uint64_t, std::uint32_t>;
inline constexpr std::size_t block = sizeof(Bits) * 8;

// What a block holds, one bit per byte; white space is the rest.
struct Classes {
    Bits digit;  // '0' to '9'
    Bits sign;   // '+' or '-'
    Bits other;  // neither, nor white space
};

// The first stage lists each digit run's start and end as offsets from the
// batch's first byte, for the conversions to read: in two lists of its own
// (SeparateRuns, the default), or in one where each start is followed by its
// end (InterleavedRuns: a set that lists both from one mask of run bounds;
// 16 bits each, as a batch is at most 4 KiB). A view
// of them from the run it is given.
struct SeparateRuns {
    std::uint32_t* starts;
    std::uint32_t* ends;
    std::uint32_t start(std::size_t i) const { return starts[i]; }
    std::uint32_t end(std::size_t i) const { return ends[i]; }
    void set(std::size_t i, std::uint32_t start, std::uint32_t end) const { starts[i] = start, ends[i] = end; }
    SeparateRuns from(std::size_t i) const { return {starts + i, ends + i}; }
};
struct InterleavedRuns {
    std::uint16_t* bounds;
    std::uint32_t start(std::size_t i) const { return bounds[2 * i]; }
    std::uint32_t end(std::size_t i) const { return bounds[2 * i + 1]; }
    void set(std::size_t i, std::uint32_t start, std::uint32_t end) const {
        bounds[2 * i] = static_cast<std::uint16_t>(start), bounds[2 * i + 1] = static_cast<std::uint16_t>(end);
    }
    InterleavedRuns from(std::size_t i) const { return {bounds + 2 * i}; }
};

// What a set's reading steps give loops::read_numbers, compiled for the
// set's instructions. Required:
//   group                   how many numbers convert_group converts at once
//   halves(end, digits, high, low)
//                           the 1 to 15 digits that end at end as
//                           high * 10^8 + low
//   convert_group(batch, runs, values)
//                           the group numbers that runs begins with: stored
//                           and true where all have 1 to 15 digits and are
//                           in range
// and for the first stage either a list_batch of its own (with the contract
// read_numbers states) or the block's classes, classify(bytes), with the bit
// steps of loops::list_positions (to_list, lowest_set_bit,
// without_lowest_set_bit, count, as loops::PortableBits has them). Optional:
//   Runs                    how the lists lie (SeparateRuns unless given)
//   batch_bytes             how many bytes the first stage lists at once
//                           (1 KiB unless given)
//   list_alignment          where the lists lie on the stack
//   without_leading_zeros(end, digits)
//                           the digits left of a token of 16 to 64 without
//                           its leading zeros (the last digit kept)
template <class Steps>
struct RunsOfSteps {
    using type = SeparateRuns;
};
template <class Steps>
    requires requires { typename Steps::Runs; }
struct RunsOfSteps<Steps> {
    using type = typename Steps::Runs;
};
template <class Steps>
using RunsOf = typename RunsOfSteps<Steps>::type;

template <class Steps>
concept ReadingSteps =
    requires(const char* bytes, unsigned digits, std::uint32_t& part, RunsOf<Steps> runs, std::int32_t* values) {
        { Steps::group } -> std::convertible_to<std::size_t>;
        Steps::halves(bytes, digits, part, part);
        { Steps::convert_group(bytes, runs, values) } -> std::same_as<bool>;
    } &&
    (requires(const char*& next, RunsOf<Steps> runs, std::size_t& count) {
        { Steps::list_batch(next, next, count, runs, count) } -> std::same_as<bool>;
    } ||
     requires(const char* bytes, Bits bits) {
         { Steps::classify(bytes) } -> std::same_as<Classes>;
         { Steps::to_list(bits) } -> std::same_as<Bits>;
         { Steps::lowest_set_bit(bits) } -> std::same_as<std::uint32_t>;
         { Steps::without_lowest_set_bit(bits) } -> std::same_as<Bits>;
         { Steps::count(bits) } -> std::same_as<std::size_t>;
     });

}  // namespace kernels

}  // namespace array_scaling
