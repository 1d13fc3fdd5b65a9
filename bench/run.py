#!/usr/bin/env python3
"""Times the program against an iostream and a scanf/printf baseline (and any
other program that speaks the same dialogue), side by side and alternating, on
N random items read from a file. Reports median wall time, the ratios, time
per item and peak RSS, under a heading that names the processor, the commit,
the compiler and the command; --save keeps the whole report as a dated file
in bench/results/. `bench/run.py --help` lists the options.
"""
import ctypes
import argparse
import os
import re
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))
import kernel_sets  # noqa: E402 (the table of kernel sets, read where the tests read it)
# The release build: the program timed is the one that the tests ran and that
# users build, with the same flags.
BUILD = os.path.join(ROOT, "build-release")
PROGRAM = "array-scaling"
BASELINES = ["baseline-iostream", "baseline-stdio"]
WINDOWS_PROGRAM = "array-scaling.exe (wine)"
WINDOWS64_PROGRAM = "array-scaling.exe x64 (wine)"
# Each Windows build timed, by the option that asks for it: its name, preset and folder.
WINDOWS_BUILDS = {"wine": (WINDOWS_PROGRAM, "windows-x86", "build-windows-x86"),
                  "wine64": (WINDOWS64_PROGRAM, "windows-x64", "build-windows-x64")}
# What Windows gives an ordinary account: no large pages. The like-for-like
# native program for the Windows builds runs with huge pages refused.
REFUSED_PROGRAM = PROGRAM + " (huge pages refused)"
# The program's output bytes alone through its own output path (bench/sink_floor.cpp).
SINK_FLOOR = "sink floor (the output's bytes alone)"


def shape_descriptions():
    """Each input shape's name and what it is, as bench/shapes.hpp's head
    says, where the shapes are made."""
    with open(os.path.join(HERE, "shapes.hpp")) as header:
        text = header.read()
    shapes = []
    for line in text.splitlines():
        named = re.match(r"//   (\w+)\s+(.*)", line)
        if named:
            shapes.append([named.group(1), named.group(2)])
        elif shapes and re.match(r"//\s{5,}\S", line):
            shapes[-1][1] += " " + line[2:].strip()
        elif shapes:
            break
    names = re.findall(r'"(\w+)"', re.search(r"names\[\] = \{([^}]*)\}", text).group(1))
    if names != [name for name, _ in shapes]:
        sys.exit("bench/shapes.hpp: its head describes the shapes %s, Shape::names lists %s" % (
            [name for name, _ in shapes], names))
    return shapes


