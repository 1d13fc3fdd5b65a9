// SSE2 kernels, the baseline of every x86 target this program ships for:
// four numbers' digits computed per step, each then stored in place; bytes
// classified by compares, numbers read four at a time.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel.hpp"
#include "loops.hpp"
#include "portable.hpp"

namespace array_scaling::kernels::sse2 {

// The vocabulary of the shared decimal arithmetic, and the text itself.
#define ARRAY_SCALING_SET_CODE gnu::always_inline
using Vector = __m128i;
#include "sse_vocabulary.inc"
[[ARRAY_SCALING_SET_CODE]] inline Vector odd_lanes_of(Vector even, Vector odd) {
    return _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector minus_times_10000(Vector a, Vector b) {
    // 16-bit arithmetic suffices: the result fits the lane's low half.
    return _mm_and_si128(_mm_sub_epi16(a, _mm_mullo_epi16(b, _mm_set1_epi32(10000))), _mm_set1_epi32(0xFFFF));
}
// Compared unsigned by flipping the top bits of both sides.
[[ARRAY_SCALING_SET_CODE]] inline Vector comparable(Vector magnitude) {
    return _mm_xor_si128(magnitude, _mm_set1_epi32(static_cast<int>(0x80000000u)));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector exceeds(Vector flipped, std::uint32_t bound) {
    return _mm_cmpgt_epi32(flipped, _mm_set1_epi32(static_cast<int>(bound ^ 0x80000000u)));
}
#define ARRAY_SCALING_DIGITS_BY_COMPARES
#include "decimal_digits.inc"
#undef ARRAY_SCALING_SET_CODE
#undef ARRAY_SCALING_DIGITS_BY_COMPARES

inline constexpr std::size_t format_step_width = 4;

template <bool separated, bool times_four = false>
inline char* format_step(char* out, const std::int32_t* values, char separator) {
    __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    if constexpr (times_four) value = _mm_slli_epi32(value, 2);
    const __m128i sign = _mm_srai_epi32(value, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(value, sign), sign);  // unsigned

    const __m128i fewer = minus_more_digits(comparable(magnitude));
    const DecimalParts parts = decimal_parts(magnitude);
    const __m128i top_digits =
        _mm_or_si128(_mm_or_si128(parts.top_tens, _mm_slli_epi32(parts.top_ones, 8)), _mm_set1_epi32(0x3030));
    const __m128i upper_digits = four_digits(parts.upper), lower_digits = four_digits(parts.lower);
    // Each number's last eight digits in 64 bits, the upper four first.
    std::uint64_t last_eights[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last_eights), _mm_unpacklo_epi32(upper_digits, lower_digits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last_eights + 2), _mm_unpackhi_epi32(upper_digits, lower_digits));

    std::int32_t fewer_digits[4], tops[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fewer_digits), fewer);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tops), top_digits);
    const unsigned negatives = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(value)));

    // As format_decimal stores them: the sign, the top digits shifted into
    // place, then the last eight shifted right past their leading zeros.
    for (int i = 0; i < 4; ++i) {
        *out = '-';
        out += negatives >> i & 1;
        const unsigned digits = static_cast<unsigned>(1 - fewer_digits[i]);
        const unsigned leading = digits > 8 ? digits - 8 : 0;
        const auto top_bytes = static_cast<std::uint16_t>(static_cast<std::uint32_t>(tops[i]) >> (8 * (2 - leading)));
        std::memcpy(out, &top_bytes, 2);  // x86: little-endian
        const unsigned dropped_bits = digits >= 8 ? 0 : 8 * (8 - digits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + leading),
                         _mm_srl_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(last_eights + i)),
                                       _mm_cvtsi32_si128(static_cast<int>(dropped_bits))));
        out += digits;
        if constexpr (separated) *out++ = separator;
    }
    return out;
}

// All ones in the bytes that are white space.
inline __m128i is_space(__m128i bytes) {
    const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    const __m128i from_tab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));  // tab to carriage return: 0 to 4
    return _mm_or_si128(blank, _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8('\r' - '\t')), from_tab));
}

// All ones in the bytes that are digits.
inline __m128i is_digit(__m128i bytes) {
    const __m128i value = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
}

// The digits that end at end, 1 to 15, as four-digit groups in 32-bit
// lanes: the 16 bytes before end masked to the digits' values, pairs made
// by a 16-bit multiply (SSE2 has no byte multiply-add), then summed.
inline __m128i four_digit_groups(const char* end, unsigned digits) {
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(loops::keep_last(digits)));
    const __m128i values = _mm_and_si128(window, mask);
    const __m128i pairs = _mm_add_epi16(
        _mm_mullo_epi16(_mm_and_si128(values, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)), _mm_srli_epi16(values, 8));
    return _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
}

