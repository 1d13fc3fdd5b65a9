// AVX2 kernels: eight numbers formatted per step, each placed as the SSE4.1
// kernel places it; white space found 32 bytes at a time, each number
// converted as the SSE4.1 kernel converts it. Compiled for AVX2 by target
// attributes alone, so the rest of the program still runs on any x86
// processor; used only where the processor reports AVX2.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "../number_reader.hpp"
#include "../number_writer.hpp"
#include "generic.hpp"
#include "sse41.hpp"

#define ARRAY_SCALING_AVX2 gnu::target("avx2,bmi,bmi2,popcnt")

namespace avx2 {

// Four digits per 32-bit lane (each below 10000), as characters, the most
// significant at the lowest address. Quotients by fixed-point multiplies
// (exact in this range): g / 100, then each half / 10.
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline __m256i four_digits(__m256i below_10000) {
    const __m256i hundreds = _mm256_srli_epi32(_mm256_mulhi_epu16(below_10000, _mm256_set1_epi32(5243)), 3);
    const __m256i rest = _mm256_sub_epi32(below_10000, _mm256_mullo_epi16(hundreds, _mm256_set1_epi32(100)));
    const __m256i pairs = _mm256_or_si256(hundreds, _mm256_slli_epi32(rest, 16));  // two 16-bit lanes below 100
    const __m256i tens = _mm256_mulhi_epu16(pairs, _mm256_set1_epi16(6554));
    const __m256i ones = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    return _mm256_or_si256(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)), _mm256_set1_epi8('0'));
}

// The quotient by 10000 of every unsigned 32-bit lane: multiplied by
// ceil(2^45 / 10^4) and shifted by 45, exact over the whole range.
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline __m256i divide_by_10000(__m256i value) {
    const __m256i inverse = _mm256_set1_epi32(static_cast<int>(0xD1B71759u));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(value, inverse), 45);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(value, 32), inverse), 13);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// All ones in the lanes above bound (signed), else zero.
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline __m256i exceeds(__m256i value, int bound) {
    return _mm256_cmpgt_epi32(value, _mm256_set1_epi32(bound));
}