def processor_name():
    """The processor as /proc/cpuinfo names it, with its family and model."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields[key.strip()] = value.strip()
    except OSError:
        pass
    flags = fields.get("flags", "").split()
    # The widest kernel set it runs, as the one table says.
    widest = "%s kernels" % kernel_sets.chosen_on(flags) if "sse2" in flags else ""
    details = ", ".join(part for part in ("family %s model %s" % (fields["cpu family"], fields["model"])
                                           if "cpu family" in fields else "", widest) if part)
    return "%s (%s)" % (fields.get("model name", "unknown processor"), details) if details else \
        fields.get("model name", "unknown processor")


def heading():
    """What every figure below was measured with."""
    def output(command):
        done = subprocess.run(command, cwd=ROOT, capture_output=True, text=True)
        return done.stdout.strip() if done.returncode == 0 else ""
    commit = output(["git", "rev-parse", "--short=12", "HEAD"]) or "unknown"
    if output(["git", "status", "--porcelain", "--untracked-files=no"]):
        commit += "-modified"
    compiler = "unknown"
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    path = line.split("=", 1)[1].strip()
                    compiler = (output([path, "--version"]).splitlines() or [path])[0]
    except OSError:
        pass
    return ["processor: %s" % processor_name(), "commit:    %s" % commit, "compiler:  %s" % compiler,
            "command:   %s" % shlex.join(["bench/run.py"] + sys.argv[1:])]


class Report:
    """Standard output, and with --save a copy of it for the results file."""
    def __init__(self, stream):
        self.stream, self.lines = stream, []

    def write(self, text):
        self.lines.append(text)
        return self.stream.write(text)

    def flush(self):
        self.stream.flush()

    def save(self):
        folder = os.path.join(HERE, "results")
        os.makedirs(folder, exist_ok=True)
        slug = "-".join("".join(c if c.isalnum() else " " for c in processor_name().split(" (")[0].lower()).split())
        stem = os.path.join(folder, "%s-%s" % (time.strftime("%Y-%m-%d"), slug))
        path, number = stem + ".md", 1
        while os.path.exists(path):
            number += 1
            path = "%s-%d.md" % (stem, number)
        with open(path, "w") as out:
            out.write("# %s\n\n```\n%s```\n" % (time.strftime("%Y-%m-%d"), "".join(self.lines)))
        self.stream.write("report saved to %s\n" % os.path.relpath(path, ROOT))


def build(windows_builds):
    """The release build, and the Windows ones asked for (with the benchmark's
    helpers), in parallel as CMAKE_BUILD_PARALLEL_LEVEL says, else on every
    processor."""
    environment = dict(os.environ)
    environment.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count()))
    for preset in ["release"] + [WINDOWS_BUILDS[option][1] for option in windows_builds]:
        subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", preset], cwd=ROOT, check=True, stdout=subprocess.DEVNULL,
                       env=environment)


def helper(name):
    return os.path.join(BUILD, "bench", name)


def input_file(count, shape):
    path = helper("items-%s-%d.txt" % (shape, count))
    if not os.path.exists(path):
        with open(path + ".part", "wb") as out:
            subprocess.run([helper("generate"), str(count), shape], stdout=out, check=True)
        os.rename(path + ".part", path)
    return path


class Programs:
    def __init__(self, compared, baselines, windows_builds, floor=False):
        self.commands = {PROGRAM: [os.path.join(BUILD, PROGRAM)]}
        self.windows = [WINDOWS_BUILDS[option][0] for option in windows_builds]
        if baselines:
            self.commands.update({name: [helper(name)] for name in BASELINES})
        for option in windows_builds:
            name, _, folder = WINDOWS_BUILDS[option]
            self.commands[name] = ["wine", os.path.join(ROOT, folder, "array-scaling.exe")]
        if windows_builds:
            self.commands[REFUSED_PROGRAM] = [os.path.join(BUILD, PROGRAM)]
        for command in compared:
            self.commands[command] = shlex.split(command)
        if floor:
            self.commands[SINK_FLOOR] = [helper("sink-floor")]
        self.output_sizes = {}

    def command(self, name, path):
        """The command line of name for the input at path: the sink floor's
        asks for as many bytes as the program writes for that input."""
        if name != SINK_FLOOR:
            return self.commands[name]
        if path not in self.output_sizes:
            with open(path, "rb") as stdin, tempfile.TemporaryFile(dir=os.path.dirname(path)) as output:
                subprocess.run(self.commands[PROGRAM], stdin=stdin, stdout=output, check=True)
                self.output_sizes[path] = os.fstat(output.fileno()).st_size
        return self.commands[name] + [str(self.output_sizes[path])]

    def names(self):
        return list(self.commands)


def refuse_huge_pages():
    """In the child before it starts: no transparent huge pages for it, nor
    for what it starts (the setting is inherited)."""
    pr_set_thp_disable = 41
    if ctypes.CDLL(None, use_errno=True).prctl(pr_set_thp_disable, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_THP_DISABLE)")


def timed_run(command, path, sink, huge_pages=True):
    """Wall seconds and peak RSS in KiB of one run. /usr/bin/time measures the
    RSS: a child forked from this interpreter would count its pages too."""
    before_start = None if huge_pages else refuse_huge_pages
    with open(path, "rb") as stdin, tempfile.NamedTemporaryFile("r") as rss, \
            tempfile.TemporaryFile(dir=os.path.dirname(path)) as file_sink, open(os.devnull, "wb") as devnull:
        timed = ["/usr/bin/time", "-f", "%M", "-o", rss.name] + command
        start = time.perf_counter()
        if sink == "pipe":
            reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=devnull)
            status = subprocess.run(timed, stdin=stdin, stdout=reader.stdin, preexec_fn=before_start).returncode
            reader.stdin.close()
            reader.wait()
        else:
            status = subprocess.run(timed, stdin=stdin, stdout=file_sink if sink == "file" else devnull,
                                    preexec_fn=before_start).returncode
        wall = time.perf_counter() - start
        peak = int(rss.read().split()[-1])
    if status != 0:
        sys.exit("%s exited with status %d" % (shlex.join(command), status))
    return wall, peak


def same_output(programs, path):
    outputs = {}
    for name, command in programs.commands.items():
        if name == SINK_FLOOR:
            continue
        with open(path, "rb") as stdin:
            output = subprocess.run(command, stdin=stdin, capture_output=True,
                                    preexec_fn=refuse_huge_pages if name == REFUSED_PROGRAM else None).stdout
            if name in programs.windows:
                output = output.replace(b"\r\n", b"\n").rsplit(b"\n", 1)[0] + b"\n"  # line ends, PAUSE prompt
            outputs[name] = output
    differing = [name for name in outputs if outputs[name] != outputs[PROGRAM]]
    if differing:
        sys.exit("these do not write the program's bytes on %s: %s" % (path, ", ".join(differing)))


def measure(args, programs):
    sizes = [int(float(size)) for size in args.sizes.split(",")]
    shapes = args.shapes.split(",")
    sinks = args.sinks.split(",")
    for shape in shapes:
        same_output(programs, input_file(1000, shape))

    startup = {}
    if programs.windows:
        # What wine adds to every run, whatever the size: start-up and shutdown.
        empty = helper("items-empty.txt")
        with open(empty, "wb") as out:
            out.write(b"0\n")
        runs = {name: [] for name in [PROGRAM] + programs.windows}
        for _ in range(args.runs):
            for name in runs:
                runs[name].append(timed_run(programs.commands[name], empty, "null")[0])
        startup = {name: statistics.median(times) for name, times in runs.items()}
        print("start-up with an empty array: " + ", ".join("%s %.3f s" % (name, seconds)
                                                           for name, seconds in startup.items()))

    per_item = {}  # (shape, sink) -> name -> [(count, seconds per item)]
    for shape in shapes:
        for sink in sinks:
            print("\n%s items, standard output to %s" % (shape, SINK_TEXTS[sink]))
            print("%-10s %-40s %10s %10s %10s %10s" % ("items", "program", "median s", "ns/item", "/ program",
                                                       "peak RSS"))
            panel = per_item.setdefault((shape, sink), {name: [] for name in programs.names()})
            for count in sizes:
                measure_one(args, programs, input_file(count, shape), count, sink, panel, startup)
    for smaller in (10**6, 10**7):
        for (shape, sink), panel in per_item.items():
            mine = dict(panel[PROGRAM])
            if smaller in mine and 10**8 in mine:
                print("%s, %s: time per item at 1e8 / at 1e%d: %.2f" % (
                    shape, sink, len(str(smaller)) - 1, mine[10**8] / mine[smaller]))
    # Each Windows build over the native program with huge pages refused, as
    # the difference of its times at the two largest sizes: every fixed cost
    # (start-up, which under wine scatters widely, and shutdown) drops out.
    sizes_measured = sorted(sizes)
    if programs.windows and len(sizes_measured) >= 2:
        small, large = sizes_measured[-2], sizes_measured[-1]
        for (shape, sink), panel in per_item.items():
            def net(name):
                times = dict(panel[name])
                return times[large] * large - times[small] * small
            for windows in programs.windows:
                print("%s, %s: %s / %s as T(%.0e) - T(%.0e): %.2fx" % (
                    shape, sink, windows, REFUSED_PROGRAM, large, small, net(windows) / net(REFUSED_PROGRAM)))
    if args.plot:
        plot(args.plot, per_item)


def measure_one(args, programs, path, count, sink, panel, startup):
    runs = {name: [] for name in programs.names()}
    rss = {name: 0 for name in programs.names()}
    for round_ in range(args.runs):
        for name in programs.names():
            if name in BASELINES and count >= 10**8 and round_ >= args.baseline_runs_at_1e8:
                continue
            time.sleep(args.idle)
            wall, peak = timed_run(programs.command(name, path), path, sink,
                                   huge_pages=not args.refused and name != REFUSED_PROGRAM)
            runs[name].append(wall)
            rss[name] = max(rss[name], peak)
    mine = statistics.median(runs[PROGRAM])
    for name in programs.names():
        median = statistics.median(runs[name])
        panel[name].append((count, median / count))
        ratio = "1" if name == PROGRAM else "%.2fx" % (median / mine)
        print("%-10d %-40s %10.3f %10.1f %10s %8.1f MiB" % (count, name[:40], median, median / count * 1e9, ratio,
                                                           rss[name] / 1024))
    for windows in programs.windows:
        windows_net = statistics.median(runs[windows]) - startup[windows]
        for native in (PROGRAM, REFUSED_PROGRAM):
            native_net = statistics.median(runs[native]) - startup[PROGRAM]
            if windows_net > 0 and native_net > 0:
                # Also each round's pair, run one after the other: a machine
                # whose speed drifts over the whole run moves both alike.
                pairs = [(mine - startup[windows]) / (theirs - startup[PROGRAM])
                         for mine, theirs in zip(runs[windows], runs[native]) if theirs > startup[PROGRAM]]
                print("%-10s %s / %s, each less its start-up: %.2fx (the rounds' pairs: median %.2fx, %.2fx to %.2fx)"
                      % ("", windows, native, windows_net / native_net, statistics.median(pairs), min(pairs),
                         max(pairs)))
            else:  # a run shorter than the start-up measured apart: within the noise
                print("%-10s %s / %s, each less its start-up: none (start-up is most of the run)" % (
                    "", windows, native))
    budget = (4 * count + 8 * 2**20) / 2**20
    print("%-10s peak RSS budget 4 B/item + 8 MiB = %.1f MiB: %s" % (
        "", budget, "met" if rss[PROGRAM] / 1024 <= budget else "MISSED"))


def measure_huge_pages(args, programs):
    """Each program after a run that leaves memory in small pages, beside the
    program with huge pages refused: where advised memory is compacted when
    first touched, this is where the advice can stall."""
    count = max(int(float(size)) for size in args.sizes.split(","))
    shape, sink = args.shapes.split(",")[0], args.sinks.split(",")[0]
    path = input_file(count, shape)
    runs = {name: [] for name in programs.names() + [REFUSED_PROGRAM] if name != SINK_FLOOR}
    for _ in range(args.runs):
        for name in runs:
            timed_run(programs.commands[PROGRAM], path, "file", huge_pages=False)
            command = programs.commands[PROGRAM if name == REFUSED_PROGRAM else name]
            runs[name].append(timed_run(command, path, sink, huge_pages=name != REFUSED_PROGRAM)[0])
    print("%d %s items, standard output to %s, each run after one that leaves memory in small pages" % (
        count, shape, sink))
    print("%-40s %8s %8s %8s %10s %10s" % ("program", "min s", "median s", "max s", "median /", "max /"))
    for name, times in runs.items():
        print("%-40s %8.3f %8.3f %8.3f %9.2fx %9.2fx" % (
            name[:40], min(times), statistics.median(times), max(times),
            statistics.median(times) / statistics.median(runs[REFUSED_PROGRAM]),
            max(times) / max(runs[REFUSED_PROGRAM])))


def measure_kernels(args, windows_builds):
    """bench/kernels natively and under wine, run after run in turn."""
    # One processor for every run: a run that the scheduler moves between
    # processors here measured up to 1.3x apart from one that it did not.
    os.sched_setaffinity(0, {max(os.sched_getaffinity(0))})
    commands = {"native": [helper("kernels")]}
    for option in windows_builds:
        name, _, folder = WINDOWS_BUILDS[option]
        commands[name] = ["wine", os.path.join(ROOT, folder, "bench", "kernels.exe")]
    best = {}  # (command, kernel set) -> the least ns per number of each column
    for _ in range(args.runs):
        for name, command in commands.items():
            lines = subprocess.run(command + [str(args.count)], check=True, capture_output=True,
                                   text=True).stdout.splitlines()
            header, columns = lines[:2]
            for line in lines[2:]:
                words = line.split()
                if words[1] == "skipped:":
                    continue
                figures = [float(word) for word in words[1:]]
                kept = best.setdefault((name, words[0]), figures)
                best[(name, words[0])] = [min(a, b) for a, b in zip(kept, figures)]
    width = 26  # the label column, widened from the benchmark's own 8
    writes = header.split().count("write")  # columns 9 wide, the reading ones 8
    print("%-*s%s, the best of %d runs on one processor" % (width, header[:8], header[8:], args.runs))
    print("%-*s%s" % (width, "", columns[8:]))
    sets = list(dict.fromkeys(kernel_set for _, kernel_set in best))
    for kernel_set in sets:
        native = best.get(("native", kernel_set))
        for name in commands:
            figures = best.get((name, kernel_set))
            if figures is None:
                continue
            label = kernel_set if name == "native" else "  " + name.replace("array-scaling.exe", "kernels.exe")
            print("%-*s" % (width, label) + "".join(" %9.2f" % f for f in figures[:writes]) +
                  "".join(" %8.2f" % f for f in figures[writes:]))
            if name != "native" and native:
                ratios = ["%.2fx" % (figure / native_figure) for figure, native_figure in zip(figures, native)]
                print("%-*s" % (width, "    / native") + "".join(" %9s" % ratio for ratio in ratios[:writes]) +
                      "".join(" %8s" % ratio for ratio in ratios[writes:]))


def short_name(name):
    """A command's name for a legend: its words, paths by their last part."""
    return " ".join(os.path.basename(word) if os.sep in word else word for word in name.split(" "))


