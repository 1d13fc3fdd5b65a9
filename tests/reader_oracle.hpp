// Compares NumberReader with `std::istringstream >> std::int32_t` ("C" locale)
// on one input: same items, same bytes consumed, same read failing first.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../kernels/choice.hpp"
#include "../number_reader.hpp"

using namespace array_scaling;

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

// Empty when both agree, else what differed first. Checks read() one call at
// a time, then read_all() over the same input in one call.
inline std::string compare_with_stream(const ReadKernel& kernel, std::string_view input, std::size_t chunk,
                                std::size_t buffer_size, int max_reads = 1 << 20) {
    std::istringstream stream{std::string(input)};
    ChunkedSource source{input, chunk};
    using Reader = NumberReader<std::reference_wrapper<ChunkedSource>>;
    Reader reader{std::ref(source), kernel, buffer_size};
    std::vector<std::int32_t> values;
    ReadStatus failure = ReadStatus::ok;

    for (int read = 0; read < max_reads && failure == ReadStatus::ok; ++read) {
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
            failure = got.status;
            break;
        }
        if (got.value != expected)
            return where + "value " + std::to_string(got.value) + ", stream " + std::to_string(expected);
        // tellg() would set failbit at end of input; the position is then the end.
        const std::size_t position =
            stream.eof() ? input.size() : static_cast<std::size_t>(static_cast<std::streamoff>(stream.tellg()));
        if (reader.consumed() != position)
            return where + "consumed " + std::to_string(reader.consumed()) + ", stream " + std::to_string(position);
        values.push_back(got.value);
    }

    if (failure == ReadStatus::ok) return {};  // max_reads reached

    // More than succeeded: the failure and zeros after it, for as far as the
    // widest kernel's group, so that a number wrongly taken past it shows.
    constexpr std::size_t past_failure = 17;
    ChunkedSource all_source{input, chunk};
    Reader all_reader{std::ref(all_source), kernel, buffer_size};
    std::vector<std::int32_t> all(values.size() + past_failure, -7);
    const std::size_t succeeded = values.size();
    const std::size_t done = all_reader.read_all(all.data(), all.size());
    values.resize(all.size(), 0);
    if (done != succeeded)
        return "read_all: " + std::to_string(done) + " succeeded, stream " + std::to_string(succeeded);
    if (all != values) return "read_all: values differ";
    if (all_reader.failure() != failure) return std::string("read_all: failed with ") + describe(all_reader.failure());
    if (all_reader.consumed() != reader.consumed())
        return "read_all: consumed " + std::to_string(all_reader.consumed()) + ", read " + std::to_string(reader.consumed());
    return {};
}

// The same with one kernel set's reading kernel, named in what differed.
inline std::string compare_with_stream(const kernels::KernelSet& set, std::string_view input, std::size_t chunk,
                                       std::size_t buffer_size) {
    const std::string difference = compare_with_stream(set.read, input, chunk, buffer_size);
    return difference.empty() ? difference : std::string(set.name) + " kernels, " + difference;
}

// The same with every kernel set that this processor can run.
inline std::string compare_with_stream(std::string_view input, std::size_t chunk, std::size_t buffer_size) {
    for (const kernels::KernelSet& set : kernels::all) {
        if (!set.runs_here()) continue;
        std::string difference = compare_with_stream(set, input, chunk, buffer_size);
        if (!difference.empty()) return difference;
    }
    return {};
}
