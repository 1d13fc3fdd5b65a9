// AVX-512 kernels: sixteen numbers formatted per step, each laid out in 16
// bytes and four at a time packed by one byte compress; a block's bytes
// classified at once, its digit runs listed by compresses of byte
// positions, numbers converted sixteen at a time. Compiled for its features
// (sets.hpp) by target attributes alone, so the rest of the program still
// runs on any x86 processor; used only where the processor reports them all
// and the system saves their registers.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernel.hpp"
#include "loops.hpp"
#include "shuffles.hpp"

// Of its features (sets.hpp): F and BW for the 512-bit integer work and
// byte masks, VL for the same on 256 bits, CD for the leading-zero count,
// VBMI for byte permutes, VBMI2 for byte compresses.
#define ARRAY_SCALING_AVX512 gnu::target(ARRAY_SCALING_NEEDS_avx512)

// GCC 12 takes the undefined source that its own 512-bit intrinsics pass
// for an uninitialized variable of ours: a false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace array_scaling::kernels::avx512 {

// The vocabulary of the shared decimal arithmetic, and the text itself.
#define ARRAY_SCALING_SET_CODE ARRAY_SCALING_AVX512, gnu::always_inline
using Vector = __m512i;
// A constant that the loops keep in a register: GCC makes each 512-bit
// constant again at each use in them (a move and a broadcast), which took
// 7-12% of the reader's time, and 4-7% of the writers' once they had a
// second layout; an empty asm statement hides its value, and it is then
// made once, before the loops. Not on 32 bits, whose 8 registers cannot
// hold them (2-5% slower).
[[ARRAY_SCALING_SET_CODE]] inline Vector in_register(Vector constant) {
#ifdef __x86_64__
    asm("" : "+v"(constant));
#endif
    return constant;
}
[[ARRAY_SCALING_SET_CODE]] inline Vector constant8(char value) { return in_register(_mm512_set1_epi8(value)); }
[[ARRAY_SCALING_SET_CODE]] inline Vector constant16(short value) { return in_register(_mm512_set1_epi16(value)); }
[[ARRAY_SCALING_SET_CODE]] inline Vector constant32(int value) { return in_register(_mm512_set1_epi32(value)); }
#ifdef __x86_64__
[[ARRAY_SCALING_SET_CODE]] inline Vector all32(int value) { return constant32(value); }
[[ARRAY_SCALING_SET_CODE]] inline Vector all16(int value) { return constant16(static_cast<short>(value)); }
#else
// On 32 bits GCC for Windows makes these again at each use inside the
// writers' loop, from an immediate, by a move and a broadcast on the vector
// units; broadcast from memory by an asm statement, an opaque value to it,
// each is made once before the loop and kept in the frame, as the Linux
// build did already (the .exe's writers 0.86-0.88 of their time; the i686
// Linux build's unchanged).
[[ARRAY_SCALING_SET_CODE]] inline Vector all32(int value) {
    Vector all;
    asm("vpbroadcastd %1, %0" : "=v"(all) : "m"(value));
    return all;
}
[[ARRAY_SCALING_SET_CODE]] inline Vector all16(int value) {
    const auto lane = static_cast<short>(value);
    Vector all;
    asm("vpbroadcastw %1, %0" : "=v"(all) : "m"(lane));
    return all;
}
#endif
[[ARRAY_SCALING_SET_CODE]] inline Vector add32(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector sub32(Vector a, Vector b) { return _mm512_sub_epi32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector sub16(Vector a, Vector b) { return _mm512_sub_epi16(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mullo16(Vector a, Vector b) { return _mm512_mullo_epi16(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mulhi_u16(Vector a, Vector b) { return _mm512_mulhi_epu16(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector mul_even_u32(Vector a, Vector b) { return _mm512_mul_epu32(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector right32(Vector v, int n) { return _mm512_srli_epi32(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector left32(Vector v, int n) { return _mm512_slli_epi32(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector left16(Vector v, int n) { return _mm512_slli_epi16(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector right64(Vector v, int n) { return _mm512_srli_epi64(v, n); }
[[ARRAY_SCALING_SET_CODE]] inline Vector either(Vector a, Vector b) { return _mm512_or_si512(a, b); }
[[ARRAY_SCALING_SET_CODE]] inline Vector odd_lanes_of(Vector even, Vector odd) {
    return _mm512_mask_blend_epi32(0xAAAA, even, odd);
}
[[ARRAY_SCALING_SET_CODE]] inline Vector minus_times_10000(Vector a, Vector b) {
    return _mm512_sub_epi32(a, _mm512_mullo_epi32(b, _mm512_set1_epi32(10000)));
}
#include "decimal_digits.inc"

#undef ARRAY_SCALING_SET_CODE

// Sixteen numbers of at most four digits each (small ones, as counts and
// sizes often are), as format_step below but each laid out in 8 bytes:
// byte 1 '-', bytes 2 to 5 its four digits, byte 6 the separator. Eight are
// packed by one compress, half the compresses of the wide layout, with no
// division by 10^4: the short shape's writing 0.47-0.49 of its time (64-bit).
#ifdef __x86_64__
template <bool separated>
[[ARRAY_SCALING_AVX512]] inline char* format_small_sixteen(char* out, __m512i magnitude, __mmask16 negative,
                                                           char separator) {
    const __m512i one = all32(1);
    __m512i digits = _mm512_mask_add_epi32(one, _mm512_cmpge_epu32_mask(magnitude, all32(10)), one, one);
    digits = _mm512_mask_add_epi32(digits, _mm512_cmpge_epu32_mask(magnitude, all32(100)), digits, one);
    digits = _mm512_mask_add_epi32(digits, _mm512_cmpge_epu32_mask(magnitude, all32(1000)), digits, one);
    // Bits 6 - digits to 5, bit 1 if negative, bit 6 if separated.
    const __m512i shown =
        _mm512_sub_epi32(all32(0x40), _mm512_sllv_epi32(one, _mm512_sub_epi32(all32(6), digits)));
    const __m512i keep = _mm512_mask_or_epi32(_mm512_or_si512(shown, all32(separated ? 0x40 : 0)),
                                              negative, shown, all32(separated ? 0x42 : 0x02));
    // Eight numbers' 8-bit masks to a 64-bit word each.
    alignas(16) std::uint64_t keeps[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(keeps), _mm512_cvtepi32_epi8(keep));
    const __m512i text = four_digits(magnitude);
    const __m512i around = _mm512_set1_epi64(static_cast<long long>(
        static_cast<std::uint64_t>(static_cast<unsigned char>(separator)) << 48 | '-' << 8));
    const __m512i halves[2] = {_mm512_cvtepu32_epi64(_mm512_castsi512_si256(text)),
                               _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(text, 1))};
    for (int half = 0; half < 2; ++half) {
        const __m512i laid_out = _mm512_or_si512(_mm512_slli_epi64(halves[half], 16), around);
        const __mmask64 kept = _load_mask64(reinterpret_cast<__mmask64*>(&keeps[half]));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, laid_out));
        out += std::popcount(keeps[half]);
    }
    return out;
}
#endif

inline constexpr std::size_t format_step_width = 16;

// Each number is laid out in 16 bytes: byte 1 '-', bytes 2 to 11 its ten
// digits with leading zeros, byte 12 the separator. Bit i of its keep mask
// keeps byte i: the sign if negative, the digits shown, the separator if
// separated. A compress by the four numbers' masks then packs a register of
// four into their text, stored whole: up to 64 bytes, of which at least
// four are text, so up to 60 past the end (format_overshoot covers it).
template <bool separated, bool times_four = false>
[[ARRAY_SCALING_AVX512]] inline char* format_step(char* out, const std::int32_t* values, char separator) {
    __m512i value = _mm512_loadu_si512(values);
    if constexpr (times_four) value = _mm512_slli_epi32(value, 2);
    const __m512i magnitude = _mm512_abs_epi32(value);  // the least value's is 2^31, read unsigned
    const __mmask16 negative = _mm512_cmplt_epi32_mask(value, _mm512_setzero_si512());
#ifdef __x86_64__
    // Not on 32 bits: there the check alone made full-range writing
    // 1.03-1.07x (i686 and the .exe alike), though it halved short numbers'.
    if (_mm512_cmpge_epu32_mask(magnitude, constant32(10000)) == 0)
        return format_small_sixteen<separated>(out, magnitude, negative, separator);
#endif

    // The digit count: the bit length times log10(2) (1233 / 4096, a little
    // above) gives it or one fewer, and one compare with a power of ten
    // decides, as format_decimal does.
    const __m512i one = constant32(1);
    const __m512i bits = _mm512_sub_epi32(constant32(32), _mm512_lzcnt_epi32(_mm512_or_si512(magnitude, one)));
    const __m512i estimate = _mm512_srli_epi32(_mm512_mullo_epi32(bits, constant32(1233)), 12);
    const __m512i powers_of_ten = _mm512_setr_epi32(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                                    1000000000, 0, 0, 0, 0, 0, 0);
    const __mmask16 more = _mm512_cmpge_epu32_mask(_mm512_or_si512(magnitude, one),
                                                   _mm512_permutexvar_epi32(estimate, powers_of_ten));
    const __m512i digits = _mm512_mask_add_epi32(estimate, more, estimate, one);
    // Bits 12 - digits to 11, bit 1 if negative, bit 12 if separated.
    const __m512i shown = _mm512_sub_epi32(constant32(0x1000),
                                           _mm512_sllv_epi32(one, _mm512_sub_epi32(constant32(12), digits)));
    const __m512i keep = _mm512_mask_or_epi32(_mm512_or_si512(shown, constant32(separated ? 0x1000 : 0)),
                                              negative, shown, constant32(separated ? 0x1002 : 0x0002));
    // Four numbers' 16-bit masks to a 64-bit word each.
    alignas(32) std::uint64_t keeps[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(keeps), _mm512_cvtepi32_epi16(keep));

    const DecimalParts parts = decimal_parts(magnitude);
    // Byte 0 unused, '-', then the top two digits.
    const __m512i head =
        _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(parts.top_tens, 16), _mm512_slli_epi32(parts.top_ones, 24)),
                        constant32(0x30300000 | '-' << 8));
    const __m512i upper_digits = four_digits(parts.upper), lower_digits = four_digits(parts.lower);
    const __m512i separators = constant32(static_cast<unsigned char>(separator));

#pragma GCC unroll 4
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Numbers 4 * quarter to 4 * quarter + 3, each as head, upper,
        // lower, separator: two two-source permutes and a blend.
        const int n = 4 * quarter;
        const __m512i heads_uppers = _mm512_permutex2var_epi32(
            head, _mm512_setr_epi32(n, 16 + n, 0, 0, n + 1, 17 + n, 0, 0, n + 2, 18 + n, 0, 0, n + 3, 19 + n, 0, 0),
            upper_digits);
        const __m512i laid_out = _mm512_mask_mov_epi32(
            _mm512_permutex2var_epi32(heads_uppers,
                                      _mm512_setr_epi32(0, 1, 16 + n, 0, 4, 5, 17 + n, 0, 8, 9, 18 + n, 0, 12, 13,
                                                        19 + n, 0),
                                      lower_digits),
            0x8888, separators);
        const __mmask64 kept = _load_mask64(reinterpret_cast<__mmask64*>(&keeps[quarter]));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, laid_out));
        out += std::popcount(keeps[quarter]);
    }
    return out;
}

// The reading steps: a block classified at once, beside the classes of the
// bytes one before; its digit runs' bounds listed by compressing its byte
// positions; numbers converted sixteen at a time, four per register.
struct ReadSteps {
    static constexpr std::size_t group = 16;
    // The lists at a page boundary: elsewhere some stack positions made
    // reading 15% slower, a sixth of runs under address-space
    // randomization. (AVX2 likewise, and SSE4.1 in the 32-bit .exe; SSE2
    // did not show it.)
    static constexpr std::size_t list_alignment = loops::page_boundary;
    // A batch's fixed costs (its last group, made whole; the number it cuts,
    // read again by the next) spread over 4 KiB: at 1 KiB they took a tenth
    // of this set's reading time. The other sets measured the same or
    // faster at 1 KiB.
    static constexpr std::size_t batch_bytes = 4096;

    // Each byte's class (shuffles::byte_classes), 64 at a time.
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static __m512i block_classes(const char* bytes) {
        const __m512i chunk = _mm512_loadu_si512(bytes);
        const __m512i high_nibbles = _mm512_and_si512(_mm512_srli_epi16(chunk, 4), _mm512_set1_epi8(0x0F));
        return _mm512_and_si512(
            _mm512_shuffle_epi8(_mm512_broadcast_i32x4(shuffles::classes_by_low_nibble()), chunk),
            _mm512_shuffle_epi8(_mm512_broadcast_i32x4(shuffles::classes_by_high_nibble()), high_nibbles));
    }

    // Byte i holds i.
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static __m512i byte_positions() {
        return _mm512_setr_epi32(0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C, 0x13121110, 0x17161514, 0x1B1A1918,
                                 0x1F1E1D1C, 0x23222120, 0x27262524, 0x2B2A2928, 0x2F2E2D2C, 0x33323130, 0x37363534,
                                 0x3B3A3938, 0x3F3E3D3C);
    }

    using Runs = InterleavedRuns;

    // The first stage: the bounds of each block's runs (bit 7 of each byte
    // where it is a digit and the byte before is not, or the other way
    // round) and its wrong bytes, from each byte's class and its
    // predecessor's side by side, with no carry between blocks through
    // general registers, where on 32 bits GCC moves each 64-bit mask through
    // memory. What is wrong ends the batch before it: the number-at-a-time
    // path then takes it as it is.
#ifdef __x86_64__
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static std::size_t count_of(__mmask64 bits) {
        return static_cast<std::size_t>(std::popcount(_cvtmask64_u64(bits)));
    }
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static int first_of(__mmask64 bits) {
        return std::countr_zero(_cvtmask64_u64(bits));
    }
#else
    // On 32 bits, a mask's two halves one at a time, each by one kmovd: GCC
    // has no intrinsic for it, and moves a 64-bit mask through memory.
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static std::uint32_t low_half(__mmask64 bits) {
        std::uint32_t low;
        asm("kmovd %1, %0" : "=r"(low) : "k"(bits));
        return low;
    }
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static std::uint32_t high_half(__mmask64 bits) {
        return low_half(_kshiftri_mask64(bits, 32));
    }
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static std::size_t count_of(__mmask64 bits) {
        return static_cast<std::size_t>(std::popcount(low_half(bits)) + std::popcount(high_half(bits)));
    }
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static int first_of(__mmask64 bits) {
        const std::uint32_t low = low_half(bits);
        return low != 0 ? std::countr_zero(low) : 32 + std::countr_zero(high_half(bits));
    }
#endif

    // The positions of the bounds in bit 7 of bounds' bytes, plus base (the
    // block's offset in every 16-bit lane), appended to the runs: compressed
    // to the front of a register of byte positions, widened to 16 bits and
    // stored a block's most at once, with no branch on the count.
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static void list_bounds(__m512i bounds, __m512i positions,
                                                                         __m512i base, Runs runs, std::size_t& listed) {
        const __mmask64 bits = _mm512_movepi8_mask(bounds);
        const __m512i compressed = _mm512_maskz_compress_epi8(bits, positions);
        std::uint16_t* const out = runs.bounds + listed;
        _mm512_storeu_si512(out, _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(compressed)), base));
        _mm512_storeu_si512(out + 32,
                            _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(compressed, 1)), base));
        listed += count_of(bits);
    }

    [[ARRAY_SCALING_AVX512]] static bool list_batch(const char*& next, const char* end, std::size_t batch_bytes,
                                                    Runs runs, std::size_t& ended) {
        const __m512i positions = byte_positions();
        // Byte i - 1 of the block, byte 63 of the one before for byte 0.
        const __m512i one_before = _mm512_add_epi8(positions, _mm512_set1_epi8(63));
        // The classes that may follow each class, by its 7 low bits: any,
        // but only a digit (bit 7) after a sign (bit 6).
        const __m512i any_class = _mm512_set1_epi8(-1);
        const __m512i after_sign = _mm512_mask_mov_epi8(any_class, 1, _mm512_set1_epi8(static_cast<char>(0x80)));
        // The byte before the batch has no class: it bounds no run.
        __m512i previous = _mm512_setzero_si512();
        __m512i base = _mm512_setzero_si512();
        std::size_t listed = 0;
        bool stopped = false;
        const std::size_t blocks = std::min(batch_bytes, static_cast<std::size_t>(end - next)) / 64;
        for (std::size_t b = 0; b < blocks; ++b, next += 64, base = _mm512_add_epi16(base, _mm512_set1_epi16(64))) {
            const __m512i now = block_classes(next);
            const __m512i before = _mm512_permutex2var_epi8(previous, one_before, now);
            previous = now;
            const __m512i bounds = _mm512_xor_si512(now, before);
            // Wrong: a byte of no class, or of none of the classes that
            // may follow its predecessor's.
            const __mmask64 wrong =
                _mm512_testn_epi8_mask(now, _mm512_permutex2var_epi8(any_class, before, after_sign));
            if (!_kortestz_mask64_u8(wrong, wrong)) {
                const auto first_wrong = static_cast<char>(first_of(wrong));
                const __mmask64 before_it = _mm512_cmplt_epu8_mask(positions, _mm512_set1_epi8(first_wrong));
                list_bounds(_mm512_maskz_mov_epi8(before_it, bounds), positions, base, runs, listed);
                next += 64;
                stopped = true;
                break;
            }
            list_bounds(bounds, positions, base, runs, listed);
        }
        ended = listed / 2;
        return stopped;
    }

    // How many of the 1 to 64 digits that end at end are left without their
    // leading zeros, keeping the last digit (of a token of zeros, one zero).
    // One masked load, so no byte before the digits is read; the position
    // of the first digit kept by a compress of byte positions: no branch on
    // how many zeros there are, and no 64-bit mask through general
    // registers, which on 32 bits goes through memory.
    [[ARRAY_SCALING_AVX512]] static unsigned without_leading_zeros(const char* end, unsigned digits) {
        const __m512i positions = byte_positions();
        const __mmask64 in_digits =
            _mm512_cmpge_epu8_mask(positions, _mm512_set1_epi8(static_cast<char>(64 - digits)));
        const __m512i bytes = _mm512_maskz_loadu_epi8(in_digits, end - 64);
        const __mmask64 kept = _kor_mask64(_mm512_mask_cmpneq_epi8_mask(in_digits, bytes, _mm512_set1_epi8('0')),
                                           _mm512_cmpeq_epi8_mask(positions, _mm512_set1_epi8(63)));
        const __m512i first_kept = _mm512_maskz_compress_epi8(kept, positions);
        return 64 - (static_cast<unsigned>(_mm_cvtsi128_si32(_mm512_castsi512_si128(first_kept))) & 0xFF);
    }

    [[ARRAY_SCALING_AVX512]] static void halves(const char* end, unsigned digits, std::uint32_t& high,
                                                std::uint32_t& low) {
        shuffles::halves(end, digits, high, low);
    }

    // Numbers 4 * r to 4 * r + 3, one per 128-bit lane: each one's 16 bytes
    // that end with its digits; where each byte lies from its digits (its
    // count plus byte index - 16: not negative exactly at the digits, -1
    // just before them); their values in four-digit groups; and the byte
    // before the digits in every byte of the lane.
    struct Quarter {
        __m512i groups, before;
    };
    [[ARRAY_SCALING_AVX512, gnu::always_inline]] static Quarter quarter(const char* batch, Runs runs,
                                                                        __m512i digits, int r) {
        auto window_at = [batch, runs](int i) {
            const char* const end = batch + runs.end(static_cast<std::size_t>(i));
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        };
        __m512i window = _mm512_castsi128_si512(window_at(4 * r));
        window = _mm512_inserti32x4(window, window_at(4 * r + 1), 1);
        window = _mm512_inserti32x4(window, window_at(4 * r + 2), 2);
        window = _mm512_inserti32x4(window, window_at(4 * r + 3), 3);
        // Lane j's every byte from the low byte of digits' lane 4 * r + j.
        const __m512i low_bytes = in_register(_mm512_setr_epi32(0, 0, 0, 0, 0x04040404, 0x04040404, 0x04040404,
                                                                0x04040404, 0x08080808, 0x08080808, 0x08080808,
                                                                0x08080808, 0x0C0C0C0C, 0x0C0C0C0C, 0x0C0C0C0C,
                                                                0x0C0C0C0C));
        const __m512i count = _mm512_permutexvar_epi8(
            _mm512_add_epi8(low_bytes, constant8(static_cast<char>(16 * r))), digits);
        const __m512i from_digits = _mm512_add_epi8(
            count, in_register(_mm512_broadcast_i32x4(
                       _mm_setr_epi8(-16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1))));
        const __m512i keep = _mm512_shuffle_epi8(constant8(0x0F), from_digits);
        const __m512i pairs =
            _mm512_maddubs_epi16(_mm512_and_si512(window, keep), constant16(loops::tens_and_ones));
        const __m512i before = _mm512_shuffle_epi8(window, _mm512_sub_epi8(constant8(15), count));
        return {_mm512_madd_epi16(pairs, constant32(loops::hundreds_and_ones)), before};
    }

    // After the last multiply-add, lane j of the first register holds the
    // high and low parts of numbers j, 4 + j, of the second of 8 + j and
    // 12 + j; one two-source permute puts each part of all sixteen in order,
    // and the same one the bytes before their digits.
    [[ARRAY_SCALING_AVX512]] static bool convert_group(const char* batch, Runs runs, std::int32_t* values) {
        // Each 32-bit lane a start and its end: end - start by one multiply-add.
        __m512i digits = _mm512_madd_epi16(_mm512_loadu_si512(runs.bounds), constant32(0x0001FFFF));
        // Tokens of 16 to 64 digits lose their leading zeros here. Their
        // signs, no longer just before the digits left, are read from before
        // their starts.
        const unsigned long_tokens = _mm512_cmpgt_epu32_mask(digits, constant32(15));
        unsigned negative_long = 0;
        if (long_tokens != 0) {
            if (_mm512_cmpgt_epu32_mask(digits, constant32(64)) != 0) return false;
            for (unsigned tokens = long_tokens; tokens != 0; tokens &= tokens - 1) {
                const auto i = static_cast<unsigned>(std::countr_zero(tokens));
                const unsigned left = without_leading_zeros(batch + runs.end(i), runs.end(i) - runs.start(i));
                digits = _mm512_mask_mov_epi32(digits, static_cast<__mmask16>(1u << i),
                                               _mm512_set1_epi32(static_cast<int>(left)));
                negative_long |= unsigned{loops::is_negative(batch + runs.start(i))} << i;
            }
            if (_mm512_cmpgt_epu32_mask(digits, constant32(15)) != 0) return false;
        }
        // Two quarters at a time, each pair combined before the next is
        // made: on 32 bits, with 8 vector registers, four at once spill.
        const __m512i eights_weights = constant32(loops::ten_thousands_and_ones);
        const Quarter q0 = quarter(batch, runs, digits, 0), q1 = quarter(batch, runs, digits, 1);
        const __m512i first = _mm512_madd_epi16(_mm512_packus_epi32(q0.groups, q1.groups), eights_weights);
        const __m512i first_before = _mm512_mask_blend_epi32(0xCCCC, q0.before, q1.before);
        const Quarter q2 = quarter(batch, runs, digits, 2), q3 = quarter(batch, runs, digits, 3);
        const __m512i second = _mm512_madd_epi16(_mm512_packus_epi32(q2.groups, q3.groups), eights_weights);
        const __m512i second_before = _mm512_mask_blend_epi32(0xCCCC, q2.before, q3.before);
        const __m512i in_order =
            in_register(_mm512_setr_epi32(0, 4, 8, 12, 2, 6, 10, 14, 16, 20, 24, 28, 18, 22, 26, 30));
        const __m512i high = _mm512_permutex2var_epi32(first, in_order, second);
        const __m512i low = _mm512_permutex2var_epi32(first, _mm512_add_epi32(in_order, constant32(1)), second);
        const __m512i magnitude = _mm512_add_epi32(_mm512_mullo_epi32(high, constant32(100000000)), low);

        const __m512i before = _mm512_permutex2var_epi32(first_before, in_order, second_before);
        const __mmask16 negative =
            static_cast<__mmask16>(_mm512_cmpeq_epi32_mask(before, constant8('-')) | negative_long);
        _mm512_storeu_si512(values, _mm512_mask_sub_epi32(magnitude, negative, _mm512_setzero_si512(), magnitude));
        // In range: high at most 21 (so that the sum has not wrapped), and
        // the sum at most 2^31 - 1, or 2^31 when negative.
        const __m512i limit = _mm512_mask_add_epi32(constant32(0x7FFFFFFF), negative,
                                                    constant32(0x7FFFFFFF), constant32(1));
        const __mmask16 within = _mm512_cmple_epu32_mask(high, constant32(reading::most_high_in_range)) &
                                 _mm512_cmple_epu32_mask(magnitude, limit);
        return within == 0xFFFF;
    }
};

#define ARRAY_SCALING_SET_ENTRY ARRAY_SCALING_AVX512, gnu::flatten
#include "entry_points.inc"
#undef ARRAY_SCALING_SET_ENTRY

}  // namespace array_scaling::kernels::avx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
