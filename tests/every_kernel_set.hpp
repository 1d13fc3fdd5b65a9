// A test fixture run once per kernel set, by name: a set this processor
// cannot run is reported as skipped, never passed silently.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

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
