#!/usr/bin/env python3
"""Checks that the README, docs/design.md and the manual page still say what
the files that hold each fact hold: the test legs (CMakePresets.json's
workflow presets) and each test's time limit (its test presets), the kernel
sets (kernels/sets.hpp, through kernel_sets.py), the benchmark reports they
cite (bench/results/), the README's speed table (the figures of the report
it cites) and the program's diagnostics (main.cpp's report() lines,
number_reader.hpp's reasons). Prints one line a problem.

usage: docs.py
"""
import json
import os
import re
import shlex
import sys

import kernel_sets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import run  # noqa: E402 (the benchmark, which reads its own reports)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
NUMBER_WORDS = ["no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
                "twelve"]


def text(path):
    with open(os.path.join(ROOT, path)) as file:
        return file.read()


def spelt(name):
    """A set's or a feature's name as the docs spell it, compared without
    case, dots and dashes: "SSE4.1" is sse41, "AVX-512" avx512."""
    return re.sub(r"[.\-]", "", name).lower()


def diagnostics_problems(readme, design):
    """The manual page's DIAGNOSTICS and the docs' example lines against the
    lines the program can write: each entry and example is one of main.cpp's
    report() formats, each format's words and each reason for a failed read
    are in the manual page."""
    source, reader, manual = text("main.cpp"), text("number_reader.hpp"), text("array-scaling.1.in")
    # A build held to one kernel set is a test build's: its line is not the
    # users'.
    calls = [(fmt, [argument.strip() for argument in arguments.split(",")[1:]])
             for fmt, arguments in re.findall(r'report\("([^"]*)"([^;]*)\);', source)
             if "kernels::held" not in arguments]
    reasons = [reason for reason in re.findall(r'return "([^"]+)";', reader) if reason not in ("ok", "?")]
    # A number for %ld; for %s one of the reasons where its argument is the
    # reason, else any text (a system error's).
    one_of_the_reasons = "(?:%s)" % "|".join(map(re.escape, reasons))

    def pattern(fmt, arguments):
        converted = iter(arguments)
        pieces = []
        for part in re.split(r"(%ld|%s)", fmt):
            if part == "%ld":
                next(converted)
                pieces.append(r"-?\d+")
            elif part == "%s":
                pieces.append(one_of_the_reasons if next(converted) == "reason" else ".+")
            else:
                pieces.append(re.escape(part))
        return re.compile("".join(pieces) + "$")

    patterns = [pattern(fmt, arguments) for fmt, arguments in calls]
    section = re.search(r"^\.SH DIAGNOSTICS\n(.*?)^\.SH ", manual, re.S | re.M)
    problems = []
    if not calls or not reasons or not section:
        return ["main.cpp's report() lines, number_reader.hpp's reasons or the manual page's DIAGNOSTICS not found"]
    # Each entry is the line after .TP, bold words between italic
    # placeholders (N, M, reason), which stand for a number or a reason: as
    # shown, and as a line the program could write.
    shown, checked = [], []
    lines = section.group(1).split("\n")
    for before, line in zip(lines, lines[1:]):
        if before != ".TP" or not re.match(r"\.BI? ", line):
            continue
        macro, *words = shlex.split(line)
        italic = macro == ".BI"
        sample = "".join(word if not (italic and k % 2) else "7" if word in ("N", "M") else reasons[0]
                         for k, word in enumerate(words))
        shown.append("".join(words))
        checked.append((sample, "array-scaling.1.in: DIAGNOSTICS shows \"%s\"" % shown[-1]))
    checked += [(" ".join(found.split()), "%s: \"array-scaling: %s\"" % (path, " ".join(found.split())))
                for path, doc in (("README.md", readme), ("docs/design.md", design))
                for found in re.findall(r"`array-scaling: ([^`]+)`", doc)]
    for line, where in checked:
        if not any(pattern.match(line) for pattern in patterns):
            problems.append("%s, none of main.cpp's report() lines" % where)
    for fmt, _ in calls:
        for words in re.split(r"%ld|%s", fmt):
            if not any(words in entry for entry in shown):
                problems.append("array-scaling.1.in: DIAGNOSTICS does not show \"%s\" of main.cpp's \"%s\"" % (
                    words, fmt))
    for reason in reasons:
        if not any(reason in entry for entry in shown):
            problems.append("array-scaling.1.in: DIAGNOSTICS does not show the reason \"%s\"" % reason)
    return problems


# The README's speed table names each input shape by these words.
SHAPE_WORDS = [("\\r\\n", "crlf"), ("0 to 99", "short"), ("mixed", "mixed"), ("leading zeros", "padded"),
               ("full range", "full")]
# And each sink by these, as the benchmark's options name them.
SINK_WORDS = {"/dev/null": "null", "a file": "file", "a pipe read by cat": "pipe"}


