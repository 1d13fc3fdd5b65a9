#!/usr/bin/env python3
"""Checks that the README and docs/design.md still say what the files that
hold each fact hold: the test legs (CMakePresets.json's workflow presets)
and each test's time limit (its test presets), the kernel sets
(kernels/sets.hpp, through kernel_sets.py) and the benchmark reports they
cite (bench/results/). Prints one line a problem.

usage: docs.py
"""
import json
import os
import re
import sys

import kernel_sets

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

    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("ok   %d legs, their tests' time limit, %d kernel sets and the reports cited, as the docs say" % (
            len(legs), len(kernel_sets.SETS)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
