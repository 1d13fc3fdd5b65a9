#!/usr/bin/env python3
"""The program reads and writes with the kernels of the set that the choice
names for this processor, and with no other set's: which set's code runs
changes no byte of the output, only its speed, so no black-box run can tell.
Under gdb, a dprintf on each x86 set's bulk reader and on the two writers
the dialogue uses (the echo, run together, and the results, times four),
over a dialogue of enough items that each one runs: the chosen set's must
each run, and no other set's.

usage: kernels_used.py PROGRAM GDB
"""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kernel_sets  # noqa: E402

ENTRY_POINTS = ["read_numbers", "format_together", "format_separated_times_four"]
SKIP = 77


def main():
    program, gdb = sys.argv[1:3]
    flags = kernel_sets.processor_flags()
    if flags is None:
        print("skip: no /proc/cpuinfo to tell what this processor has")
        return SKIP
    expected = kernel_sets.chosen_on(flags)

    rng = random.Random(2612)
    items = [rng.randrange(-2**31, 2**31) for _ in range(5000)]
    dialogue = ("%d\n" % len(items) + " ".join(map(str, items)) + "\n").encode()

    commands = ["set breakpoint pending off", "set confirm off"]
    for name in kernel_sets.X86_SETS:
        for entry in ENTRY_POINTS:
            commands.append('dprintf array_scaling::kernels::%s::%s,"called %s %s\\n"' % (name, entry, name, entry))
    with tempfile.TemporaryDirectory() as work:
        items_file = os.path.join(work, "items.txt")
        with open(items_file, "wb") as f:
            f.write(dialogue)
        commands.append("run < %s > /dev/null" % items_file)
        arguments = [gdb, "-batch", "-nx"]
        for command in commands:
            arguments += ["-ex", command]
        done = subprocess.run(arguments + [program], capture_output=True, text=True, timeout=300)
    report = done.stdout + done.stderr
    if "ptrace" in report and "not permitted" in report:
        print("skip: gdb may not trace a process here")
        return SKIP

    problems = []
    # Every set's entry points are in the program, so that a call of any
    # would show.
    for line in report.splitlines():
        if "not defined" in line or "No symbol" in line:
            problems.append("gdb: " + line)
    if "exited normally" not in report:
        problems.append("the program did not exit with status 0 under gdb")
    called = {tuple(line.split()[1:3]) for line in report.splitlines() if line.startswith("called ")}
    for entry in ENTRY_POINTS:
        if (expected, entry) not in called:
            problems.append("the chosen set's (%s) %s never ran" % (expected, entry))
    for name, entry in sorted(called):
        if name != expected:
            problems.append("the %s set's %s ran, where the choice is %s" % (name, entry, expected))
    for problem in problems:
        print("FAIL", problem)
    if problems:
        print(report[-3000:])
        return 1
    print("ok: the %s set's %s ran, and no other set's" % (expected, ", ".join(ENTRY_POINTS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
