// AVX2 kernels: eight numbers formatted per step, each placed by a byte
// shuffle; bytes classified 32 at a time, numbers converted eight at a time.
// Compiled for its features (sets.hpp) by target attributes alone, so the
// rest of the program still runs on any x86 processor; used only where the
// processor reports them all.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernel.hpp"
#include "loops.hpp"
#include "shuffles.hpp"

#define ARRAY_SCALING_AVX2 gnu::target(ARRAY_SCALING_NEEDS_avx2)

namespace array_scaling::kernels::avx2 {

// The vocabulary of the shared decimal arithmetic, and the text itself.
#define ARRAY_SCALING_SET_CODE ARRAY_SCALING_AVX2, gnu::always_inline
using Vector = __m256i;
// The readers' constants. On 32 bits the .exe's GCC, which needs no
// register for position-independent code, makes each again at each use in
// the reader's loop (a move and a broadcast) and spills vectors around them;
// hidden by an empty asm statement, each is made once before the loop and
// kept in the frame, as the i686 build's code already does: the .exe's
// reader took 0.90 of its time on short numbers, 0.93-0.95 on full range
// and mixed, the i686 build's the same as before.
[[ARRAY_SCALING_SET_CODE]] inline Vector constant32(int value) {
    Vector constant = _mm256_set1_epi32(value);
#ifndef __x86_64__
    asm("" : "+x"(constant));
#endif
    return constant;
}
#ifdef __x86_64__
[[ARRAY_SCALING_SET_CODE]] inline Vector all32(int value) { return constant32(value); }
[[ARRAY_SCALING_SET_CODE]] inline Vector all16(int value) { return _mm256_set1_epi16(static_cast<short>(value)); }
#else
// On 32 bits GCC keeps each writer's constant in the frame and loads it at
// each use in the loop (i686), or makes it again there from an immediate,
// a move and a broadcast (the .exe); broadcast from memory by an asm
// statement, an opaque value to it, the writers took 0.85-0.95 of their
// time on i686, 0.94-1.00 in the .exe. Not the readers' constants: there
// GCC stores the immediate at each use to broadcast it (1.03-1.08x on i686).
[[ARRAY_SCALING_SET_CODE]] inline Vector all32(int value) {
    Vector all;
    asm("vpbroadcastd %1, %0" : "=x"(all) : "m"(value));
    return all;
}
[[ARRAY_SCALING_SET_CODE]] inline Vector all16(int value) {
    const auto lane = static_cast<short>(value);
    Vector all;
    asm("vpbroadcastw %1, %0" : "=x"(all) : "m"(lane));
    return all;
}
#endif
[[ARRAY_SCALING_SET_CODE]] inline Vector add32(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector sub32(Vector a, Vector b) { return _mm256_sub_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector sub16(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mullo16(Vector a, Vector b) { return _mm256_mullo_epi16(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mulhi_u16(Vector a, Vector b) { return _mm256_mulhi_epu16(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mul_even_u32(Vector a, Vector b) { return _mm256_mul_epu32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector right32(Vector v, int n) { return _mm256_srli_epi32(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector left32(Vector v, int n) { return _mm256_slli_epi32(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector left16(Vector v, int n) { return _mm256_slli_epi16(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector right64(Vector v, int n) { return _mm256_srli_epi64(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector odd_lanes_of(Vector even, Vector odd) {
    return _mm256_blend_epi32(even, odd, 0xAA);
}
[[ARRAY_SCALING_SET_CODE]] inline Vector minus_times_10000(Vector a, Vector b) {
    return _mm256_sub_epi32(a, _mm256_mullo_epi32(b, _mm256_set1_epi32(10000)));
}
// The compares are signed: 2^31 is first brought down into their range.
[[ARRAY_SCALING_SET_CODE]] inline Vector comparable(Vector magnitude) {
    return _mm256_min_epu32(magnitude, _mm256_set1_epi32(0x7FFFFFFF));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector exceeds(Vector clamped, int bound) {
    return _mm256_cmpgt_epi32(clamped, _mm256_set1_epi32(bound));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector both(Vector a, Vector b) { return _mm256_and_si256(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector and_not(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector right_signed32(Vector v, int n) { return _mm256_srai_epi32(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector low32(Vector a, Vector b) { return _mm256_unpacklo_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector high32(Vector a, Vector b) { return _mm256_unpackhi_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector low64(Vector a, Vector b) { return _mm256_unpacklo_epi64(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector high64(Vector a, Vector b) { return _mm256_unpackhi_epi64(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mullo32(Vector a, Vector b) { return _mm256_mullo_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector greater32(Vector a, Vector b) { return _mm256_cmpgt_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector equal32(Vector a, Vector b) { return _mm256_cmpeq_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector max_u32(Vector a, Vector b) { return _mm256_max_epu32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline bool none(Vector v) { return _mm256_testz_si256(v, v); }
[[ARRAY_SCALING_SET_CODE]] inline Vector even_lanes(Vector a, Vector b) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector odd_lanes(Vector a, Vector b) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
[[ARRAY_SCALING_SET_CODE]] inline Vector part_sums(Vector v) {
    const Vector sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    return _mm256_shuffle_epi32(_mm256_add_epi64(sums, _mm256_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2))), 0);
}
[[ARRAY_SCALING_SET_CODE]] inline Vector part_lanes(int a, int b, int c, int d) {
    return _mm256_setr_epi32(a, b, c, d, a, b, c, d);
}
[[ARRAY_SCALING_SET_CODE]] inline Vector differ(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline void store32(std::int32_t* values, Vector v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), v);
}
[[ARRAY_SCALING_SET_CODE]] inline bool all_set(Vector v) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(v)) == 0xFF;
}
#define ARRAY_SCALING_PLACED_BY_SHUFFLE
#define ARRAY_SCALING_DIGITS_BY_COMPARES
#include "decimal_digits.inc"
#undef ARRAY_SCALING_SET_CODE
#undef ARRAY_SCALING_DIGITS_BY_COMPARES
#undef ARRAY_SCALING_PLACED_BY_SHUFFLE

inline constexpr std::size_t format_step_width = 8;

template <bool separated, bool times_four = false>
[[ARRAY_SCALING_AVX2]] inline char* format_step(char* out, const std::int32_t* values, char separator) {
    __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
    if constexpr (times_four) value = _mm256_slli_epi32(value, 2);
    const __m256i magnitude = _mm256_abs_epi32(value);  // the least value's is 2^31, read unsigned

    // Each 128-bit half holds four numbers' lanes.
    alignas(32) std::uint32_t offsets[8];
    const PlacedStep step = placed_step(value, magnitude, separator);
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), step.offsets);
    const LaidOut& laid_out = step.laid_out;

    for (int i = 0; i < 4; ++i)
        out = shuffles::place<separated>(out, _mm256_castsi256_si128(laid_out.number[i]), offsets[i]);
    for (int i = 0; i < 4; ++i)
        out = shuffles::place<separated>(out, _mm256_extracti128_si256(laid_out.number[i], 1), offsets[4 + i]);
    return out;
}

// The reading steps: the first stage of shuffles::list_batch, 32 bytes per
// step; numbers converted eight at a time, two per register.
struct ReadSteps {
    static constexpr std::size_t group = 8;
    using Runs = InterleavedRuns;
    // The lists at a page boundary, as AVX-512's: where they lay as the
    // stack had them, the 32-bit .exe took 1.05-1.15x the time to read
    // (whatever the input buffer's place in its page); natively and on i686
    // the same within the noise (its 32-byte spills realign the frame
    // anyway; see SSE4.1's).
    static constexpr std::size_t list_alignment = loops::page_boundary;

    [[ARRAY_SCALING_AVX2]] static bool list_batch(const char*& next, const char* end, std::size_t batch_bytes,
                                                  Runs runs, std::size_t& ended) {
        return shuffles::list_batch<__m256i>(next, end, batch_bytes, runs, ended);
    }

    [[ARRAY_SCALING_AVX2]] static unsigned without_leading_zeros(const char* end, unsigned digits) {
        return shuffles::without_leading_zeros(end, digits);
    }

    [[ARRAY_SCALING_AVX2]] static void halves(const char* end, unsigned digits, std::uint32_t& high,
                                              std::uint32_t& low) {
        shuffles::halves(end, digits, high, low);
    }

    // Numbers i and i + 4, one in each half of a register: each one's 16
    // bytes that end with its digits, masked to the digits' values by a
    // shuffle keyed by its digit count, summed into four-digit groups; and
    // bit i set in the byte before its digits if that is a minus.
    struct Pair {
        __m256i groups, minus;
    };
    [[ARRAY_SCALING_AVX2, gnu::always_inline]] static Pair pair(const char* batch, Runs runs, __m256i digits,
                                                                int i) {
        const auto at = static_cast<std::size_t>(i);
        const __m256i window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(batch + runs.end(at + 4) - 16),
                                                   reinterpret_cast<const __m128i*>(batch + runs.end(at) - 16));
        // Each half: its number's count in every byte, plus byte index - 16:
        // not negative exactly at the digits, -1 just before them.
        const __m256i count = _mm256_shuffle_epi8(digits, _mm256_set1_epi8(static_cast<char>(4 * i)));
        const __m256i from_digits = _mm256_add_epi8(
            count, _mm256_setr_epi8(-16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, -16, -15,
                                    -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1));
        const __m256i keep = _mm256_shuffle_epi8(_mm256_set1_epi8(0x0F), from_digits);
        const __m256i pairs =
            _mm256_maddubs_epi16(_mm256_and_si256(window, keep), _mm256_set1_epi16(loops::tens_and_ones));
        const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(window, _mm256_set1_epi8('-')),
                                               _mm256_cmpeq_epi8(from_digits, _mm256_set1_epi8(-1)));
        return {_mm256_madd_epi16(pairs, _mm256_set1_epi32(loops::hundreds_and_ones)),
                _mm256_and_si256(minus, _mm256_set1_epi8(static_cast<char>(1 << i)))};
    }

    // Numbers i and i + 4 in the two halves of one register: after the
    // last multiply-add, each half holds the high and low parts of two
    // numbers, and one shuffle of two registers puts all eight in order.
    [[ARRAY_SCALING_AVX2]] static bool convert_group(const char* batch, Runs runs, std::int32_t* values) {
        // Each 32-bit lane a start and its end: end - start by one multiply-add.
        const __m256i digits = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs.bounds)),
                                                 _mm256_set1_epi32(0x0001FFFF));
        if (!_mm256_testz_si256(_mm256_cmpgt_epi32(digits, _mm256_set1_epi32(15)), _mm256_set1_epi32(-1)))
            return false;
        const __m256i eights_weights = _mm256_set1_epi32(loops::ten_thousands_and_ones);
        const Pair p0 = pair(batch, runs, digits, 0), p1 = pair(batch, runs, digits, 1);
        const __m256i first = _mm256_madd_epi16(_mm256_packus_epi32(p0.groups, p1.groups), eights_weights);
        const Pair p2 = pair(batch, runs, digits, 2), p3 = pair(batch, runs, digits, 3);
        const __m256i second = _mm256_madd_epi16(_mm256_packus_epi32(p2.groups, p3.groups), eights_weights);
        const __m256i minus = _mm256_or_si256(_mm256_or_si256(p0.minus, p1.minus), _mm256_or_si256(p2.minus, p3.minus));
        return store_group(first, second, minus, values);
    }
};

#define ARRAY_SCALING_SET_ENTRY ARRAY_SCALING_AVX2, gnu::flatten
#include "entry_points.inc"
#undef ARRAY_SCALING_SET_ENTRY

}  // namespace array_scaling::kernels::avx2