def speed_table_problems(readme):
    """The README's speed table against the report it cites: each row's time
    per item and ratios as the report has them, rounded as the row shows
    them, and the sentence before it saying the report's sizes, runs,
    processor family and kernels."""
    section = re.search(r"## Speed\n(.*?)\n## ", readme, re.S)
    cited = re.search(r"bench/results/([\w.-]+\.md)", section.group(1)) if section else None
    if not cited:
        return ["README.md: the speed section cites no report"]
    where = "README.md's speed table (%s)" % cited.group(1)
    report_path = os.path.join(ROOT, "bench", "results", cited.group(1))
    report = text(report_path)
    command = shlex.split(re.search(r"^command:\s+(.*)$", report, re.M).group(1))
    option = lambda name: command[command.index(name) + 1] if name in command else None
    reference = option("--compare")
    processor = re.search(r"^processor:.*\(family (\d+) model \d+, (\w+) kernels\)", report, re.M)
    problems = []
    intro = section.group(1).split("|")[0]
    said = re.search(r"family (\d+), with ([\w-]+)\), (10\^\d+) random items.*?medians of (\d+) runs", intro, re.S)
    if not said or not processor or (said.group(1), spelt(said.group(2))) != processor.groups():
        problems.append("%s: the processor said is not the report's %s" % (
            where, processor.group(0) if processor else "(none)"))
    elif float(said.group(3).replace("10^", "1e")) != float(option("--sizes") or 0) or said.group(4) != option("--runs"):
        problems.append("%s: \"%s random items, medians of %s runs\" is not the report's --sizes %s --runs %s" % (
            where, said.group(3), said.group(4), option("--sizes"), option("--runs")))
    panels = {}
    for shape, sink, _, program, ns_per_item, ratio in run.rows_of(report_path):
        panels.setdefault((shape, sink), {})[program] = (ns_per_item, ratio)
    rows = re.findall(r"^\| (?!Input|---)(.+?) \| (.+?) \| ([\d.]+) \| ([\d.]+)x \| ([\d.]+)x \|$",
                      section.group(1), re.M)
    if not rows:
        problems.append("%s: no rows" % where)
    for shown, sink, per_item, iostream, referenced in rows:
        shape = next((name for words, name in SHAPE_WORDS if words in shown), None)
        panel = panels.get((shape, SINK_WORDS.get(sink)))
        if panel is None:
            problems.append("%s: the row \"%s | %s\" is no panel of the report" % (where, shown, sink))
            continue
        for figure, program, column in ((per_item, "array-scaling", 0), (iostream, "baseline-iostream", 1),
                                        (referenced, reference, 1)):
            decimals = len(figure.partition(".")[2])
            if program not in panel or "%.*f" % (decimals, float(panel[program][column])) != figure:
                problems.append("%s: the row \"%s | %s\" shows %s for %s, the report %s" % (
                    where, shown, sink, figure, program, panel.get(program, ("none", "none"))[column]))
    return problems


def main():
    readme, design = text("README.md"), text("docs/design.md")
    presets = json.loads(text("CMakePresets.json"))
    legs = [preset["name"] for preset in presets["workflowPresets"]]
    problems = []

    count = re.search(r"It runs (\w+) legs", readme)
    if not count or count.group(1) not in NUMBER_WORDS or NUMBER_WORDS.index(count.group(1)) != len(legs):
        problems.append("README.md: \"It runs ... legs\" does not say %d (%s)" % (len(legs), ", ".join(legs)))
    table = re.search(r"## Builds and test legs\n(.*?)\n## ", design, re.S)
    listed = re.findall(r"^\| `([\w-]+)` \|", table.group(1), re.M) if table else []
    if listed != legs:
        problems.append("docs/design.md: the legs table lists %s, the workflow presets are %s" % (listed, legs))

    limits = {preset["execution"]["timeout"] for preset in presets["testPresets"] if "execution" in preset}
    said = re.search(r"Every leg's tests have (\d+) minutes", design)
    if len(limits) != 1 or not said or int(said.group(1)) * 60 not in limits:
        problems.append("docs/design.md: \"Every leg's tests have ... minutes\" does not say the test presets' "
                        "limit (%s s)" % ", ".join(str(limit) for limit in sorted(limits)))

    sentence = re.search(r"vector kernels\s+for ([^.]*(?:\.\d[^.]*)*?) chosen at start-up", readme)
    named = [spelt(name) for name in re.split(r",\s*|\s+and\s+", sentence.group(1))] if sentence else []
    if sorted(named) != sorted(kernel_sets.X86_SETS):
        problems.append("README.md: the vector kernels named are %s, the x86 sets are %s" % (
            named, kernel_sets.X86_SETS))
    layout = re.search(r"## Layout\n(.*?)\n## ", design, re.S)
    for name in kernel_sets.SETS:
        if not layout or not re.search(r"\b%s\.hpp\b" % name, layout.group(1)):
            problems.append("docs/design.md: the layout does not show kernels/%s.hpp" % name)

    # Reports by path, and by the number alone after a path has named one
    # ("`-34.md`"); a path in capitals is a placeholder.
    reports = os.listdir(os.path.join(ROOT, "bench", "results"))
    for path, doc in (("README.md", readme), ("docs/design.md", design)):
        for report in sorted(set(re.findall(r"bench/results/(\d[\w.-]*\.md)", doc))):
            if report not in reports:
                problems.append("%s: cites bench/results/%s, which is not there" % (path, report))
        for number in sorted(set(re.findall(r"`-(\d+)\.md`", doc)), key=int):
            if not any(report.endswith("-%s.md" % number) for report in reports):
                problems.append("%s: cites a report -%s.md, which is not in bench/results" % (path, number))

    problems += diagnostics_problems(readme, design)
    problems += speed_table_problems(readme)

    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("ok   %d legs, their tests' time limit, %d kernel sets, the reports cited, the speed table and the "
              "diagnostics, as the docs say" % (len(legs), len(kernel_sets.SETS)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
