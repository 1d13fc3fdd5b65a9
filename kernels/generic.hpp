// The loops that every vector kernel set shares, written once. Each set
// instantiates them with its own steps, from a function compiled for its
// instruction set and marked gnu::flatten: the loop and the steps are then
// inlined into that function whole, and run with its instructions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../number_reader.hpp"
#include "../number_writer.hpp"

namespace generic {

// Formats width values per step with format_step(out, values, separator),
// the rest with the scalar kernel.
template <std::size_t width, bool separated, char* (*format_step)(char*, const std::int32_t*, char)>
inline char* format_run(char* out, const std::int32_t* values, std::size_t count, char separator) {
    std::size_t i = 0;
    for (; i + width <= count; i += width) out = format_step(out, values + i, separator);
    if constexpr (separated) return scalar::format_separated(out, values + i, count - i, separator);
    else return scalar::format_together(out, values + i, count - i);
}

// Converts the number that begins at start into value with scan; false when
// it is not of the common kind (value is then of no use). scan gives the
// length of the digit run at digits, 1 to 15 only where white space ends it,
// and its value as high * 10^8 + low. Without branches on the data, and in
// 32-bit arithmetic, which the 32-bit build does in one step.
template <unsigned (*scan)(const char* digits, std::uint32_t& high, std::uint32_t& low)>
inline bool convert(const char* start, std::int32_t& value) {
    const bool negative = *start == '-';
    const char* const digits = start + (negative | (*start == '+'));
    std::uint32_t high, low;
    const unsigned length = scan(digits, high, low);
    const std::uint32_t magnitude = high * 100000000u + low;
    value = reading::with_sign(magnitude, negative);
    const unsigned common = unsigned{length - 1 < 15} & unsigned{reading::within_limit(high, magnitude, negative)};
    return common != 0;
}

// A ReadKernel's read_numbers in two stages, so that no number waits for the
// one before it: the starts of the numbers found 64 bytes at a time from the
// white space before them (white_space: bit i set where byte i of the 64 is
// white space), then each converted from its start alone (convert: false
// when the number there is not of the common kind; it may look at 16 bytes
// past the sign). A number that is not of the common kind is noticed after
// its batch and ends the run there.
template <std::uint64_t (*white_space)(const char*), bool (*convert)(const char*, std::int32_t&)>
inline std::size_t read_numbers(const char*& at, const char* end, std::int32_t* values, std::size_t count) {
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

}  // namespace generic
