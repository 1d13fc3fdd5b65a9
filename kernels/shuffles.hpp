// Byte-shuffle steps that several x86 sets share, each compiled for the
// least of the sets that use it (SSSE3's pshufb, SSE4.1's packs and
// extracts, AVX2 for the 32-byte one): inlined into a wider set's code, they
// run with its instructions.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernel.hpp"
#include "loops.hpp"

namespace array_scaling {

#define ARRAY_SCALING_SHUFFLES gnu::target("ssse3,sse4.1"), gnu::always_inline

namespace kernels::shuffles {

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
[[ARRAY_SCALING_SHUFFLES]] inline char* place(char* out, __m128i number, std::uint32_t offset) {
    const unsigned char* control = &placements.control[0][0][0] + offset;
    const __m128i shown = _mm_shuffle_epi8(number, _mm_load_si128(reinterpret_cast<const __m128i*>(control)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shown);
    return out + control[15] + separated;
}

// Each byte's class from two table lookups, by its low and by its high
// nibble, ANDed: bit 7 for a digit, bit 6 for a sign, bit 0 for a blank and
// bit 1 for the other white space (tab to carriage return); zero for any
// other byte (pshufb gives 0 for bytes from 0x80 up).
[[ARRAY_SCALING_SHUFFLES]] inline __m128i classes_by_low_nibble() {
    return _mm_setr_epi8(static_cast<char>(0x81), static_cast<char>(0x80), static_cast<char>(0x80),
                         static_cast<char>(0x80), static_cast<char>(0x80), static_cast<char>(0x80),
                         static_cast<char>(0x80), static_cast<char>(0x80), static_cast<char>(0x80),
                         static_cast<char>(0x82), 0x02, 0x42, 0x02, 0x42, 0, 0);
}
[[ARRAY_SCALING_SHUFFLES]] inline __m128i classes_by_high_nibble() {
    return _mm_setr_epi8(0x02, 0, 0x41, static_cast<char>(0x80), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

[[ARRAY_SCALING_SHUFFLES]] inline __m128i byte_classes(__m128i bytes) {
    const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    return _mm_and_si128(_mm_shuffle_epi8(classes_by_low_nibble(), bytes),
                         _mm_shuffle_epi8(classes_by_high_nibble(), high_nibbles));
}

// The same, 32 bytes at a time.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i byte_classes(__m256i bytes) {
    const __m256i by_low = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(classes_by_low_nibble()), bytes);
    const __m256i high_nibbles = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
    const __m256i by_high = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(classes_by_high_nibble()), high_nibbles);
    return _mm256_and_si256(by_low, by_high);
}

// The digits that end at end, as four-digit groups in 32-bit lanes: the 16
// bytes before end masked to the digits' values by keep, then summed
// pairwise by multiply-adds.
[[ARRAY_SCALING_SHUFFLES]] inline __m128i four_digit_groups(const char* end, __m128i keep) {
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i pairs = _mm_maddubs_epi16(_mm_and_si128(window, keep), _mm_set1_epi16(loops::tens_and_ones));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(loops::hundreds_and_ones));
}

// The 1 to 15 digits that end at end as high * 10^8 + low.
[[ARRAY_SCALING_SHUFFLES]] inline void halves(const char* end, unsigned digits, std::uint32_t& high,
                                              std::uint32_t& low) {
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(loops::keep_last(digits)));
    const __m128i groups = four_digit_groups(end, mask);
    const __m128i eights =
        _mm_madd_epi16(_mm_packus_epi32(groups, groups), _mm_set1_epi32(loops::ten_thousands_and_ones));
    high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
}

}  // namespace kernels::shuffles

#undef ARRAY_SCALING_SHUFFLES

}  // namespace array_scaling
