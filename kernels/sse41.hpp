// SSE4.1 kernels, for processors without AVX2: four numbers formatted per
// step, each written by one byte shuffle and one store; bytes classified by
// two table shuffles, numbers read four at a time.
// Compiled for its features (sets.hpp) by target attributes alone, and used
// only where the processor reports them all.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernel.hpp"
#include "loops.hpp"
#include "shuffles.hpp"

#define ARRAY_SCALING_SSE41 gnu::target(ARRAY_SCALING_NEEDS_sse41)

namespace array_scaling::kernels::sse41 {

// The vocabulary of the shared decimal arithmetic, and the text itself.
#define ARRAY_SCALING_SET_CODE ARRAY_SCALING_SSE41, gnu::always_inline
using Vector = __m128i;
#include "sse_vocabulary.inc"
[[ARRAY_SCALING_SET_CODE]] inline Vector odd_lanes_of(Vector even, Vector odd) {
    return _mm_blend_epi16(even, odd, 0xCC);
}
[[ARRAY_SCALING_SET_CODE]] inline Vector minus_times_10000(Vector a, Vector b) {
    return _mm_sub_epi32(a, _mm_mullo_epi32(b, _mm_set1_epi32(10000)));
}
// The compares are signed: 2^31 is first brought down into their range.
[[ARRAY_SCALING_SET_CODE]] inline Vector comparable(Vector magnitude) {
    return _mm_min_epu32(magnitude, _mm_set1_epi32(0x7FFFFFFF));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector exceeds(Vector clamped, int bound) {
    return _mm_cmpgt_epi32(clamped, _mm_set1_epi32(bound));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector and_not(Vector a, Vector b) { return _mm_andnot_si128(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector right_signed32(Vector v, int n) { return _mm_srai_epi32(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector low32(Vector a, Vector b) { return _mm_unpacklo_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector high32(Vector a, Vector b) { return _mm_unpackhi_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector low64(Vector a, Vector b) { return _mm_unpacklo_epi64(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector high64(Vector a, Vector b) { return _mm_unpackhi_epi64(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mullo32(Vector a, Vector b) { return _mm_mullo_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector greater32(Vector a, Vector b) { return _mm_cmpgt_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector equal32(Vector a, Vector b) { return _mm_cmpeq_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector max_u32(Vector a, Vector b) { return _mm_max_epu32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline bool none(Vector v) { return _mm_testz_si128(v, v); }
[[ARRAY_SCALING_SET_CODE]] inline Vector even_lanes(Vector a, Vector b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector odd_lanes(Vector a, Vector b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector part_sums(Vector v) {
    const Vector sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return _mm_shuffle_epi32(_mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums)), 0);
}
[[ARRAY_SCALING_SET_CODE]] inline Vector part_lanes(int a, int b, int c, int d) { return _mm_setr_epi32(a, b, c, d); }
[[ARRAY_SCALING_SET_CODE]] inline Vector differ(Vector a, Vector b) { return _mm_xor_si128(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline void store32(std::int32_t* values, Vector v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values), v);
}
[[ARRAY_SCALING_SET_CODE]] inline bool all_set(Vector v) { return _mm_movemask_ps(_mm_castsi128_ps(v)) == 0xF; }
// The readers' constants, hidden on 32 bits as AVX2's are: the .exe's
// reader 0.95-0.98 of its time, the i686 build's as before.
[[ARRAY_SCALING_SET_CODE]] inline Vector constant32(int value) {
    Vector constant = _mm_set1_epi32(value);
#ifndef __x86_64__
    asm("" : "+x"(constant));
#endif
    return constant;
}
#define ARRAY_SCALING_PLACED_BY_SHUFFLE
#define ARRAY_SCALING_DIGITS_BY_COMPARES
#include "decimal_digits.inc"
#undef ARRAY_SCALING_SET_CODE
#undef ARRAY_SCALING_DIGITS_BY_COMPARES
#undef ARRAY_SCALING_PLACED_BY_SHUFFLE

inline constexpr std::size_t format_step_width = 4;

template <bool separated, bool times_four = false>
[[ARRAY_SCALING_SSE41]] inline char* format_step(char* out, const std::int32_t* values, char separator) {
    __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    if constexpr (times_four) value = _mm_slli_epi32(value, 2);
    const __m128i magnitude = _mm_abs_epi32(value);  // the least value's is 2^31, read unsigned

    alignas(16) std::uint32_t offsets[4];
    const PlacedStep step = placed_step(value, magnitude, separator);
    _mm_store_si128(reinterpret_cast<__m128i*>(offsets), step.offsets);
    const LaidOut& laid_out = step.laid_out;
    for (int i = 0; i < 4; ++i) out = shuffles::place<separated, true>(out, laid_out.number[i], offsets[i]);
    return out;
}

// Where each byte of number i's 16 lies from its digits, whose count is in
// lane i of digits: that count plus byte index - 16, not negative exactly at
// the digits (a shuffle of 0x0F by it keeps them) and -1 just before them.
[[ARRAY_SCALING_SSE41, gnu::always_inline]] inline __m128i digits_from(__m128i digits, int i) {
    const __m128i count = _mm_shuffle_epi8(digits, _mm_set1_epi8(static_cast<char>(4 * i)));
    return _mm_add_epi8(count, _mm_setr_epi8(-16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1));
}

// The reading steps: the first stage of shuffles::list_batch, 16 bytes per
// step; numbers converted four at a time.
struct ReadSteps {
    static constexpr std::size_t group = 4;
    using Runs = InterleavedRuns;
#if defined(_WIN32) && !defined(__x86_64__)
    // The lists at a page boundary, as AVX2's, where the frame is realigned
    // anyway (Windows gives 32-bit code a stack aligned to 4 bytes): the
    // .exe then read in 0.93 of the time (padded 0.86). Where the stack
    // comes aligned to 16 bytes, as on i686 Linux, realigning the frame
    // for them costs the loop a register (1.04-1.05x the time, at any
    // alignment past 16); on 64 bits the same within 1%.
    static constexpr std::size_t list_alignment = loops::page_boundary;
#endif

    [[ARRAY_SCALING_SSE41]] static bool list_batch(const char*& next, const char* end, std::size_t batch_bytes,
                                                   Runs runs, std::size_t& ended) {
        return shuffles::list_batch<__m128i>(next, end, batch_bytes, runs, ended);
    }

    [[ARRAY_SCALING_SSE41]] static unsigned without_leading_zeros(const char* end, unsigned digits) {
        return shuffles::without_leading_zeros(end, digits);
    }

    [[ARRAY_SCALING_SSE41]] static void halves(const char* end, unsigned digits, std::uint32_t& high,
                                               std::uint32_t& low) {
        shuffles::halves(end, digits, high, low);
    }

    [[ARRAY_SCALING_SSE41]] static bool convert_group(const char* batch, Runs runs, std::int32_t* values) {
        // Each 32-bit lane a start and its end: end - start by one multiply-add.
        const __m128i digits = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(runs.bounds)),
                                              _mm_set1_epi32(0x0001FFFF));
        if (!_mm_testz_si128(_mm_cmpgt_epi32(digits, _mm_set1_epi32(15)), _mm_set1_epi32(-1))) return false;
        // Each number's four-digit groups, and bit i set in the byte before
        // number i's digits if that is a minus.
        __m128i groups[group], minus = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const char* const end = batch + runs.end(static_cast<std::size_t>(i));
            const __m128i from_digits = digits_from(digits, i);
            groups[i] = shuffles::four_digit_groups(end, _mm_shuffle_epi8(_mm_set1_epi8(0x0F), from_digits));
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
            const __m128i before = _mm_and_si128(_mm_cmpeq_epi8(window, _mm_set1_epi8('-')),
                                                 _mm_cmpeq_epi8(from_digits, _mm_set1_epi8(-1)));
            minus = _mm_or_si128(minus, _mm_and_si128(before, _mm_set1_epi8(static_cast<char>(1 << i))));
        }
        const __m128i eights_weights = _mm_set1_epi32(loops::ten_thousands_and_ones);
        // high and low of numbers 0 and 1, then of 2 and 3.
        const __m128i first = _mm_madd_epi16(_mm_packus_epi32(groups[0], groups[1]), eights_weights);
        const __m128i second = _mm_madd_epi16(_mm_packus_epi32(groups[2], groups[3]), eights_weights);
        return store_group(first, second, minus, values);
    }
};

#define ARRAY_SCALING_SET_ENTRY ARRAY_SCALING_SSE41, gnu::flatten
#include "entry_points.inc"
#undef ARRAY_SCALING_SET_ENTRY

}  // namespace array_scaling::kernels::sse41
