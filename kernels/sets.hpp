// The kernel sets and the processor features they need, written once. The
// choice, the build and the tests all take them from here: CMake and the
// Python tests read the rows below, so each row stays on one line of its own.
// Adding a set: its own file, its row of needs, its name in the list and its
// include.
#pragma once

// Each processor feature that a set needs beyond SSE2, by its member in
// Features, the compiler's name for it (the one query asks by it), Linux's
// name in /proc/cpuinfo, and qemu's -cpu flags that give it ("" where no
// emulator here has it):
#define ARRAY_SCALING_FEATURES(FEATURE) \
    FEATURE(ssse3, "ssse3", "ssse3", "+ssse3") \
    FEATURE(sse41, "sse4.1", "sse4_1", "+sse4.1") \
    FEATURE(popcnt, "popcnt", "popcnt", "+popcnt") \
    FEATURE(avx2, "avx2", "avx2", "+sse4.2,+avx,+avx2,+xsave") \
    FEATURE(bmi1, "bmi", "bmi1", "+bmi1") \
    FEATURE(bmi2, "bmi2", "bmi2", "+bmi2") \
    FEATURE(avx512f, "avx512f", "avx512f", "") \
    FEATURE(avx512bw, "avx512bw", "avx512bw", "") \
    FEATURE(avx512vl, "avx512vl", "avx512vl", "") \
    FEATURE(avx512cd, "avx512cd", "avx512cd", "") \
    FEATURE(avx512vbmi, "avx512vbmi", "avx512vbmi", "") \
    FEATURE(avx512vbmi2, "avx512vbmi2", "avx512_vbmi2", "")

// Every feature each set needs, by the compiler's names: its code is
// compiled for exactly these (code compiled for SSE4.1 uses SSSE3's pshufb,
// AVX2 code BMI's tzcnt and shifts, both wider sets POPCNT), and runs
// only where the processor reports every one.
#define ARRAY_SCALING_NEEDS_avx512 "ssse3,sse4.1,popcnt,avx2,bmi,bmi2,avx512f,avx512bw,avx512vl,avx512cd,avx512vbmi,avx512vbmi2"
#define ARRAY_SCALING_NEEDS_avx2 "ssse3,sse4.1,popcnt,avx2,bmi,bmi2"
#define ARRAY_SCALING_NEEDS_sse41 "ssse3,sse4.1,popcnt"
#define ARRAY_SCALING_NEEDS_sse2 ""
#define ARRAY_SCALING_NEEDS_scalar ""

// The sets, widest first: the choice takes the first that the processor
// runs. The x86 sets are built for x86 alone; the last runs everywhere.
#define ARRAY_SCALING_X86_SETS(SET) SET(avx512) SET(avx2) SET(sse41) SET(sse2)
#define ARRAY_SCALING_PORTABLE_SETS(SET) SET(scalar)

#ifdef __SSE2__
#include "avx512.hpp"
#include "avx2.hpp"
#include "sse41.hpp"
#include "sse2.hpp"
#endif
#include "scalar.hpp"
