// SSE2 kernels, the baseline of every x86 target this program ships for:
// four numbers' digits computed per step, each then stored in place; bytes
// classified by compares, numbers read four at a time.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../number_reader.hpp"
#include "../number_writer.hpp"
#include "generic.hpp"

namespace sse2 {

// Four digits per 32-bit lane (each below 10000), as characters, the most
// significant at the lowest address; quotients by fixed-point multiplies.
inline __m128i four_digits(__m128i below_10000) {
    const __m128i hundreds = _mm_srli_epi32(_mm_mulhi_epu16(below_10000, _mm_set1_epi32(5243)), 3);
    const __m128i rest = _mm_sub_epi32(below_10000, _mm_mullo_epi16(hundreds, _mm_set1_epi32(100)));
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(rest, 16));  // two 16-bit lanes below 100
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    return _mm_or_si128(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi8('0'));
}

// The quotient by 10000 of every unsigned 32-bit lane: multiplied by
// ceil(2^45 / 10^4) and shifted by 45, exact over the whole range.
inline __m128i divide_by_10000(__m128i value) {
    const __m128i inverse = _mm_set1_epi32(static_cast<int>(0xD1B71759u));
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(value, inverse), 45);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(value, 32), inverse), 13);
    return _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
}

// a - b * 10000 for lanes where that is below 10000: 16-bit arithmetic
// suffices, since the result fits the lane's low half.
inline __m128i minus_ten_thousand_times(__m128i a, __m128i b) {
    return _mm_and_si128(_mm_sub_epi16(a, _mm_mullo_epi16(b, _mm_set1_epi32(10000))), _mm_set1_epi32(0xFFFF));
}

template <bool separated>
inline char* format_four(char* out, const std::int32_t* values, char separator) {
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i sign = _mm_srai_epi32(value, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(value, sign), sign);  // unsigned

    // digits - 1: how many of 9, 99, ..., 999999999 it exceeds, compared
    // unsigned by flipping the top bits of both sides.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i flipped = _mm_xor_si128(magnitude, flip);
    auto exceeds = [&](std::uint32_t bound) {
        return _mm_cmpgt_epi32(flipped, _mm_set1_epi32(static_cast<int>(bound ^ 0x80000000u)));
    };
    const __m128i minus_more_digits = _mm_add_epi32(
        _mm_add_epi32(_mm_add_epi32(exceeds(9), exceeds(99)), _mm_add_epi32(exceeds(999), exceeds(9999))),
        _mm_add_epi32(_mm_add_epi32(exceeds(99999), exceeds(999999)),
                      _mm_add_epi32(_mm_add_epi32(exceeds(9999999), exceeds(99999999)), exceeds(999999999))));

    // magnitude = top * 10^8 + upper * 10^4 + lower; top is below 43.
    const __m128i above_lower = divide_by_10000(magnitude);
    const __m128i lower = minus_ten_thousand_times(magnitude, above_lower);
    // Below 429497: (x / 16) * 26844 / 2^24 is x / 10000 there.
    const __m128i top = _mm_srli_epi32(_mm_mulhi_epu16(_mm_srli_epi32(above_lower, 4), _mm_set1_epi32(26844)), 8);
    const __m128i upper = minus_ten_thousand_times(above_lower, top);
    const __m128i top_tens = _mm_mulhi_epu16(top, _mm_set1_epi32(6554));
    const __m128i top_ones = _mm_sub_epi32(top, _mm_mullo_epi16(top_tens, _mm_set1_epi32(10)));
    const __m128i top_digits = _mm_or_si128(_mm_or_si128(top_tens, _mm_slli_epi32(top_ones, 8)), _mm_set1_epi32(0x3030));

    const __m128i upper_digits = four_digits(upper), lower_digits = four_digits(lower);
    // Each number's last eight digits in 64 bits, the upper four first.
    std::uint64_t last_eights[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last_eights), _mm_unpacklo_epi32(upper_digits, lower_digits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last_eights + 2), _mm_unpackhi_epi32(upper_digits, lower_digits));

    std::int32_t fewer_digits[4], tops[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fewer_digits), minus_more_digits);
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

