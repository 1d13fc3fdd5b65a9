// A test fixture run once per kernel set, by name: a set this processor
// cannot run is reported as skipped, never passed silently.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../kernels/choice.hpp"

using namespace array_scaling;

namespace array_scaling::kernels {
// Test names and messages show the set's name.
inline void PrintTo(const KernelSet& set, std::ostream* out) { *out << set.name; }
}  // namespace array_scaling::kernels

class EveryKernelSet : public testing::TestWithParam<kernels::KernelSet> {
protected:
    void SetUp() override {
        if (!GetParam().runs_here()) GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " kernels";
    }
};

inline std::string kernel_set_name(const testing::TestParamInfo<kernels::KernelSet>& info) { return info.param.name; }

// SWEEP_STRIDE > 1 makes the loops over the 32-bit range check every
// stride-th value plus the ends of the range (for slow sanitizer and
// emulated builds).
inline std::uint64_t sweep_stride() {
    const char* stride_setting = std::getenv("SWEEP_STRIDE");
    return stride_setting ? std::max(1ull, std::strtoull(stride_setting, nullptr, 10)) : 1;
}

// How many blocks of block values the 32-bit range makes, every stride-th.
inline std::uint64_t blocks_of_the_range(std::uint64_t block, std::uint64_t stride) {
    return ((std::uint64_t{1} << 32) + block * stride - 1) / (block * stride);
}

// visit(bits) for the values a stride may pass over: every bit pattern a
// thousand each side of 0 and of 2^31 (the range's ends and where the sign
// turns), and two each side of every larger power of ten and of its
// negative (where a number's digit count changes, which a stride meets
// only by luck: one of 31 none of 10^4 to 10^9). 4048 values.
template <class Visit>
void near_the_edges(Visit visit) {
    for (const std::uint64_t middle : {std::uint64_t{0}, std::uint64_t{1} << 31})
        for (std::uint64_t offset = 0; offset < 2000; ++offset) visit((middle - 1000 + offset) & 0xFFFFFFFF);
    for (std::uint64_t power = 10000; power <= 1000000000; power *= 10)
        for (std::uint64_t value = power - 2; value < power + 2; ++value) {
            visit(value);
            visit((0 - value) & 0xFFFFFFFF);
        }
}

// Which values block b of a sweep holds, for its messages: block b from bit
// pattern b * block * stride, or past the range's blocks, near_the_edges.
inline std::string sweep_block(std::uint64_t b, std::uint64_t blocks, std::uint64_t block, std::uint64_t stride) {
    return b < blocks ? "the block from bit pattern " + std::to_string(b * block * stride)
                      : std::string("the values near the range's ends and its powers of ten");
}

// The whole-range sweeps' driver: check(b) for each b below count, on every
// processor at once, each thread with a check of its own from make_check()
// (and so buffers of its own). Returns the lowest b whose check failed, or
// count where none did.
template <class MakeCheck>
std::uint64_t lowest_failing_block(std::uint64_t count, MakeCheck make_check) {
    std::atomic<std::uint64_t> next{0}, lowest_failed{count};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < std::max(1u, std::thread::hardware_concurrency()); ++w)
        threads.emplace_back([&] {
            auto check = make_check();
            for (std::uint64_t b; (b = next++) < count;) {
                if (check(b)) continue;
                std::uint64_t seen = lowest_failed;
                while (b < seen && !lowest_failed.compare_exchange_weak(seen, b)) {
                }
            }
        });
    for (std::thread& thread : threads) thread.join();
    return lowest_failed;
}
