// SSE4.1 kernels, for processors without AVX2: four numbers formatted per
// step, each written by one byte shuffle and one store; each number read from
// one load, its digits shuffled into place and summed by multiply-adds.
// Compiled for SSE4.1 (with SSSE3's shuffle) and POPCNT by target attributes
// alone, and used only where the processor reports both. The AVX2 kernels
// place and read numbers with these same steps.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "../number_reader.hpp"
#include "../number_writer.hpp"
#include "generic.hpp"
#include "sse2.hpp"

#define ARRAY_SCALING_SSE41 gnu::target("sse4.1,popcnt")

namespace sse41 {

// Each number is first laid out in 16 bytes: byte 0 '-', byte 1 the
// separator, bytes 6 to 15 its ten digits with leading zeros. A shuffle then
// picks the sign if negative, the digits shown and the separator.
// placement[digits - 1][negative] is that shuffle; its byte 15, which the
// shuffle never needs, holds the length without the separator.
struct Placements {
    alignas(16) unsigned char control[10][2][16];
    constexpr Placements() : control() {
        for (int digits = 1; digits <= 10; ++digits)
            for (int negative = 0; negative < 2; ++negative) {
                unsigned char* pick = control[digits - 1][negative];
                int at = 0;
                if (negative) pick[at++] = 0;
                for (int from = 16 - digits; from < 16; ++from) pick[at++] = static_cast<unsigned char>(from);
                pick[at] = 1;
                for (int rest = at + 1; rest < 15; ++rest) pick[rest] = 0x80;  // zero
                pick[15] = static_cast<unsigned char>(at);
            }
    }
};
inline constexpr Placements placements{};

// Stores one laid-out number by the shuffle at offset in placements, which
// is (digits - 1) * 32, plus 16 when negative, and returns the end of it,
// with its separator if separated.
template <bool separated>
[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline char* place(char* out, __m128i number, std::uint32_t offset) {
    const unsigned char* control = &placements.control[0][0][0] + offset;
    const __m128i shown = _mm_shuffle_epi8(number, _mm_load_si128(reinterpret_cast<const __m128i*>(control)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shown);
    return out + control[15] + separated;
}

// All ones in the lanes above bound (signed), else zero.
[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline __m128i exceeds(__m128i value, int bound) {
    return _mm_cmpgt_epi32(value, _mm_set1_epi32(bound));
}

template <bool separated>
[[ARRAY_SCALING_SSE41]] inline char* format_four(char* out, const std::int32_t* values, char separator) {
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i magnitude = _mm_abs_epi32(value);  // the least value's is 2^31, read unsigned

    // digits - 1: how many of 9, 99, ..., 999999999 it exceeds. The compares
    // are signed, so 2^31 is first brought down into their range.
    const __m128i clamped = _mm_min_epu32(magnitude, _mm_set1_epi32(0x7FFFFFFF));
    // Summed as a tree: each true compare is -1.
    const __m128i minus_more_digits = _mm_add_epi32(
        _mm_add_epi32(_mm_add_epi32(exceeds(clamped, 9), exceeds(clamped, 99)),
                      _mm_add_epi32(exceeds(clamped, 999), exceeds(clamped, 9999))),
        _mm_add_epi32(_mm_add_epi32(exceeds(clamped, 99999), exceeds(clamped, 999999)),
                      _mm_add_epi32(_mm_add_epi32(exceeds(clamped, 9999999), exceeds(clamped, 99999999)),
                                    exceeds(clamped, 999999999))));
    const __m128i offset = _mm_sub_epi32(_mm_and_si128(_mm_srai_epi32(value, 31), _mm_set1_epi32(16)),
                                         _mm_slli_epi32(minus_more_digits, 5));
    alignas(16) std::uint32_t offsets[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(offsets), offset);

    // magnitude = top * 10^8 + upper * 10^4 + lower; top is below 43.
    const __m128i ten_thousand = _mm_set1_epi32(10000);
    const __m128i above_lower = sse2::divide_by_10000(magnitude);
    const __m128i lower = _mm_sub_epi32(magnitude, _mm_mullo_epi32(above_lower, ten_thousand));
    // Below 429497: (x / 16) * 26844 / 2^24 is x / 10000 there.
    const __m128i top = _mm_srli_epi32(_mm_mulhi_epu16(_mm_srli_epi32(above_lower, 4), _mm_set1_epi32(26844)), 8);
    const __m128i upper = _mm_sub_epi32(above_lower, _mm_mullo_epi32(top, ten_thousand));
    const __m128i top_tens = _mm_mulhi_epu16(top, _mm_set1_epi32(6554));
    const __m128i top_ones = _mm_sub_epi32(top, _mm_mullo_epi16(top_tens, _mm_set1_epi32(10)));
    // '-', separator, then the top two digits.
    const __m128i head = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(top_tens, 16), _mm_slli_epi32(top_ones, 24)),
                                      _mm_set1_epi32(0x30300000 | static_cast<unsigned char>(separator) << 8 | '-'));
    const __m128i upper_digits = sse2::four_digits(upper), lower_digits = sse2::four_digits(lower);

    // Each number's head, head, upper and lower in 16 bytes.
    const __m128i heads_low = _mm_unpacklo_epi32(head, head), heads_high = _mm_unpackhi_epi32(head, head);
    const __m128i tails_low = _mm_unpacklo_epi32(upper_digits, lower_digits);
    const __m128i tails_high = _mm_unpackhi_epi32(upper_digits, lower_digits);
    out = place<separated>(out, _mm_unpacklo_epi64(heads_low, tails_low), offsets[0]);
    out = place<separated>(out, _mm_unpackhi_epi64(heads_low, tails_low), offsets[1]);
    out = place<separated>(out, _mm_unpacklo_epi64(heads_high, tails_high), offsets[2]);
    return place<separated>(out, _mm_unpackhi_epi64(heads_high, tails_high), offsets[3]);
}

[[ARRAY_SCALING_SSE41, gnu::flatten]] inline char* format_together(char* out, const std::int32_t* values,
                                                                   std::size_t count) {
    return generic::format_run<4, false, format_four<false>>(out, values, count, '\0');
}

[[ARRAY_SCALING_SSE41, gnu::flatten]] inline char* format_separated(char* out, const std::int32_t* values,
                                                                    std::size_t count, char separator) {
    return generic::format_run<4, true, format_four<true>>(out, values, count, separator);
}

inline constexpr FormatKernel format_kernel{"sse41", format_together, format_separated};

// right_aligned[length] moves the first length bytes to the end of 16 and
// zeroes the rest.
struct RightAligned {
    alignas(16) unsigned char control[17][16];
    constexpr RightAligned() : control() {
        for (int length = 0; length <= 16; ++length)
            for (int at = 0; at < 16; ++at)
                control[length][at] = at >= 16 - length ? static_cast<unsigned char>(at - (16 - length)) : 0x80;
    }
};
inline constexpr RightAligned right_aligned{};

// As sse2::scan_to_space, from one load: the run shuffled to the register's
// end, then summed by multiply-adds; the white space after it found in the
// same register.
[[ARRAY_SCALING_SSE41]] inline unsigned scan_to_space(const char* digits, std::uint32_t& high, std::uint32_t& low) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
    const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const auto digit_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(is_digit));
    const auto space_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(sse2::is_space(bytes)));
    const auto length = static_cast<unsigned>(std::countr_zero(~digit_bits));
    const __m128i run =
        _mm_shuffle_epi8(digit, _mm_load_si128(reinterpret_cast<const __m128i*>(right_aligned.control[length])));
    // Two digits per 16-bit lane, four per 32-bit lane, then eight.
    const __m128i pairs = _mm_maddubs_epi16(run, _mm_set1_epi16(0x010A));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    // The byte after the run (bit length) is white space, within the 16.
    const std::uint32_t after_run = (digit_bits + 1) & ~digit_bits;
    return (after_run & space_bits) != 0 ? length : 0;
}


// White space found 16 bytes at a time, as SSE2 does.
[[ARRAY_SCALING_SSE41, gnu::flatten]] inline std::size_t read_numbers(const char*& at, const char* end,
                                                                      std::int32_t* values, std::size_t count) {
    return generic::read_numbers<sse2::white_space, generic::convert<scan_to_space>>(at, end, values, count);
}

inline constexpr ReadKernel read_kernel{"sse41", read_numbers};

}  // namespace sse41
