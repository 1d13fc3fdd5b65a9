#!/usr/bin/env python3
"""Builds the program held to each kernel set through the build option, as a
user configures it, and checks that each holds its set and no other: only
that set's kernels are in the executable, and where an emulated processor
can lack the set, the build runs on one that has just what the set needs and
refuses to start, with its one line, on one without. A name that is no set
stops the configuration, naming the sets.

The builds use clang with warnings as errors: the other legs build the
hardened program with g++, so this also shows that clang builds it cleanly.

The sets, and the emulated processors with and without what each needs,
come from the one table (kernel_sets.py reads it).

usage: held_builds.py SOURCE_DIR WORK_DIR QEMU_X86_64
"""
import os
import re
import shutil
import subprocess
import sys

import kernel_sets

SETS = kernel_sets.SETS
WORKED_INPUT = b"3\n1 -2 3\n"
WORKED_OUTPUT = b"enter lenght of your array\nenter items of your array\n\n1-23\n\n4 -8 12 \n"


def configure(source, build, kernels):
    return subprocess.run(["cmake", "-S", source, "-B", build, "-DCMAKE_CXX_COMPILER=clang++",
                           "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",
                           "-DARRAY_SCALING_KERNELS=" + kernels], capture_output=True, text=True)


def kernel_sets_in(program):
    """The sets whose kernels the executable holds, from its symbols: each
    set's formatting kernel, which points at its code."""
    symbols = subprocess.run(["nm", "-C", program], capture_output=True, text=True, check=True).stdout
    return {name for name in SETS if re.search(r"\bkernels::%s::format_kernel$" % name, symbols, re.M)}


def run(command):
    return subprocess.run(command, input=WORKED_INPUT, capture_output=True, timeout=120)


def check_set(source, build, qemu, processors, name):
    problems = []
    configured = configure(source, build, name)
    if configured.returncode != 0:
        return ["configuring: %s" % configured.stderr.strip()[-500:]]
    built = subprocess.run(["cmake", "--build", build, "--target", "array-scaling"], capture_output=True, text=True)
    if built.returncode != 0:
        return ["building: %s" % (built.stdout + built.stderr).strip()[-1500:]]
    program = os.path.join(build, "array-scaling")
    held = kernel_sets_in(program)
    if held != {name}:
        problems.append("holds the kernels of %s" % (", ".join(sorted(held)) or "no set"))
    refusal = b"array-scaling: built for the %s kernels only, which this processor cannot run\n" % name.encode()

    def expect(where, command, runs):
        done = run(command)
        expected = (0, WORKED_OUTPUT, b"") if runs else (1, b"", refusal)
        if (done.returncode, done.stdout, done.stderr) != expected:
            problems.append("on %s: status %d, stdout %r, stderr %r, expected %s" % (
                where, done.returncode, done.stdout, done.stderr, "the worked example" if runs else "the refusal"))

    # A set that qemu cannot emulate is run here, and refused where this
    # processor lacks it.
    expect("this processor", [program], kernel_sets.flags(name) <= (kernel_sets.processor_flags() or set()))
    with_it, without_it = processors.get(name, ([], []))
    for cpu in with_it:
        expect(cpu, [qemu, "-cpu", cpu, program], True)
    for cpu in without_it:
        expect(cpu, [qemu, "-cpu", cpu, program], False)
    return problems


def main():
    source, work, qemu = sys.argv[1:4]
    # Each set that qemu can give: a processor with just what it needs, and
    # those without each feature it adds.
    processors = {}
    for processor in kernel_sets.emulated_processors():
        with_it, without_it = processors.setdefault(processor.tested_set, ([], []))
        (with_it if processor.kernels == processor.tested_set else without_it).append(processor.cpu)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failed = 0
    wrong = configure(source, os.path.join(work, "misnamed"), "AVX2")
    if wrong.returncode == 0 or "one of " + ", ".join(SETS) not in " ".join(wrong.stderr.split()):
        failed += 1
        print("FAIL a set's name misspelt (AVX2): status %d, %r" % (wrong.returncode, wrong.stderr[-500:]))
    else:
        print("ok   a set's name misspelt stops the configuration")
    build = os.path.join(work, "held")
    for name in SETS:
        problems = check_set(source, build, qemu, processors, name)
        if problems:
            failed += 1
            print("FAIL held to %s\n    %s" % (name, "\n    ".join(problems)))
        else:
            print("ok   held to %s" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