// high and low of two numbers' groups: [high a, low a, high b, low b].
inline __m128i eight_digit_halves(__m128i a, __m128i b) {
    return _mm_madd_epi16(_mm_packs_epi32(a, b), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
}

// The 1 to 15 digits that end at end as high * 10^8 + low.
inline void digit_halves(const char* end, unsigned digits, std::uint32_t& high, std::uint32_t& low) {
    const __m128i groups = four_digit_groups(end, digits);
    const __m128i eights = eight_digit_halves(groups, groups);
    high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
}

// The reading steps: a block classified 16 bytes per step by compares;
// numbers converted four at a time.
struct ReadSteps : loops::PortableBits {
    static constexpr std::size_t group = 4;

    static Classes classify(const char* bytes) {
        Classes found{};
        #pragma GCC unroll 4
        for (std::size_t part = 0; part < block / 16; ++part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            const __m128i digit = is_digit(chunk);
            const __m128i sign =
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('+')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('-')));
            const __m128i known = _mm_or_si128(_mm_or_si128(digit, sign), is_space(chunk));
            auto bits = [](__m128i high_bits) {
                return Bits{static_cast<std::uint32_t>(_mm_movemask_epi8(high_bits))};
            };
            const unsigned shift = static_cast<unsigned>(16 * part);
            found.digit |= bits(digit) << shift;
            found.sign |= bits(sign) << shift;
            found.other |= (bits(known) ^ 0xFFFF) << shift;
        }
        return found;
    }

    static void halves(const char* end, unsigned digits, std::uint32_t& high, std::uint32_t& low) {
        digit_halves(end, digits, high, low);
    }

    static bool convert_group(const char* batch, SeparateRuns runs, std::int32_t* values) {
        const std::uint32_t *starts = runs.starts, *ends = runs.ends;
        unsigned digits[group], longest = 0;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < group; ++i) {
            digits[i] = ends[i] - starts[i];
            longest |= digits[i];  // above 15 where any is
        }
        if (longest > 15) return false;
        __m128i groups[group];
#pragma GCC unroll 4
        for (std::size_t i = 0; i < group; ++i) groups[i] = four_digit_groups(batch + ends[i], digits[i]);
        const __m128i first = eight_digit_halves(groups[0], groups[1]);
        const __m128i second = eight_digit_halves(groups[2], groups[3]);
        const __m128 first_ps = _mm_castsi128_ps(first), second_ps = _mm_castsi128_ps(second);
        const __m128i high = _mm_castps_si128(_mm_shuffle_ps(first_ps, second_ps, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i low = _mm_castps_si128(_mm_shuffle_ps(first_ps, second_ps, _MM_SHUFFLE(3, 1, 3, 1)));
        // high * 10^8 in 32 bits: SSE2 multiplies two lanes of four at a time.
        const __m128i hundred_million = _mm_set1_epi32(100000000);
        const __m128i even = _mm_mul_epu32(high, hundred_million);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(high, 32), hundred_million);
        const __m128i scaled = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
        const __m128i magnitude = _mm_add_epi32(scaled, low);

        const __m128i lane_bits = _mm_setr_epi32(1, 2, 4, 8);
        const __m128i negative = _mm_cmpeq_epi32(
            _mm_and_si128(_mm_set1_epi32(static_cast<int>(loops::negatives<group>(batch, starts))), lane_bits),
            lane_bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values),
                         _mm_sub_epi32(_mm_xor_si128(magnitude, negative), negative));
        // In range: high at most 21 (so that the sum has not wrapped), and
        // the sum at most 2^31 - 1, or 2^31 when negative, compared unsigned
        // by flipping the top bits: the limit flipped is -1, or 0 when negative.
        const __m128i flipped = _mm_xor_si128(magnitude, _mm_set1_epi32(static_cast<int>(0x80000000u)));
        const __m128i beyond = _mm_or_si128(_mm_cmpgt_epi32(high, _mm_set1_epi32(reading::most_high_in_range)),
                                            _mm_cmpgt_epi32(flipped, _mm_xor_si128(negative, _mm_set1_epi32(-1))));
        return _mm_movemask_ps(_mm_castsi128_ps(beyond)) == 0;
    }
};

#define ARRAY_SCALING_SET_ENTRY gnu::flatten
#include "entry_points.inc"
#undef ARRAY_SCALING_SET_ENTRY

}  // namespace array_scaling::kernels::sse2