def plot(path, per_item):
    import matplotlib
    matplotlib.use("svg")
    # The same figures draw the same file: no time stamp, fixed element ids.
    matplotlib.rcParams["svg.hashsalt"] = "array-scaling"
    import matplotlib.pyplot as plt

    # One row per input shape, one column per sink, in the order asked for.
    shapes = list(dict.fromkeys(shape for shape, _ in per_item))
    sinks = list(dict.fromkeys(sink for _, sink in per_item))
    figure, axes = plt.subplots(len(shapes), len(sinks), figsize=(5 * len(sinks), 3.8 * len(shapes)),
                                squeeze=False)
    for (shape, sink), programs in per_item.items():
        axis = axes[shapes.index(shape)][sinks.index(sink)]
        for name, points in programs.items():
            axis.plot([count for count, _ in points], [seconds * 1e9 for _, seconds in points], marker="o",
                      label=short_name(name))
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_xlabel("items")
        axis.set_ylabel("wall time per item (ns)")
        axis.set_title("%s items, output to %s" % (shape, {"null": "/dev/null"}.get(sink, "a " + sink)))
        axis.grid(True, which="both", alpha=0.3)
        axis.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(path, metadata={"Date": None})
    print("plot written to %s" % path)


SINK_TEXTS = {"null": "/dev/null", "file": "a regular file", "pipe": "a pipe read by cat"}


