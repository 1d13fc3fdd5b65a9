// SSE4.1 kernels, for processors without AVX2: four numbers formatted per
// step, each written by one byte shuffle and one store; bytes classified by
// two table shuffles, numbers read four at a time.
// Compiled for SSE4.1 (with SSSE3's shuffle) and POPCNT by target attributes
// alone, and used only where the processor reports both. The AVX2 kernels
// place numbers and classify bytes with these same steps.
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

// Each byte's class from two table lookups, by its low and by its high
// nibble, ANDed: bit 7 for a digit, bit 6 for a sign, bit 0 for a blank and
// bit 1 for the other white space (tab to carriage return); zero for any
// other byte (pshufb gives 0 for bytes from 0x80 up).
[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline __m128i classes_by_low_nibble() {
    return _mm_setr_epi8(static_cast<char>(0x81), static_cast<char>(0x80), static_cast<char>(0x80),
                         static_cast<char>(0x80), static_cast<char>(0x80), static_cast<char>(0x80),
                         static_cast<char>(0x80), static_cast<char>(0x80), static_cast<char>(0x80),
                         static_cast<char>(0x82), 0x02, 0x42, 0x02, 0x42, 0, 0);
}
[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline __m128i classes_by_high_nibble() {
    return _mm_setr_epi8(0x02, 0, 0x41, static_cast<char>(0x80), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline __m128i byte_classes(__m128i bytes) {
    const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    return _mm_and_si128(_mm_shuffle_epi8(classes_by_low_nibble(), bytes),
                         _mm_shuffle_epi8(classes_by_high_nibble(), high_nibbles));
}

// The digits that end at end, as four-digit groups in 32-bit lanes: the 16
// bytes before end masked to the digits' values by keep, then summed
// pairwise by multiply-adds.
[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline __m128i four_digit_groups(const char* end, __m128i keep) {
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i pairs = _mm_maddubs_epi16(_mm_and_si128(window, keep), _mm_set1_epi16(0x010A));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
}

// Where each byte of number i's 16 lies from its digits, whose count is in
// lane i of digits: that count plus byte index - 16, not negative exactly at
// the digits (a shuffle of 0x0F by it keeps them) and -1 just before them.
[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline __m128i digits_from(__m128i digits, int i) {
    const __m128i count = _mm_shuffle_epi8(digits, _mm_set1_epi8(static_cast<char>(4 * i)));
    return _mm_add_epi8(count, _mm_setr_epi8(-16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1));
}

// The reading steps: a block classified 16 bytes per step; numbers converted
// four at a time.
struct ReadSteps : generic::PortableBits {
    static constexpr std::size_t group = 4;

    [[ARRAY_SCALING_SSE41]] static generic::Classes classify(const char* bytes) {
        generic::Classes found{};
        #pragma GCC unroll 4
        for (std::size_t part = 0; part < generic::block / 16; ++part) {
            const __m128i classes = byte_classes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part)));
            auto bits = [](__m128i high_bits) {
                return generic::Bits{static_cast<std::uint32_t>(_mm_movemask_epi8(high_bits))};
            };
            const unsigned shift = static_cast<unsigned>(16 * part);
            found.digit |= bits(classes) << shift;
            found.sign |= bits(_mm_slli_epi16(classes, 1)) << shift;
            found.other |= bits(_mm_cmpeq_epi8(classes, _mm_setzero_si128())) << shift;
        }
        return found;
    }

    [[ARRAY_SCALING_SSE41]] static void halves(const char* end, unsigned digits,
                                                                   std::uint32_t& high, std::uint32_t& low) {
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(generic::keep_last(digits)));
        const __m128i groups = four_digit_groups(end, mask);
        const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(groups, groups), _mm_set1_epi32(0x00012710));
        high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
        low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
    }

    [[ARRAY_SCALING_SSE41]] static bool convert_group(const char* batch, const std::uint32_t* starts,
                                                      const std::uint32_t* ends, std::int32_t* values) {
        const __m128i digits = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(starts)));
        if (!_mm_testz_si128(_mm_cmpgt_epi32(digits, _mm_set1_epi32(15)), _mm_set1_epi32(-1))) return false;
        // Each number's four-digit groups, and bit i set in the byte before
        // number i's digits if that is a minus.
        __m128i groups[group], minus = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const char* const end = batch + ends[i];
            const __m128i from_digits = digits_from(digits, i);
            groups[i] = four_digit_groups(end, _mm_shuffle_epi8(_mm_set1_epi8(0x0F), from_digits));
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
            const __m128i before = _mm_and_si128(_mm_cmpeq_epi8(window, _mm_set1_epi8('-')),
                                                 _mm_cmpeq_epi8(from_digits, _mm_set1_epi8(-1)));
            minus = _mm_or_si128(minus, _mm_and_si128(before, _mm_set1_epi8(static_cast<char>(1 << i))));
        }
        const __m128i eights_weights = _mm_set1_epi32(0x00012710);
        // high and low of numbers 0 and 1, then of 2 and 3.
        const __m128i first = _mm_madd_epi16(_mm_packus_epi32(groups[0], groups[1]), eights_weights);
        const __m128i second = _mm_madd_epi16(_mm_packus_epi32(groups[2], groups[3]), eights_weights);
        const __m128 first_ps = _mm_castsi128_ps(first), second_ps = _mm_castsi128_ps(second);
        const __m128i high = _mm_castps_si128(_mm_shuffle_ps(first_ps, second_ps, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i low = _mm_castps_si128(_mm_shuffle_ps(first_ps, second_ps, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i magnitude = _mm_add_epi32(_mm_mullo_epi32(high, _mm_set1_epi32(100000000)), low);

        // The minus bits, at most one per number, summed over the bytes,
        // then spread over the lanes.
        const __m128i sums = _mm_sad_epu8(minus, _mm_setzero_si128());
        const __m128i bits = _mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums));
        const __m128i lane_bits = _mm_setr_epi32(1, 2, 4, 8);
        const __m128i negative =
            _mm_cmpeq_epi32(_mm_and_si128(_mm_shuffle_epi32(bits, 0), lane_bits), lane_bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values), _mm_sub_epi32(_mm_xor_si128(magnitude, negative), negative));
        // In range: high at most 21 (so that the sum has not wrapped), and
        // the sum at most 2^31 - 1, or 2^31 when negative.
        const __m128i limit = _mm_sub_epi32(_mm_set1_epi32(0x7FFFFFFF), negative);
        const __m128i within = _mm_andnot_si128(_mm_cmpgt_epi32(high, _mm_set1_epi32(21)),
                                                _mm_cmpeq_epi32(_mm_max_epu32(magnitude, limit), limit));
        return _mm_movemask_ps(_mm_castsi128_ps(within)) == 0xF;
    }
};

[[ARRAY_SCALING_SSE41, gnu::flatten]] inline std::size_t read_numbers(const char*& at, const char* end,
                                                                      std::int32_t* values, std::size_t count) {
    return generic::read_numbers<ReadSteps>(at, end, values, count);
}

inline constexpr ReadKernel read_kernel{"sse41", read_numbers};

}  // namespace sse41
