// Which kernels this process uses: the widest instruction set the processor
// reports, chosen once before the dialogue starts.
#pragma once

#include <cstring>

#include "../number_reader.hpp"
#include "../number_writer.hpp"

#ifdef __SSE2__
#include "avx2.hpp"
#include "sse2.hpp"
#include "sse41.hpp"
#endif

namespace kernels {

struct KernelSet {
    const char* name;
    bool (*runs_here)();
    const FormatKernel& format;
    const ReadKernel& read;
};

inline bool always() { return true; }

#ifdef __SSE2__
inline bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}

inline bool has_sse41() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
}
#endif

// Widest first; the last runs everywhere.
inline constexpr KernelSet all[] = {
#ifdef __SSE2__
    {"avx2", has_avx2, avx2::format_kernel, avx2::read_kernel},
    {"sse41", has_sse41, sse41::format_kernel, sse41::read_kernel},
    {"sse2", always, sse2::format_kernel, sse2::read_kernel},
#endif
    {"scalar", always, scalar::format_kernel, scalar::read_kernel},
};

// ARRAY_SCALING_KERNELS names a set to use wherever it runs (a build option,
// for testing what a processor without the wider sets gets).
inline const KernelSet& choose() {
    for (const KernelSet& set : all) {
#ifdef ARRAY_SCALING_KERNELS
        if (std::strcmp(set.name, ARRAY_SCALING_KERNELS) != 0) continue;
#endif
        if (set.runs_here()) return set;
    }
    return all[sizeof all / sizeof all[0] - 1];
}

inline const KernelSet& chosen() {
    static const KernelSet& once = choose();
    return once;
}

}  // namespace kernels
