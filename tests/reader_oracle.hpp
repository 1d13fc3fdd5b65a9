// Compares NumberReader with `std::istringstream >> std::int32_t` ("C" locale)
// on one input: same items, same bytes consumed, same read failing first.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "../number_reader.hpp"

// Hands the input out at most `chunk` bytes per call, as a pipe might.
struct ChunkedSource {
    std::string_view input;
    std::size_t chunk;
    std::size_t at = 0;

    long operator()(char* buffer, std::size_t capacity) {
        std::size_t size = input.size() - at;
        if (size > chunk) size = chunk;
        if (size > capacity) size = capacity;
        std::memcpy(buffer, input.data() + at, size);
        at += size;
        return static_cast<long>(size);
    }
};

// Empty when both agree, else what differed first.
inline std::string compare_with_stream(std::string_view input, std::size_t chunk, std::size_t buffer_size,
                                       int max_reads = 1 << 20) {
    std::istringstream stream{std::string(input)};
    ChunkedSource source{input, chunk};
    NumberReader reader{std::ref(source), buffer_size};

    for (int read = 0; read < max_reads; ++read) {
        std::int32_t expected = -7;
        stream >> expected;
        const bool stream_ok = !stream.fail();
        const ReadResult got = reader.read();
        const std::string where = "read " + std::to_string(read) + ": ";

        if (stream_ok != static_cast<bool>(got))
            return where + (stream_ok ? "stream read " + std::to_string(expected) + ", reader failed: " +
                                            describe(got.status)
                                      : "stream failed, reader read " + std::to_string(got.value));
        if (!stream_ok) {
            // On overflow the stream stores the nearest limit; otherwise 0, or
            // nothing at all when it met the end before any number.
            const bool overflow = expected == INT32_MAX || expected == INT32_MIN;
            if (overflow != (got.status == ReadStatus::out_of_range))
                return where + "failure reason " + describe(got.status) + " but stream stored " +
                       std::to_string(expected);
            if (got.value != 0) return where + "failed read gave a value";
            const ReadResult again = reader.read();
            if (again || again.status != got.status) return where + "failure did not stick";
            return {};
        }
        if (got.value != expected)
            return where + "value " + std::to_string(got.value) + ", stream " + std::to_string(expected);
        // tellg() would set failbit at end of input; the position is then the end.
        const std::size_t position =
            stream.eof() ? input.size() : static_cast<std::size_t>(static_cast<std::streamoff>(stream.tellg()));
        if (reader.consumed() != position)
            return where + "consumed " + std::to_string(reader.consumed()) + ", stream " + std::to_string(position);
    }
    return {};
}
