// The kernel choice over a table of reported processor features, and held
// builds; the features reported against /proc/cpuinfo (or, on an emulated
// processor, what it was given); every feature read from a flag of its own;
// a feature the table does not name, never there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../kernels/choice.hpp"

using namespace array_scaling;

namespace {

using kernels::Features;

#ifdef __SSE2__
// A processor with just these features; every one in the table.
Features with(std::initializer_list<bool Features::*> members) {
    Features features;
    for (bool Features::*member : members) features.*member = true;
    return features;
}
Features everything() {
    Features features;
    for (const kernels::FeatureNames& feature : kernels::feature_names) features.*feature.member = true;
    return features;
}
const Features sse41_only = with({&Features::ssse3, &Features::sse41, &Features::popcnt});
const Features avx2_only = with({&Features::ssse3, &Features::sse41, &Features::popcnt, &Features::avx2,
                                 &Features::bmi1, &Features::bmi2});
#endif

std::string chosen_name(const Features& features, const char* held = nullptr) {
    const kernels::KernelSet* set = kernels::choose(features, held);
    return set != nullptr ? set->name : "none";
}

#ifdef __SSE2__
// Every feature a set needs, taken away one at a time, moves the choice down.
TEST(KernelChoice, WidestSetWhoseEveryInstructionTheProcessorHas) {
    const Features all = everything();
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
        {"everything", all, "avx512"},
        {"no AVX-512 F", without(&Features::avx512f), "avx2"},
        {"no AVX-512 BW", without(&Features::avx512bw), "avx2"},
        {"no AVX-512 VL", without(&Features::avx512vl), "avx2"},
        {"no AVX-512 CD", without(&Features::avx512cd), "avx2"},
        {"no AVX-512 VBMI", without(&Features::avx512vbmi), "avx2"},
        {"no AVX-512 VBMI2", without(&Features::avx512vbmi2), "avx2"},
        {"AVX-512 without BMI2", without(&Features::bmi2), "sse41"},
        {"AVX2, BMI1, BMI2 and below", avx2_only, "avx2"},
        {"AVX-512 without BMI1", without(&Features::bmi1), "sse41"},
        {"AVX-512 without AVX2", without(&Features::avx2), "sse41"},
        {"no POPCNT", without(&Features::popcnt), "sse2"},
        {"no SSE4.1", without(&Features::sse41), "sse2"},
        {"no SSSE3", without(&Features::ssse3), "sse2"},
        {"SSSE3, SSE4.1 and POPCNT only", sse41_only, "sse41"},
        {"SSE4.1 and POPCNT only", with({&Features::sse41, &Features::popcnt}), "sse2"},
        {"SSSE3 and SSE4.1 only", with({&Features::ssse3, &Features::sse41}), "sse2"},
        {"nothing beyond SSE2", {}, "sse2"},
    };
    for (const Case& c : cases) EXPECT_EQ(chosen_name(c.features), c.expected) << c.reported;
}

// A set that needs a feature the table does not name (a name misspelt in
// sets.hpp, or one the query cannot ask) runs on no processor: the build's
// own check, that every set runs on a processor with every feature, then
// fails, rather than a processor without the feature being given the set.
TEST(KernelChoice, FeatureNotInTheTableIsNeverThere) {
    const kernels::KernelSet unnamed{"unnamed", "avx2,avx1024", kernels::scalar::format_kernel,
                                     kernels::scalar::read_kernel};
    EXPECT_FALSE(unnamed.runs_on(everything()));
}

TEST(KernelChoice, HeldBuildRunsItsSetOrNone) {
    EXPECT_EQ(chosen_name(everything(), "avx512"), "avx512");
    EXPECT_EQ(chosen_name(everything(), "avx2"), "avx2");
    EXPECT_EQ(chosen_name(avx2_only, "sse41"), "sse41");
    EXPECT_EQ(chosen_name(avx2_only, "sse2"), "sse2");
    EXPECT_EQ(chosen_name(avx2_only, "scalar"), "scalar");
    EXPECT_EQ(chosen_name(avx2_only, "avx512"), "none");
    EXPECT_EQ(chosen_name(sse41_only, "avx2"), "none");
    EXPECT_EQ(chosen_name(Features{}, "sse41"), "none");
    EXPECT_EQ(chosen_name(everything(), "avx1024"), "none");
}

// What the processor is known to have against what the choice is told:
// from /proc/cpuinfo natively, or, on an emulated processor (whose
// /proc/cpuinfo is the host's), from EXPECTED_FEATURES and EXPECTED_KERNELS
// as the test that starts it names them. A flag read for another, or one not
// asked for, shows here though the emulator may run its instructions anyway.
TEST(KernelChoice, ReportsWhatTheProcessorHas) {
    std::string known;
    const char* expected_kernels = std::getenv("EXPECTED_KERNELS");
    if (const char* expected = std::getenv("EXPECTED_FEATURES")) {
        known = expected;
    } else {
        std::ifstream cpuinfo("/proc/cpuinfo");
        std::string line;
        while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
        }
        if (line.empty()) {
            GTEST_SKIP() << "no /proc/cpuinfo to tell what this processor has";
        }
        known = line.substr(line.find(':') + 1);
    }
    std::istringstream words(known);
    std::set<std::string> has{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    const Features reported = kernels::reported_features();
    for (const kernels::FeatureNames& feature : kernels::feature_names)
        EXPECT_EQ(reported.*feature.member, has.count(feature.linux_name) == 1) << feature.linux_name;
    if (expected_kernels != nullptr) {
        EXPECT_STREQ(kernels::choose(reported)->name, expected_kernels);
    }
}
#endif

// Each feature is read from a flag of its own and checked against a name of
// its own: a feature read from another's flag (copied from the line above)
// cannot be seen on a processor that has both.
TEST(KernelChoice, EveryFeatureHasFlagsOfItsOwn) {
    std::set<std::string> compiler_names, linux_names;
    std::vector<bool Features::*> members;
    for (const kernels::FeatureNames& feature : kernels::feature_names) {
        EXPECT_TRUE(compiler_names.insert(feature.compiler_name).second) << feature.compiler_name << " read twice";
        EXPECT_TRUE(linux_names.insert(feature.linux_name).second) << feature.linux_name << " checked twice";
        EXPECT_EQ(std::count(members.begin(), members.end(), feature.member), 0) << feature.linux_name << " stored twice";
        members.push_back(feature.member);
    }
}

TEST(KernelChoice, ScalarWhereNothingElseRuns) {
    EXPECT_NE(chosen_name(Features{}), "none");
    EXPECT_EQ(chosen_name(Features{}, "scalar"), "scalar");
}

}  // namespace
