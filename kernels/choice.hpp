// Which kernels this process uses: the widest instruction set the processor
// reports, chosen once before the dialogue starts.
#pragma once

#include <cstddef>
#include <string_view>

#include "../number_reader.hpp"
#include "../number_writer.hpp"

#ifdef __SSE2__
#include "avx2.hpp"
#include "avx512.hpp"
#include "sse2.hpp"
#include "sse41.hpp"
#endif

namespace kernels {

// Each processor feature that a wider set needs beyond SSE2, named once:
// FEATURE(member, the compiler's name for it, Linux's name in /proc/cpuinfo).
// Every one is asked of the compiler's own query, __builtin_cpu_supports,
// which for AVX2 and AVX-512 also asks whether the system saves their
// registers; a feature read from the processor's CPUID alone would let a
// set run where its registers are lost at every task switch.
#define ARRAY_SCALING_FEATURES(FEATURE)                 \
    FEATURE(ssse3, "ssse3", "ssse3")                    \
    FEATURE(sse41, "sse4.1", "sse4_1")                  \
    FEATURE(popcnt, "popcnt", "popcnt")                 \
    FEATURE(avx2, "avx2", "avx2")                       \
    FEATURE(bmi1, "bmi", "bmi1")                        \
    FEATURE(bmi2, "bmi2", "bmi2")                       \
    FEATURE(avx512f, "avx512f", "avx512f")              \
    FEATURE(avx512bw, "avx512bw", "avx512bw")           \
    FEATURE(avx512vl, "avx512vl", "avx512vl")           \
    FEATURE(avx512cd, "avx512cd", "avx512cd")           \
    FEATURE(avx512vbmi, "avx512vbmi", "avx512vbmi")     \
    FEATURE(avx512vbmi2, "avx512vbmi2", "avx512_vbmi2")

// What the processor reports of them.
struct Features {
#define ARRAY_SCALING_MEMBER(member, compiler_name, linux_name) bool member = false;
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
#define ARRAY_SCALING_NAMES(member, compiler_name, linux_name) {&Features::member, compiler_name, linux_name},
    ARRAY_SCALING_FEATURES(ARRAY_SCALING_NAMES)
#undef ARRAY_SCALING_NAMES
};

inline Features reported_features() {
    Features reported;
#ifdef __SSE2__
    __builtin_cpu_init();
    // The query takes only a name it knows, as a literal: a misspelt one
    // does not compile.
#define ARRAY_SCALING_ASK(member, compiler_name, linux_name) reported.member = __builtin_cpu_supports(compiler_name);
    ARRAY_SCALING_FEATURES(ARRAY_SCALING_ASK)
#undef ARRAY_SCALING_ASK
#endif
    return reported;
}

struct KernelSet {
    const char* name;
    bool (*runs_on)(const Features&);
    const FormatKernel& format;
    const ReadKernel& read;

    bool runs_here() const { return runs_on(reported_features()); }
};

inline bool always(const Features&) { return true; }

// Every instruction each set is compiled for: code compiled for SSE4.1 may
// use SSSE3 (pshufb), AVX2 code uses BMI1 and BMI2 too (tzcnt, blsr, shlx),
// and both wider sets count bits with POPCNT; AVX-512 code may use all of
// these.
inline bool has_sse41(const Features& f) { return f.ssse3 && f.sse41 && f.popcnt; }
inline bool has_avx2(const Features& f) { return has_sse41(f) && f.avx2 && f.bmi1 && f.bmi2; }
inline bool has_avx512(const Features& f) {
    return has_avx2(f) && f.avx512f && f.avx512bw && f.avx512vl && f.avx512cd && f.avx512vbmi && f.avx512vbmi2;
}

// Widest first; the last runs everywhere.
inline constexpr KernelSet all[] = {
#ifdef __SSE2__
    {"avx512", has_avx512, avx512::format_kernel, avx512::read_kernel},
    {"avx2", has_avx2, avx2::format_kernel, avx2::read_kernel},
    {"sse41", has_sse41, sse41::format_kernel, sse41::read_kernel},
    {"sse2", always, sse2::format_kernel, sse2::read_kernel},
#endif
    {"scalar", always, scalar::format_kernel, scalar::read_kernel},
};
inline constexpr std::size_t set_count = sizeof all / sizeof all[0];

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
inline constexpr const char* held = nullptr;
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

}  // namespace kernels
