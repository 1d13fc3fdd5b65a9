#!/usr/bin/env python3
"""The kernel sets and the processor features they need, read from the one
table (kernels/sets.hpp) for the Python tests and for CMake: which sets
there are, widest first; what each needs as Linux names the flags; and the
emulated processors that test the choice, derived from the features' qemu
flags: for each set that qemu can give, one processor with just what it
needs (which must choose it), and one for each feature it adds to the next
narrower set, without that feature (which must choose a narrower one).

usage: kernel_sets.py --emulated   one processor a line, for CMake:
                                   NAME=QEMU_CPU=LINUX_FLAGS=EXPECTED_SET
"""
import os
import re
import sys
from collections import namedtuple

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kernels", "sets.hpp")

Feature = namedtuple("Feature", "member compiler_name linux_name qemu_flags")
Processor = namedtuple("Processor", "name cpu flags kernels tested_set")


def _read(path=TABLE):
    with open(path) as table:
        text = table.read()
    features = [Feature(*row) for row in
                re.findall(r'FEATURE\((\w+), "([^"]*)", "([^"]*)", "([^"]*)"\)', text)]
    needs = {name: [n for n in names.split(",") if n] for name, names in
             re.findall(r'^#define ARRAY_SCALING_NEEDS_(\w+) "([^"]*)"', text, re.M)}

    def listed(kind):
        row = re.search(r"^#define ARRAY_SCALING_%s_SETS\(SET\) (.*)$" % kind, text, re.M)
        return re.findall(r"SET\((\w+)\)", row.group(1))

    return features, needs, listed("X86"), listed("PORTABLE")


FEATURES, _NEEDS, X86_SETS, PORTABLE_SETS = _read()
SETS = X86_SETS + PORTABLE_SETS  # widest first
_BY_COMPILER_NAME = {feature.compiler_name: feature for feature in FEATURES}


def needs(name):
    """The features that the set needs."""
    return [_BY_COMPILER_NAME[compiler_name] for compiler_name in _NEEDS[name]]


def flags(name):
    """What the set needs, as Linux names the processor's flags."""
    return {feature.linux_name for feature in needs(name)}


def processor_flags():
    """This processor's flags as /proc/cpuinfo names them, or None where it
    does not say."""
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return None


def chosen_on(linux_flags):
    """The widest x86 set that a processor with these flags runs."""
    return next(name for name in X86_SETS if flags(name) <= set(linux_flags))


# Not taken away on an emulated processor: qemu 7.2 takes BMI2's bzhi for
# BMI1's, so without BMI1 beside AVX2 the C library's own string functions
# stop at their first call (ls does too), before the program can choose.
KEPT_IN_EMULATION = {"bmi1"}


def _cpu(features):
    return ",".join(["qemu64"] + [feature.qemu_flags for feature in features])


def emulated_processors():
    processors = []
    for index, name in enumerate(X86_SETS):
        features = needs(name)
        if any(not feature.qemu_flags for feature in features):
            continue  # no emulator here has it
        processors.append(Processor(name, _cpu(features), {f.linux_name for f in features}, name, name))
        narrower = flags(X86_SETS[index + 1]) if index + 1 < len(X86_SETS) else set()
        for missing in features:
            if missing.linux_name in narrower or missing.linux_name in KEPT_IN_EMULATION:
                continue
            rest = [feature for feature in features if feature != missing]
            rest_flags = {feature.linux_name for feature in rest}
            processors.append(Processor("%s_without_%s" % (name, missing.member), _cpu(rest), rest_flags,
                                        chosen_on(rest_flags), name))
    return processors


if __name__ == "__main__":
    if sys.argv[1:] != ["--emulated"]:
        sys.exit(__doc__)
    for processor in emulated_processors():
        print("=".join([processor.name, processor.cpu, " ".join(sorted(processor.flags)), processor.kernels]))