[[gnu::flatten]] inline char* format_together(char* out, const std::int32_t* values, std::size_t count) {
    return generic::format_run<4, false, format_four<false>>(out, values, count, '\0');
}

[[gnu::flatten]] inline char* format_separated(char* out, const std::int32_t* values, std::size_t count,
                                               char separator) {
    return generic::format_run<4, true, format_four<true>>(out, values, count, separator);
}

inline constexpr FormatKernel format_kernel{"sse2", format_together, format_separated};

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
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(generic::keep_last(digits)));
    const __m128i values = _mm_and_si128(window, mask);
    const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(values, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                        _mm_srli_epi16(values, 8));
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

// A digit-run scanner, as PortableDigits (the reference) is: all 16 bytes at
// once, the digits found with one compare, then summed as the bulk reader
// sums them, with no 64-bit multiply until the last step (the 32-bit build
// has none).
struct Digits {
    static unsigned scan(const char* digits, std::uint64_t& value) {
        std::uint32_t high, low;
        const unsigned length = scan_halves(digits, high, low);
        value = std::uint64_t{high} * 100000000 + low;
        return length;
    }

    // The same, the value as high * 10^8 + low (both 0 unless 1 to 15 digits).
    static unsigned scan_halves(const char* digits, std::uint32_t& high, std::uint32_t& low) {
        high = low = 0;
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
        const auto not_digit_bits = ~static_cast<unsigned>(_mm_movemask_epi8(is_digit(head)));
        const auto length = static_cast<unsigned>(std::countr_zero(not_digit_bits));
        if (length == 0 || length == 16) return length;
        digit_halves(digits + length, length, high, low);
        return length;
    }
};

// The reading steps: a block classified 16 bytes per step by compares;
// numbers converted four at a time.
struct ReadSteps : generic::PortableBits {
    static constexpr std::size_t group = 4;

    static generic::Classes classify(const char* bytes) {
        generic::Classes found{};
        #pragma GCC unroll 4
        for (std::size_t part = 0; part < generic::block / 16; ++part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            const __m128i digit = is_digit(chunk);
            const __m128i sign =
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('+')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('-')));
            const __m128i known = _mm_or_si128(_mm_or_si128(digit, sign), is_space(chunk));
            auto bits = [](__m128i high_bits) {
                return generic::Bits{static_cast<std::uint32_t>(_mm_movemask_epi8(high_bits))};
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

    static bool convert_group(const char* batch, const std::uint32_t* starts, const std::uint32_t* ends,
                              std::int32_t* values) {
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
        const __m128i negative =
            _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(generic::negatives<group>(batch, starts))), lane_bits), lane_bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values), _mm_sub_epi32(_mm_xor_si128(magnitude, negative), negative));
        // In range: high at most 21 (so that the sum has not wrapped), and
        // the sum at most 2^31 - 1, or 2^31 when negative, compared unsigned
        // by flipping the top bits: the limit flipped is -1, or 0 when negative.
        const __m128i flipped = _mm_xor_si128(magnitude, _mm_set1_epi32(static_cast<int>(0x80000000u)));
        const __m128i beyond = _mm_or_si128(_mm_cmpgt_epi32(high, _mm_set1_epi32(21)),
                                            _mm_cmpgt_epi32(flipped, _mm_xor_si128(negative, _mm_set1_epi32(-1))));
        return _mm_movemask_ps(_mm_castsi128_ps(beyond)) == 0;
    }
};

[[gnu::flatten]] inline std::size_t read_numbers(const char*& at, const char* end, std::int32_t* values,
                                                std::size_t count) {
    return generic::read_numbers<ReadSteps>(at, end, values, count);
}

inline constexpr ReadKernel read_kernel{"sse2", read_numbers};

}  // namespace sse2
