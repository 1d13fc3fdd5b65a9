#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../number_writer.hpp"

namespace {

// Every way of storing the last eight digits that this machine can run.
template <class... Ways>
struct WayList {};
#ifdef __SSE2__
using RunnableWays = WayList<PortableEight, Sse2Eight>;
#else
using RunnableWays = WayList<PortableEight>;
#endif

// Whether every way formats value as to_chars does.
template <class... Ways>
bool all_match(WayList<Ways...>, std::int32_t value, const char* expected, std::size_t expected_size) {
    char mine[max_decimal_length];
    auto matches = [&](char* end) {
        const auto size = static_cast<std::size_t>(end - mine);
        return size == expected_size && std::memcmp(mine, expected, size) == 0;
    };
    return (matches(format_decimal<Ways>(mine, value)) && ...);
}

// Every 32-bit value against std::to_chars, in every way. FORMAT_STRIDE > 1
// checks every stride-th value plus the ends of the range (for slow
// sanitizer and emulated builds).
TEST(FormatDecimal, MatchesToCharsOverTheWholeRange) {
    const char* stride_setting = std::getenv("FORMAT_STRIDE");
    const std::uint64_t stride = stride_setting ? std::max(1ull, std::strtoull(stride_setting, nullptr, 10)) : 1;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t span = (std::uint64_t{1} << 32) / workers + 1;
    std::atomic<std::uint64_t> mismatches{0}, first_mismatch{0};

    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            const std::uint64_t begin = w * span, end = std::min(begin + span, std::uint64_t{1} << 32);
            char theirs[max_decimal_length];
            auto check = [&](std::uint64_t bits) {
                const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
                const std::size_t their_size =
                    static_cast<std::size_t>(std::to_chars(theirs, theirs + sizeof theirs, value).ptr - theirs);
                if (!all_match(RunnableWays{}, value, theirs, their_size)) {
                    if (mismatches++ == 0) first_mismatch = bits;
                }
            };
            for (std::uint64_t bits = begin; bits < end; bits += stride) check(bits);
            for (std::uint64_t bits = begin; bits < std::min(begin + 1000, end); ++bits) check(bits);
            for (std::uint64_t bits = end - std::min<std::uint64_t>(1000, end - begin); bits < end; ++bits)
                check(bits);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0u) << "first at bit pattern " << first_mismatch.load();
}

TEST(OutputBuffer, SameBytesWhateverTheBufferSize) {
    std::string expected;
    for (std::int32_t value : {0, -1, 2147483647, -2147483647 - 1, 42, -100000})
        expected += std::to_string(value) + " ";
    expected += "\n";

    for (std::size_t buffer : {1, 11, 12, 13, 64}) {
        std::string written;
        OutputBuffer out{[&written](const char* data, std::size_t size) {
                             written.append(data, size);
                             return true;
                         },
                         buffer};
        for (std::int32_t value : {0, -1, 2147483647, -2147483647 - 1, 42, -100000}) {
            out.put(value);
            out.put(' ');
        }
        out.put("\n");
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(written, expected) << "buffer " << buffer;
    }
}

// The passes' way: whole runs of values, with and without a separator, over
// runs that do not fit the buffer.
TEST(OutputBuffer, PutAllSameBytesWhateverTheBufferSize) {
    std::vector<std::int32_t> values;
    for (std::int32_t i = 0; i < 50; ++i) values.push_back(i % 3 == 0 ? -2147483647 - 1 : i * 40000000 - 999);
    std::string together, separated;
    for (std::int32_t value : values) {
        together += std::to_string(value);
        separated += std::to_string(value) + " ";
    }

    for (std::size_t buffer : {1, 11, 12, 13, 24, 64, 1 << 16}) {
        std::string written;
        OutputBuffer out{[&written](const char* data, std::size_t size) {
                             written.append(data, size);
                             return true;
                         },
                         buffer};
        out.put_all(values.data(), values.size());
        out.put_all(values.data(), values.size(), ' ');
        out.put_all(values.data(), 0, ' ');
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(written, together + separated) << "buffer " << buffer;
    }
}

TEST(OutputBuffer, FirstWriteErrorSticks) {
    int calls = 0;
    OutputBuffer out{[&calls](const char*, std::size_t) {
                         ++calls;
                         errno = ENOSPC;
                         return false;
                     },
                     16};
    out.put("line\n");
    EXPECT_FALSE(out.flush());
    out.put("more\n");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    EXPECT_EQ(calls, 1);
}

}  // namespace
