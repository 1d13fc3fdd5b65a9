// Byte-shuffle steps that several x86 sets share, each compiled for the
// least of the sets that use it (SSSE3's pshufb, SSE4.1's packs and
// extracts, AVX2 for the 32-byte one): inlined into a wider set's code, they
// run with its instructions.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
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
// with its separator if separated. With length_first the number's length is
// read from the table before the store, which the compiler must otherwise
// keep after it (the output may alias the table for all it knows): SSE4.1's
// 32-bit writers then took 0.87-0.89 of their time on short numbers, in the
// .exe and on i686 (1.007 natively); AVX2's 1.02-1.03x, so it keeps the
// store first.
template <bool separated, bool length_first = false>
[[ARRAY_SCALING_SHUFFLES]] inline char* place(char* out, __m128i number, std::uint32_t offset) {
    const unsigned char* control = &placements.control[0][0][0] + offset;
    const __m128i shown = _mm_shuffle_epi8(number, _mm_load_si128(reinterpret_cast<const __m128i*>(control)));
    unsigned length = 0;
    if constexpr (length_first) length = control[15];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shown);
    if constexpr (!length_first) length = control[15];
    return out + length + separated;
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

// A reading first stage for the sets with byte shuffles, written once for
// both widths: each byte's class set beside its predecessor's in vector
// registers, so that run bounds and wrong bytes come out as masks with no
// shifts or carries between blocks through general registers (of which a
// 32-bit build has too few); the bounds of all runs in one list, eight bits
// at a time from a table, with no branch on how many there are.
//
// The bounds (bit 7 set where a byte is a digit and its predecessor is not,
// or the other way round) and the wrong bytes (of no class, or not a digit
// after a sign) of the 16 or 32 bytes from bytes; previous holds the classes
// of the ones before, and is given these.
struct ChunkBits {
    std::uint32_t bounds, wrong;
};
[[gnu::target("ssse3,sse4.1")]] inline ChunkBits chunk_bits(const char* bytes, __m128i& previous) {
    const __m128i now = byte_classes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    const __m128i before = _mm_alignr_epi8(now, previous, 15);
    previous = now;
    // Shifted by one, each byte's sign bit (6) is its bit 7.
    const __m128i wrong =
        _mm_or_si128(_mm_cmpeq_epi8(now, _mm_setzero_si128()), _mm_andnot_si128(now, _mm_slli_epi16(before, 1)));
    return {static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_xor_si128(now, before))),
            static_cast<std::uint32_t>(_mm_movemask_epi8(wrong))};
}
[[gnu::target("avx2")]] inline ChunkBits chunk_bits(const char* bytes, __m256i& previous) {
    const __m256i now = byte_classes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)));
    // alignr shifts within 128-bit lanes: the lane below each comes first.
    const __m256i before = _mm256_alignr_epi8(now, _mm256_permute2x128_si256(previous, now, 0x21), 15);
    previous = now;
    const __m256i wrong = _mm256_or_si256(_mm256_cmpeq_epi8(now, _mm256_setzero_si256()),
                                          _mm256_andnot_si256(now, _mm256_slli_epi16(before, 1)));
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_xor_si256(now, before))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(wrong))};
}

// For byte k of a block, the positions in the block of each byte value's
// set bits, lowest first (each bit's plus 8 * k), so that the byte's place
// needs no addition of its own. With one table for all, the 32-bit readers
// took 1.02-1.08x the time, the 64-bit ones 1.01-1.03x (2 KiB of table
// against 8 KiB on 32 bits, 16 KiB on 64).
struct SetBits {
    alignas(64) std::uint8_t of[block / 8][256][8];
    constexpr SetBits() : of() {
        for (unsigned byte = 0; byte < block / 8; ++byte)
            for (unsigned value = 0; value < 256; ++value)
                for (unsigned bit = 0, listed = 0; bit < 8; ++bit)
                    if (value >> bit & 1) of[byte][value][listed++] = static_cast<std::uint8_t>(8 * byte + bit);
    }
};
inline constexpr SetBits set_bits{};

