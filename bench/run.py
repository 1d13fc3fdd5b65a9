#!/usr/bin/env python3
"""Times the program against an iostream and a scanf/printf baseline, side by
side and alternating, on N random full-range items read from a file with
standard output to /dev/null. Reports median wall time, the ratios, time per
item and peak RSS.

usage: bench/run.py [--sizes 1e5,1e6,1e7,1e8] [--runs 5] [--baseline-runs-at-1e8 3] [--wine]
  --wine  also time the Windows build under wine against the native build,
          and the start-up of both with an empty array (build it first with
          `cmake --preset windows-x86 && cmake --build --preset windows-x86`)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The release build: the program timed is the one that the tests ran and that
# users build, with the same flags.
BUILD = os.path.join(ROOT, "build")
PROGRAMS = ["array-scaling", "baseline-iostream", "baseline-stdio"]
WINDOWS_PROGRAM = "array-scaling.exe (wine)"


def build():
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "-j", str(os.cpu_count())], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


def helper(name):
    return os.path.join(BUILD, "bench", name)


def input_file(count):
    path = helper("items-%d.txt" % count)
    if not os.path.exists(path):
        with open(path + ".part", "wb") as out:
            subprocess.run([helper("generate"), str(count)], stdout=out, check=True)
        os.rename(path + ".part", path)
    return path


def command(program):
    if program == WINDOWS_PROGRAM:
        return ["wine", os.path.join(ROOT, "build-windows-x86", "array-scaling.exe")]
    if program == PROGRAMS[0]:
        return [os.path.join(BUILD, program)]
    return [helper(program)]


def timed_run(program, path):
    """Wall seconds and peak RSS in KiB of one run. /usr/bin/time measures the
    RSS: a child forked from this interpreter would count its pages too."""
    with open(path, "rb") as stdin, open(os.devnull, "wb") as devnull, tempfile.NamedTemporaryFile("r") as rss:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + command(program), stdin=stdin,
                                stdout=devnull).returncode
        wall = time.perf_counter() - start
        peak = int(rss.read().split()[-1])
    if status != 0:
        sys.exit("%s exited with status %d" % (program, status))
    return wall, peak


def same_output(path):
    outputs = set()
    for program in PROGRAMS:
        with open(path, "rb") as stdin:
            output = subprocess.run(command(program), stdin=stdin, capture_output=True, check=True).stdout
            if program == WINDOWS_PROGRAM:
                output = output.replace(b"\r\n", b"\n").rsplit(b"\n", 1)[0] + b"\n"  # text mode, PAUSE prompt
            outputs.add(output)
    return len(outputs) == 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1e5,1e6,1e7,1e8")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--baseline-runs-at-1e8", type=int, default=3)
    parser.add_argument("--wine", action="store_true")
    args = parser.parse_args()
    if args.wine:
        PROGRAMS.append(WINDOWS_PROGRAM)
        os.environ.setdefault("WINEDEBUG", "-all")
        os.environ.setdefault("WINEPREFIX", os.path.join(ROOT, "build-windows-x86", "wineprefix"))
        # One wine server for the whole run, as a Windows system is up before
        # a program starts; otherwise every run would pay for starting it.
        subprocess.run(["wineserver", "-p"], stderr=subprocess.DEVNULL)
        # The first program under a new server starts wine's services, which
        # would hold on to this script's pipes: let that be one without any.
        subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    try:
        measure(args)
    finally:
        if args.wine:
            subprocess.run(["wineserver", "-k"])


def measure(args):
    build()
    sizes = [int(float(size)) for size in args.sizes.split(",")]
    if not same_output(input_file(1000)):
        sys.exit("the programs do not write the same bytes")

    if args.wine:
        # What wine adds to every run, whatever the size: start-up and shutdown.
        empty = helper("items-empty.txt")
        with open(empty, "wb") as out:
            out.write(b"0\n")
        startup = {program: [] for program in (PROGRAMS[0], WINDOWS_PROGRAM)}
        for _ in range(args.runs):
            for program in startup:
                startup[program].append(timed_run(program, empty)[0])
        print("start-up with an empty array: %s %.3f s, %s %.3f s" % (
            PROGRAMS[0], statistics.median(startup[PROGRAMS[0]]), WINDOWS_PROGRAM,
            statistics.median(startup[WINDOWS_PROGRAM])))

    print("%-10s %-24s %10s %10s %8s %10s" % ("items", "program", "median s", "ns/item", "ratio", "peak RSS"))
    per_item = {}
    for count in sizes:
        path = input_file(count)
        runs = {program: [] for program in PROGRAMS}
        rss = {program: 0 for program in PROGRAMS}
        rounds = args.runs
        for round_ in range(rounds):
            for program in PROGRAMS:
                if program != PROGRAMS[0] and count >= 10**8 and round_ >= args.baseline_runs_at_1e8:
                    continue
                wall, peak = timed_run(program, path)
                runs[program].append(wall)
                rss[program] = max(rss[program], peak)
        mine = statistics.median(runs[PROGRAMS[0]])
        per_item[count] = mine / count
        for program in PROGRAMS:
            median = statistics.median(runs[program])
            ratio = "1" if program == PROGRAMS[0] else "%.2fx" % (median / mine)
            print("%-10d %-24s %10.3f %10.1f %8s %8.1f MiB" % (count, program, median, median / count * 1e9, ratio,
                                                              rss[program] / 1024))
        budget = (4 * count + 8 * 2**20) / 2**20
        print("%-10s peak RSS budget 4 B/item + 8 MiB = %.1f MiB: %s" % (
            "", budget, "met" if rss[PROGRAMS[0]] / 1024 <= budget else "MISSED"))
    for smaller in (10**6, 10**7):
        if smaller in per_item and 10**8 in per_item:
            print("time per item at 1e8 / at 1e%d: %.2f" % (len(str(smaller)) - 1, per_item[10**8] / per_item[smaller]))


if __name__ == "__main__":
    main()
