// Which kernels this process uses: the widest instruction set the processor
// reports, chosen once before the dialogue starts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "kernel.hpp"
#include "sets.hpp"

namespace array_scaling::kernels {

// Every feature is asked of the compiler's own query, __builtin_cpu_supports,
// which for AVX2 and AVX-512 also asks whether the system saves their
// registers; a feature read from the processor's CPUID alone would let a
// set run where its registers are lost at every task switch.

// What the processor reports of the features that sets need.
struct Features {
#define ARRAY_SCALING_MEMBER(member, compiler_name, linux_name, qemu_flags) bool member = false;
    ARRAY_SCALING_FEATURES(ARRAY_SCALING_MEMBER)
#undef ARRAY_SCALING_MEMBER
};

// The table, for the tests.
struct FeatureNames {
    bool Features::*member;
    const char* compiler_name;
    const char* linux_name;
};
inline constexpr FeatureNames feature_names[] = {
#define ARRAY_SCALING_NAMES(member, compiler_name, linux_name, qemu_flags) {&Features::member, compiler_name, linux_name},
    ARRAY_SCALING_FEATURES(ARRAY_SCALING_NAMES)
#undef ARRAY_SCALING_NAMES
};

inline Features reported_features() {
    Features reported;
#ifdef __SSE2__
    __builtin_cpu_init();
    // The query takes only a name it knows, as a literal: a misspelt one
    // does not compile.
#define ARRAY_SCALING_ASK(member, compiler_name, linux_name, qemu_flags) reported.member = __builtin_cpu_supports(compiler_name);
    ARRAY_SCALING_FEATURES(ARRAY_SCALING_ASK)
#undef ARRAY_SCALING_ASK
#endif
    return reported;
}

// The feature of that compiler's name, or none.
constexpr const FeatureNames* feature_named(std::string_view compiler_name) {
    for (const FeatureNames& feature : feature_names)
        if (compiler_name == feature.compiler_name) return &feature;
    return nullptr;
}

struct KernelSet {
    const char* name;
    const char* needs;  // the compiler's names of its features, comma-separated
    const FormatKernel& format;
    const ReadKernel& read;

    // Whether a processor with these features has every one it needs.
    constexpr bool runs_on(const Features& features) const {
        for (std::string_view rest = needs; !rest.empty();) {
            const std::size_t comma = rest.find(',');
            const FeatureNames* feature = feature_named(rest.substr(0, comma));
            if (feature == nullptr || !(features.*feature->member)) return false;
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
        return true;
    }
    bool runs_here() const { return runs_on(reported_features()); }
};

inline constexpr KernelSet all[] = {
#define ARRAY_SCALING_SET(name) {#name, ARRAY_SCALING_NEEDS_##name, name::format_kernel, name::read_kernel},
#ifdef __SSE2__
    ARRAY_SCALING_X86_SETS(ARRAY_SCALING_SET)
#endif
    ARRAY_SCALING_PORTABLE_SETS(ARRAY_SCALING_SET)
#undef ARRAY_SCALING_SET
};
inline constexpr std::size_t set_count = sizeof all / sizeof all[0];

// The most values a set's step formats at once: the writers' tests run every
// length of run past two of them.
inline constexpr std::size_t widest_format_step = std::max({
#define ARRAY_SCALING_STEP(name) name::format_step_width,
#ifdef __SSE2__
    ARRAY_SCALING_X86_SETS(ARRAY_SCALING_STEP)
#endif
    ARRAY_SCALING_PORTABLE_SETS(ARRAY_SCALING_STEP)
#undef ARRAY_SCALING_STEP
});

// A set that needs a feature the table does not name could never run.
static_assert([] {
    Features every;
#define ARRAY_SCALING_EVERY(member, compiler_name, linux_name, qemu_flags) every.member = true;
    ARRAY_SCALING_FEATURES(ARRAY_SCALING_EVERY)
#undef ARRAY_SCALING_EVERY
    for (const KernelSet& set : all)
        if (!set.runs_on(every)) return false;
    return true;
}(), "a kernel set needs a feature that ARRAY_SCALING_FEATURES does not name");

// The set of that name, or none.
constexpr const KernelSet* named(std::string_view name) {
    for (const KernelSet& set : all)
        if (name == set.name) return &set;
    return nullptr;
}

// The widest set that a processor with these features runs; with held, the
// set of that name, or none where it cannot run or there is no such set.
inline const KernelSet* choose(const Features& features, const char* held = nullptr) {
    if (held != nullptr) {
        const KernelSet* set = named(held);
        return set != nullptr && set->runs_on(features) ? set : nullptr;
    }
    for (const KernelSet& set : all)
        if (set.runs_on(features)) return &set;
    return &all[set_count - 1];
}

// ARRAY_SCALING_KERNELS holds a build to one set (a build option, for
// testing what a processor without the wider sets gets): such a build runs
// that set or none, and holds no other set's code.
#ifdef ARRAY_SCALING_KERNELS
inline constexpr const char* held = ARRAY_SCALING_KERNELS;

static_assert(named(held) != nullptr, "ARRAY_SCALING_KERNELS names no kernel set built for this processor");
// A copy made at compile time: the table itself, and the other sets'
// kernels with it, are then not in the program.
inline constexpr KernelSet held_set = *named(held);
#else
inline constexpr const char* held = "";  // the build is not held
#endif

// None only in a held build on a processor that cannot run its set.
inline const KernelSet* chosen() {
#ifdef ARRAY_SCALING_KERNELS
    // As choose() takes a held set, on the copy.
    static const KernelSet* const once = held_set.runs_here() ? &held_set : nullptr;
#else
    static const KernelSet* const once = choose(reported_features());
#endif
    return once;
}

}  // namespace array_scaling::kernels
