// The scalar set: one number at a time, in standard C++. The reference
// that the vector sets are held to, and the set wherever they cannot run.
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

namespace kernels::scalar {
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

inline constexpr FormatKernel format_kernel{format_together, format_separated, format_separated_times_four};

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

// The reader's own number-at-a-time path does all of the reading.
inline constexpr ReadKernel read_kernel{nullptr, find_ctrl_z};

}  // namespace kernels::scalar

}  // namespace array_scaling