template <bool separated>
[[ARRAY_SCALING_AVX2]] inline char* format_eight(char* out, const std::int32_t* values, char separator) {
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
    const __m256i magnitude = _mm256_abs_epi32(value);  // the least value's is 2^31, read unsigned

    // digits - 1: how many of 9, 99, ..., 999999999 it exceeds. The compares
    // are signed, so 2^31 is first brought down into their range.
    const __m256i clamped = _mm256_min_epu32(magnitude, _mm256_set1_epi32(0x7FFFFFFF));
    // Summed as a tree: each true compare is -1.
    const __m256i minus_more_digits = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_add_epi32(exceeds(clamped, 9), exceeds(clamped, 99)),
                         _mm256_add_epi32(exceeds(clamped, 999), exceeds(clamped, 9999))),
        _mm256_add_epi32(_mm256_add_epi32(exceeds(clamped, 99999), exceeds(clamped, 999999)),
                         _mm256_add_epi32(_mm256_add_epi32(exceeds(clamped, 9999999), exceeds(clamped, 99999999)),
                                          exceeds(clamped, 999999999))));
    // The shuffle's offset in placements: (digits - 1) * 32, plus 16 when negative.
    const __m256i offset = _mm256_sub_epi32(_mm256_and_si256(_mm256_srai_epi32(value, 31), _mm256_set1_epi32(16)),
                                            _mm256_slli_epi32(minus_more_digits, 5));
    alignas(32) std::uint32_t offsets[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), offset);

    // magnitude = top * 10^8 + upper * 10^4 + lower; top is below 43.
    const __m256i ten_thousand = _mm256_set1_epi32(10000);
    const __m256i above_lower = divide_by_10000(magnitude);
    const __m256i lower = _mm256_sub_epi32(magnitude, _mm256_mullo_epi32(above_lower, ten_thousand));
    // Below 429497: (x / 16) * 26844 / 2^24 is x / 10000 there.
    const __m256i top =
        _mm256_srli_epi32(_mm256_mulhi_epu16(_mm256_srli_epi32(above_lower, 4), _mm256_set1_epi32(26844)), 8);
    const __m256i upper = _mm256_sub_epi32(above_lower, _mm256_mullo_epi32(top, ten_thousand));
    const __m256i top_tens = _mm256_mulhi_epu16(top, _mm256_set1_epi32(6554));
    const __m256i top_ones = _mm256_sub_epi32(top, _mm256_mullo_epi16(top_tens, _mm256_set1_epi32(10)));
    // '-', separator, then the top two digits.
    const __m256i head =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(top_tens, 16), _mm256_slli_epi32(top_ones, 24)),
                        _mm256_set1_epi32(0x30300000 | static_cast<unsigned char>(separator) << 8 | '-'));
    const __m256i upper_digits = four_digits(upper), lower_digits = four_digits(lower);

    // Each 128-bit half holds four numbers' lanes; gather each number's
    // head, head, upper and lower into 16 bytes.
    const __m256i heads_low = _mm256_unpacklo_epi32(head, head), heads_high = _mm256_unpackhi_epi32(head, head);
    const __m256i tails_low = _mm256_unpacklo_epi32(upper_digits, lower_digits);
    const __m256i tails_high = _mm256_unpackhi_epi32(upper_digits, lower_digits);
    const __m256i laid_out[4] = {
        _mm256_unpacklo_epi64(heads_low, tails_low), _mm256_unpackhi_epi64(heads_low, tails_low),
        _mm256_unpacklo_epi64(heads_high, tails_high), _mm256_unpackhi_epi64(heads_high, tails_high)};

    for (int i = 0; i < 4; ++i)
        out = sse41::place<separated>(out, _mm256_castsi256_si128(laid_out[i]), offsets[i]);
    for (int i = 0; i < 4; ++i)
        out = sse41::place<separated>(out, _mm256_extracti128_si256(laid_out[i], 1), offsets[4 + i]);
    return out;
}

[[ARRAY_SCALING_AVX2, gnu::flatten]] inline char* format_together(char* out, const std::int32_t* values,
                                                                  std::size_t count) {
    return generic::format_run<8, false, format_eight<false>>(out, values, count, '\0');
}

[[ARRAY_SCALING_AVX2, gnu::flatten]] inline char* format_separated(char* out, const std::int32_t* values,
                                                                   std::size_t count, char separator) {
    return generic::format_run<8, true, format_eight<true>>(out, values, count, separator);
}

inline constexpr FormatKernel format_kernel{"avx2", format_together, format_separated};

// Bit i set where byte i of the 64 from bytes is white space.
[[ARRAY_SCALING_AVX2]] inline std::uint64_t white_space(const char* bytes) {
    std::uint64_t found = 0;
    for (int half = 0; half < 2; ++half) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * half));
        const __m256i blank = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(' '));
        const __m256i from_tab = _mm256_sub_epi8(chunk, _mm256_set1_epi8('\t'));  // tab to carriage return: 0 to 4
        const __m256i control =
            _mm256_cmpeq_epi8(_mm256_min_epu8(from_tab, _mm256_set1_epi8('\r' - '\t')), from_tab);
        const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(blank, control)));
        found |= std::uint64_t{bits} << (32 * half);
    }
    return found;
}

// Each number converted as SSE4.1 does.
[[ARRAY_SCALING_AVX2, gnu::flatten]] inline std::size_t read_numbers(const char*& at, const char* end,
                                                                     std::int32_t* values, std::size_t count) {
    return generic::read_numbers<white_space, generic::convert<sse41::scan_to_space>>(at, end, values, count);
}

inline constexpr ReadKernel read_kernel{"avx2", read_numbers};

}  // namespace avx2
