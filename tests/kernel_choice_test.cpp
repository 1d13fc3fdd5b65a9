#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kernels/choice.hpp"

namespace {

using kernels::Features;

std::string chosen_name(const Features& features, const char* held = nullptr) {
    const kernels::KernelSet* set = kernels::choose(features, held);
    return set != nullptr ? set->name : "none";
}

#ifdef __SSE2__
// Every feature a set needs, taken away one at a time, moves the choice down.
TEST(KernelChoice, WidestSetWhoseEveryInstructionTheProcessorHas) {
    const Features all{true, true, true, true, true};
    auto without = [all](bool Features::*feature) {
        Features fewer = all;
        fewer.*feature = false;
        return fewer;
    };
    struct Case {
        const char* reported;
        Features features;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"everything", all, "avx2"},
        {"no BMI2", without(&Features::bmi2), "sse41"},
        {"no BMI1", without(&Features::bmi1), "sse41"},
        {"no AVX2", without(&Features::avx2), "sse41"},
        {"no POPCNT", without(&Features::popcnt), "sse2"},
        {"no SSE4.1", without(&Features::sse41), "sse2"},
        {"SSE4.1 and POPCNT only", {true, true, false, false, false}, "sse41"},
        {"SSE4.1 alone", {true, false, false, false, false}, "sse2"},
        {"nothing beyond SSE2", {}, "sse2"},
    };
    for (const Case& c : cases) EXPECT_EQ(chosen_name(c.features), c.expected) << c.reported;
}

TEST(KernelChoice, HeldBuildRunsItsSetOrNone) {
    const Features all{true, true, true, true, true}, sse41_only{true, true, false, false, false};
    EXPECT_EQ(chosen_name(all, "sse41"), "sse41");
    EXPECT_EQ(chosen_name(all, "sse2"), "sse2");
    EXPECT_EQ(chosen_name(all, "scalar"), "scalar");
    EXPECT_EQ(chosen_name(sse41_only, "avx2"), "none");
    EXPECT_EQ(chosen_name(Features{}, "sse41"), "none");
    EXPECT_EQ(chosen_name(all, "avx512"), "none");
}
#endif

TEST(KernelChoice, ScalarWhereNothingElseRuns) {
    EXPECT_NE(chosen_name(Features{}), "none");
    EXPECT_EQ(chosen_name(Features{}, "scalar"), "scalar");
}

}  // namespace
