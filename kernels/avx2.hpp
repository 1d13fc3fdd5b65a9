// AVX2 kernels: eight numbers formatted per step; white space found 32
// bytes at a time and each number converted from one load. Compiled for AVX2 by
// target attributes alone, so the rest of the program still runs on any x86
// processor; used only where the processor reports AVX2.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "../number_reader.hpp"
#include "../number_writer.hpp"

#define ARRAY_SCALING_AVX2 gnu::target("avx2,bmi,bmi2,popcnt")

namespace avx2 {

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

// Stores one laid-out number by the shuffle at offset in placements and
// returns the end of it, with its separator if separated.
template <bool separated>
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline char* place(char* out, __m128i number, std::uint32_t offset) {
    const unsigned char* control = &placements.control[0][0][0] + offset;
    const __m128i shown = _mm_shuffle_epi8(number, _mm_load_si128(reinterpret_cast<const __m128i*>(control)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shown);
    return out + control[15] + separated;
}

template <bool separated>
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline char* format_eight(char* out, const std::int32_t* values,
                                                                     char separator) {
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

    for (int i = 0; i < 4; ++i) out = place<separated>(out, _mm256_castsi256_si128(laid_out[i]), offsets[i]);
    for (int i = 0; i < 4; ++i) out = place<separated>(out, _mm256_extracti128_si256(laid_out[i], 1), offsets[4 + i]);
    return out;
}

template <bool separated>
[[ARRAY_SCALING_AVX2]] inline char* format_run(char* out, const std::int32_t* values, std::size_t count,
                                              char separator) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) out = format_eight<separated>(out, values + i, separator);
    for (; i < count; ++i) {
        out = format_decimal(out, values[i]);
        if constexpr (separated) *out++ = separator;
    }
    return out;
}

inline char* format_together(char* out, const std::int32_t* values, std::size_t count) {
    return format_run<false>(out, values, count, '\0');
}

inline char* format_separated(char* out, const std::int32_t* values, std::size_t count, char separator) {
    return format_run<true>(out, values, count, separator);
}

inline constexpr FormatKernel format_kernel{"avx2", format_together, format_separated};

// Bit i set where byte i of the 64 from bytes is white space.
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline std::uint64_t white_space(const char* bytes) {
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

// As sse2::Digits::scan_halves, from one load: the run shuffled to the
// register's end, then summed by multiply-adds.
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline unsigned scan_digits(const char* digits, std::uint32_t& high,
                                                                      std::uint32_t& low) {
    const __m128i digit = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const auto length = static_cast<unsigned>(
        std::countr_zero(~static_cast<std::uint32_t>(_mm_movemask_epi8(is_digit))));
    const __m128i run = _mm_shuffle_epi8(
        digit, _mm_load_si128(reinterpret_cast<const __m128i*>(right_aligned.control[length])));
    // Two digits per 16-bit lane, four per 32-bit lane, then eight.
    const __m128i pairs = _mm_maddubs_epi16(run, _mm_set1_epi16(0x010A));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    return length;
}

// Converts the number that begins at start into value; false when it is not
// of the common kind (value is then of no use). Without branches on the data,
// and in 32-bit arithmetic, which the 32-bit build does in one step.
[[ARRAY_SCALING_AVX2, gnu::always_inline]] inline bool convert(const char* start, std::int32_t& value) {
    const bool negative = *start == '-';
    const char* const digits = start + (negative | (*start == '+'));
    std::uint32_t high, low;
    const unsigned length = scan_digits(digits, high, low);
    value = reading::with_sign(high * 100000000u + low, negative);
    return (length - 1 < 15) & reading::is_space(digits[length]) & reading::within_limit(high, low, negative);
}

// In two stages, so that no number waits for the one before it: the starts
// of the numbers found 64 bytes at a time from the white space before them,
// then each converted from its start alone. A number that is not of the
// common kind is noticed after its batch and ends the run there.
[[ARRAY_SCALING_AVX2]] inline std::size_t read_numbers(const char*& at, const char* end, std::int32_t* values, std::size_t count) {
    constexpr std::size_t block = 64, look_ahead = 16 + 1, batch_blocks = 16;
    std::size_t done = 0;
    const char* next = at;
    while (done < count && static_cast<std::size_t>(end - next) >= block + look_ahead) {
        // Offsets from the batch's start; a block holds at most 32 starts,
        // and one more is written past them.
        std::uint32_t starts[batch_blocks * block / 2 + 8];
        std::size_t found = 0;
        const char* const batch = next;
        std::uint64_t space_before = 1;  // the batch begins at a number or white space
        for (std::size_t b = 0; b < batch_blocks && static_cast<std::size_t>(end - next) >= block + look_ahead;
             ++b, next += block) {
            const std::uint64_t space = white_space(next);
            const std::uint64_t begins = ~space & (space << 1 | space_before);
            space_before = space >> 63;
            const auto base = static_cast<std::uint32_t>(next - batch);
            reading::list_starts(begins, base, starts, found);
        }

        const std::size_t take = found < count - done ? found : count - done;
        bool unusual = false;
        for (std::size_t i = 0; i < take; ++i) unusual |= !convert(batch + starts[i], values[done + i]);
        if (unusual) {
            // Which one: everything before it stands.
            std::int32_t ignored;
            for (std::size_t i = 0; i < take; ++i)
                if (!convert(batch + starts[i], ignored)) {
                    at = batch + starts[i];
                    return done + i;
                }
        }
        done += take;
        if (take > 0) {
            // Past the last number taken, which may reach beyond the blocks
            // looked at.
            const char* last = batch + starts[take - 1];
            last += *last == '-' || *last == '+';
            while (reading::is_digit(*last)) ++last;
            if (take < found || last > next) next = last;
        }
    }
    at = next;
    return done;
}

inline constexpr ReadKernel read_kernel{"avx2", read_numbers};

}  // namespace avx2