// Appends the positions of a block's bounds' set bits plus base, the
// block's offset in the batch in each 16-bit lane, to the runs, eight at a
// time from the tables, and moves base to the next block; up to 8 entries
// past them may be written.
[[gnu::target("ssse3,sse4.1")]] inline void list_bounds(Bits bounds, __m128i& base, InterleavedRuns runs,
                                                        std::size_t& listed) {
#pragma GCC unroll 8
    for (std::size_t byte = 0; byte < block / 8; ++byte) {
        const auto value = static_cast<unsigned>(bounds >> (8 * byte)) & 0xFF;
        const __m128i positions =
            _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(set_bits.of[byte][value])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(runs.bounds + listed), _mm_add_epi16(positions, base));
        listed += static_cast<std::size_t>(std::popcount(value));
    }
    base = _mm_add_epi16(base, _mm_set1_epi16(static_cast<short>(block)));
}

// The list_batch of the reading steps' contract (kernel.hpp), Chunk bytes
// classified at a time; compiled in the calling set's target by its flatten.
template <class Chunk>
inline bool list_batch(const char*& next, const char* end, std::size_t batch_bytes, InterleavedRuns runs,
                       std::size_t& ended) {
    // The byte before the batch has no class: it bounds no run.
    Chunk previous{};
    __m128i base = _mm_setzero_si128();
    std::size_t listed = 0;
    bool stopped = false;
    const std::size_t blocks = std::min(batch_bytes, static_cast<std::size_t>(end - next)) / block;
    for (std::size_t b = 0; b < blocks; ++b, next += block) {
        Bits bounds = 0, wrong = 0;
#pragma GCC unroll 4
        for (std::size_t chunk = 0; chunk < block / sizeof(Chunk); ++chunk) {
            const ChunkBits found = chunk_bits(next + sizeof(Chunk) * chunk, previous);
            bounds |= Bits{found.bounds} << (sizeof(Chunk) * chunk);
            wrong |= Bits{found.wrong} << (sizeof(Chunk) * chunk);
        }
        if (wrong != 0) {
            list_bounds(bounds & ((Bits{1} << std::countr_zero(wrong)) - 1), base, runs, listed);
            next += block;
            stopped = true;
            break;
        }
        list_bounds(bounds, base, runs, listed);
    }
    ended = listed / 2;
    return stopped;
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

// How many of the 16 to 64 digits that end at end are left without their
// leading zeros, keeping the last digit (of a token of zeros, one zero):
// four 16-byte loads, each inside the digits (those past their end moved
// back to it, overlapping), so no byte outside them is read, and no branch
// on how many zeros there are, which a loop over them mispredicts on random
// counts.
[[ARRAY_SCALING_SHUFFLES]] inline unsigned without_leading_zeros(const char* end, unsigned digits) {
    const char* const first = end - digits;
    // Bit i set where digit at + i is not '0'.
    auto not_zeros_at = [first](unsigned at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('0')))) ^ 0xFFFF;
    };
    if constexpr (sizeof(void*) >= 8) {
        // One mask of the whole token, the last digit's bit set.
        std::uint64_t not_zeros = std::uint64_t{1} << (digits - 1);
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) {
            const unsigned at = std::min(16 * k, digits - 16);
            not_zeros |= std::uint64_t{not_zeros_at(at)} << at;
        }
        return digits - static_cast<unsigned>(std::countr_zero(not_zeros));
    } else {
        // Where a 64-bit mask takes two registers and shifts across them,
        // the loads go from the last to the first, each with a digit other
        // than '0' placing the first one kept (on i686 padded numbers took
        // 0.7 of the time with AVX2 and SSE4.1; on 64 bits this way, 1.25x).
        unsigned kept_from = digits - 1;
#pragma GCC unroll 4
        for (unsigned k = 4; k-- > 0;) {
            const unsigned at = std::min(16 * k, digits - 16);
            if (const unsigned not_zeros = not_zeros_at(at); not_zeros != 0)
                kept_from = at + static_cast<unsigned>(std::countr_zero(not_zeros));
        }
        return digits - kept_from;
    }
}

}  // namespace kernels::shuffles

#undef ARRAY_SCALING_SHUFFLES

}  // namespace array_scaling