def rows_of(report):
    """Every row of a saved report's panels, as written: (shape, sink, items,
    program, ns per item, ratio to the program, without its "x")."""
    shape_and_sink = None
    with open(report) as text:
        for line in text:
            heading = re.match(r"^(\w+) items, standard output to (.+)$", line.rstrip("\n"))
            if heading:
                sink = next(name for name, words in SINK_TEXTS.items() if words == heading.group(2))
                shape_and_sink = (heading.group(1), sink)
                continue
            row = re.match(r"^(\d+) +(.{1,40}?) +[\d.]+ +([\d.]+) +([\d.]+)x? ", line)
            if shape_and_sink is not None and row:
                yield shape_and_sink + (int(row.group(1)),) + row.group(2, 3, 4)


def per_item_from(report):
    """The time per item of every program, shape and sink in a saved report."""
    per_item = {}
    for shape, sink, count, program, ns_per_item, _ in rows_of(report):
        per_item.setdefault((shape, sink), {}).setdefault(program, []).append((count, float(ns_per_item) * 1e-9))
    return per_item


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="1e5,1e6,1e7,1e8", help="the numbers of items, comma-separated")
    parser.add_argument("--runs", type=int, default=5, help="rounds of alternating runs (default 5)")
    parser.add_argument("--baseline-runs-at-1e8", type=int, default=3,
                        help="rounds of the baselines at 10^8 items, which take minutes each (default 3)")
    parser.add_argument("--shapes", default="full", help="the input's shapes, comma-separated: %s (default full)" % (
        "; ".join("%s: %s" % (name, text) for name, text in shape_descriptions())).replace("%", "%%"))
    parser.add_argument("--sinks", default="null", help=(
        "where standard output goes: null (/dev/null), file (a regular file), pipe (a pipe read by cat) "
        "(default null)"))
    parser.add_argument("--compare", action="append", default=[], metavar="COMMAND", help=(
        "one more program to time beside the others, as a command line (split as a shell does), "
        "e.g. --compare 'env VAR=1 ./other'"))
    parser.add_argument("--floor", action="store_true", help=(
        "also time each sink's floor: as many bytes as the program writes for the input, written through the "
        "program's own output path with nothing read or formatted (bench/sink_floor.cpp)"))
    parser.add_argument("--refused", action="store_true", help=(
        "run every program with huge pages refused (prctl(PR_SET_THP_DISABLE) before it starts), as on a "
        "system without transparent huge pages"))
    parser.add_argument("--idle", type=float, default=0, metavar="SECONDS", help=(
        "wait that long before each run (default 0): a run that follows the last one at once may find the "
        "memory it freed still at hand, where a program run by hand finds what the system has left idle; on a "
        "virtual machine whose kernel hands free memory back to its host (free page reporting), that memory "
        "then costs the host's faults as well"))
    parser.add_argument("--no-baselines", action="store_true", help="leave the iostream and stdio baselines out")
    parser.add_argument("--wine", action="store_true", help=(
        "also time the 32-bit Windows build under wine (built first, with the windows-x86 preset), and the "
        "start-up of it and of the native build with an empty array, taken off both in further ratios: to the "
        "program, and to the program with huge pages refused, which is also timed (Windows gives an ordinary "
        "account no large pages); each ratio also as the median of the rounds' own pairs, which a machine's "
        "drift moves less"))
    parser.add_argument("--wine64", action="store_true", help="the same for the 64-bit Windows build (windows-x64 preset)")
    parser.add_argument("--plot", metavar="FILE.svg", help=(
        "draw time per item against the number of items for every program measured (matplotlib), one panel "
        "per shape and sink; the same figures draw the same file"))
    parser.add_argument("--huge-pages", action="store_true", help=(
        "instead of the above, the item array's huge pages at the largest size: each round first makes a run "
        "that leaves memory in small pages, then times each program and the program with huge pages refused "
        "(prctl(PR_SET_THP_DISABLE) before it starts); min, median, max"))
    parser.add_argument("--kernels", action="store_true", help=(
        "instead of the above, bench/kernels (COUNT numbers in memory, whose text stays in the processor's "
        "caches, so that the figures compare code and not the machine's memory) natively and, with --wine or "
        "--wine64, built for Windows under wine, alternating --runs times on one processor; the best of all "
        "runs for each kernel set and column, and each Windows build's over the native one's"))
    parser.add_argument("--replot", metavar="REPORT.md", help=(
        "with --plot, draw the plot from a saved report (bench/results/) instead of measuring"))
    parser.add_argument("--save", action="store_true", help=(
        "also write the report to bench/results/DATE-PROCESSOR.md, beside the earlier ones"))
    parser.add_argument("count", nargs="?", type=int, default=10**5, help="--kernels: how many numbers (default 10^5)")
    args = parser.parse_args()
    if args.plot:
        try:
            import matplotlib  # noqa: F401 (asked for before the runs, not after them)
        except ImportError:
            sys.exit("--plot needs matplotlib: Debian's python3-matplotlib, run with Debian's /usr/bin/python3")
    if args.replot:
        if not args.plot:
            sys.exit("--replot needs --plot FILE.svg")
        plot(args.plot, per_item_from(args.replot))
        return
    windows_builds = [option for option in ("wine", "wine64") if getattr(args, option)]
    programs = Programs(args.compare, not args.no_baselines, windows_builds, args.floor)
    if windows_builds:
        os.environ.setdefault("WINEDEBUG", "-all")
        os.environ.setdefault("WINEPREFIX", os.path.join(ROOT, WINDOWS_BUILDS[windows_builds[0]][2], "wineprefix"))
        # One wine server for the whole run, as a Windows system is up before
        # a program starts; otherwise every run would pay for starting it.
        subprocess.run(["wineserver", "-p"], stderr=subprocess.DEVNULL)
        # The first program under a new server starts wine's services, which
        # would hold on to this script's pipes: let that be one without any.
        subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    report = Report(sys.stdout)
    sys.stdout = report
    try:
        build(windows_builds)
        print("\n".join(heading()) + "\n")
        if args.kernels:
            measure_kernels(args, windows_builds)
        elif args.huge_pages:
            measure_huge_pages(args, programs)
        else:
            measure(args, programs)
    finally:
        sys.stdout = report.stream
        if windows_builds:
            subprocess.run(["wineserver", "-k"])
    if args.save:
        report.save()


if __name__ == "__main__":
    main()
