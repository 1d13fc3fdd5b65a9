// The portable code, in standard C++: numbers formatted one at a time, the
// rules of a number read (its range, its sign, white space), and the Ctrl-Z
// scan. The reference that the vector sets are held to; each set compiles
// it inside its own target for its runs' tails and its scan, and the scalar
// set (scalar.hpp) is this code alone.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "../little_endian.hpp"
#include "kernel.hpp"

namespace array_scaling {

// Longest form: "-2147483648".
constexpr std::size_t max_decimal_length = 11;

namespace detail {
// "0000" to "9999", four characters each: 40 KB, built by the compiler.
struct FourDigitTable {
    char text[10000 * 4];
    constexpr FourDigitTable() : text() {
        for (int n = 0; n < 10000; ++n) {
            text[n * 4] = static_cast<char>('0' + n / 1000);
            text[n * 4 + 1] = static_cast<char>('0' + n / 100 % 10);
            text[n * 4 + 2] = static_cast<char>('0' + n / 10 % 10);
            text[n * 4 + 3] = static_cast<char>('0' + n % 10);
        }
    }
};
inline constexpr FourDigitTable four_digits{};

inline const char* four_digit_text(std::uint32_t below_10000) { return four_digits.text + below_10000 * 4; }
}  // namespace detail

// Writes the shortest decimal form of value at out, with a leading "-" when
// negative, and returns its end: the same bytes as std::to_chars. Bytes up to
// out + max_decimal_length may be overwritten.
inline char* format_decimal(char* out, std::int32_t value) {
    // Branch-free where the data decides, so that random signs and lengths
    // cost no mispredictions.
    const bool negative = value < 0;
    *out = '-';
    out += negative;
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = negative ? 0u - bits : bits;
    // The bit length times log10(2) (1233 / 4096, a little above) gives the
    // digit count or one fewer; one comparison decides. (magnitude | 1) makes
    // 0 one digit long.
    static constexpr std::uint32_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                      100000, 1000000, 10000000, 100000000, 1000000000};
    const unsigned estimate = static_cast<unsigned>(32 - std::countl_zero(magnitude | 1)) * 1233 >> 12;
    const unsigned digits = estimate + ((magnitude | 1) >= powers_of_ten[estimate]);

    // All ten digits, leading zeros included: the top two, then two fours.
    const std::uint32_t top = magnitude / 100000000, low = magnitude % 100000000;
    const char* const top_text = detail::four_digit_text(top) + 2;
    const char* const upper_text = detail::four_digit_text(low / 10000);
    const char* const lower_text = detail::four_digit_text(low % 10000);
    // Kept in registers and stored whole: a temporary array read back at a
    // shifted offset would stall on store forwarding.
    const auto top_bytes = load_little_endian<std::uint16_t>(top_text);
    const unsigned leading = digits > 8 ? digits - 8 : 0;  // digits before the last eight
    store_little_endian(out, static_cast<std::uint16_t>(top_bytes >> (8 * (2 - leading))));
    // The last eight: both fours in one word, shifted right past the leading
    // zeros not shown, all eight bytes stored.
    const std::uint64_t last_eight = load_little_endian<std::uint32_t>(upper_text) |
                                     std::uint64_t{load_little_endian<std::uint32_t>(lower_text)} << 32;
    store_little_endian(out + leading, last_eight >> (digits >= 8 ? 0 : 8 * (8 - digits)));
    return out + digits;
}

// The rules of a number read, as the reader and every reading kernel keep them.
namespace reading {
// The largest magnitude in range: 2^31 - 1, or 2^31 for a negative number.
inline std::uint64_t limit(bool negative) { return (std::uint64_t{1} << 31) - 1 + negative; }

// Two's-complement negation on unsigned values, then back to signed;
// without a branch, which random signs would mispredict half the time.
inline std::int32_t with_sign(std::uint64_t magnitude, bool negative) {
    const std::uint32_t flip = 0u - static_cast<std::uint32_t>(negative);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(magnitude) ^ flip) - flip);
}

// A number of up to 15 digits as high * 10^8 + low (low below 10^8) is in
// range only where high is at most this; then the 32-bit sum of the two has
// not wrapped either. The vector kernels check the same bound.
inline constexpr int most_high_in_range = 21;

// Whether a number of at most 15 digits is in range, from that 32-bit sum.
inline bool within_limit(std::uint32_t high, std::uint32_t sum, bool negative) {
    return (high <= most_high_in_range) & (sum <= static_cast<std::uint32_t>(limit(negative)));
}

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }
// Blank, tab, newline, vertical tab, form feed, carriage return.
inline bool is_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

// The position of the lowest set bit, 64 when none. Where registers are 32
// bits wide a 64-bit count would be a library call: there, by halves.
inline unsigned lowest_set_bit(std::uint64_t bits) {
    if constexpr (sizeof(void*) >= 8) {
        return static_cast<unsigned>(std::countr_zero(bits));
    } else {
        const auto low = static_cast<std::uint32_t>(bits);
        return low != 0 ? static_cast<unsigned>(std::countr_zero(low))
                        : 32 + static_cast<unsigned>(std::countr_zero(static_cast<std::uint32_t>(bits >> 32)));
    }
}

}  // namespace reading

namespace kernels::portable {
inline char* format_together(char* out, const std::int32_t* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out = format_decimal(out, values[i]);
    return out;
}

inline char* format_separated(char* out, const std::int32_t* values, std::size_t count, char separator) {
    for (std::size_t i = 0; i < count; ++i) {
        out = format_decimal(out, values[i]);
        *out++ = separator;
    }
    return out;
}

inline char* format_separated_times_four(char* out, const std::int32_t* values, std::size_t count, char separator) {
    for (std::size_t i = 0; i < count; ++i) {
        out = format_decimal(out, times_four(values[i]));
        *out++ = separator;
    }
    return out;
}

namespace detail {
inline constexpr char ctrl_z = 0x1A;

// From at, past the whole blocks of block bytes up to size that hold no
// Ctrl-Z: each a plain loop that the compiler turns into vector compares at
// the width of the instructions it is compiled for (each vector set
// compiles it for its own), or-ed together and tested once per block.
template <std::size_t block>
std::size_t past_blocks_without_ctrl_z(const char* data, std::size_t at, std::size_t size) {
    for (; at + block <= size; at += block) {
        unsigned char found = 0;
        for (std::size_t i = 0; i < block; ++i) found |= data[at + i] == ctrl_z;
        if (found) break;
    }
    return at;
}
}  // namespace detail

// Some C runtimes' memchr goes byte by byte. Blocks of 1 KiB first, then of
// 64 bytes, then bytes: the test of each block takes as long as its
// compares at 64 bytes (a horizontal or of the vector), which in 64-byte
// blocks took the scan to 27 bytes a nanosecond with AVX-512.
inline const char* find_ctrl_z(const char* data, std::size_t size) {
    std::size_t at = detail::past_blocks_without_ctrl_z<1024>(data, 0, size);
    at = detail::past_blocks_without_ctrl_z<64>(data, at, size);
    for (; at < size; ++at)
        if (data[at] == detail::ctrl_z) return data + at;
    return nullptr;
}

}  // namespace kernels::portable

}  // namespace array_scaling
