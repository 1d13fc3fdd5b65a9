#!/usr/bin/env python3
"""Checks that each kernel set is a unit of its own: its file
(kernels/<set>.hpp) includes no other set's file, neither itself nor
through the files it shares with the others, and names no other set's
namespace, so that no set calls another. The sets come from the one table
(kernels/sets.hpp, through kernel_sets.py). Prints one line a problem.

usage: kernel_units.py
"""
import os
import re
import sys

import kernel_sets

KERNELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kernels")


def text(path):
    with open(path) as file:
        return file.read()


def included_by(path, seen):
    """Every file of the project that path includes, itself or through
    another, by path; standard and system headers left out."""
    for name in re.findall(r'^#include "([^"]+)"', text(path), re.M):
        included = os.path.normpath(os.path.join(os.path.dirname(path), name))
        if included not in seen:
            seen.add(included)
            included_by(included, seen)
    return seen


def main():
    files = {name: os.path.normpath(os.path.join(KERNELS, name + ".hpp")) for name in kernel_sets.SETS}
    problems = []
    for name, path in files.items():
        reached = included_by(path, set())
        for other, other_path in files.items():
            if other != name and other_path in reached:
                problems.append("kernels/%s.hpp includes kernels/%s.hpp" % (name, other))
        # Its own file and the shared ones it includes, as compiled in its
        # set's namespace: none names another set's.
        for source in [path] + sorted(p for p in reached if p not in files.values()):
            for other in files:
                if other != name and re.search(r"\b%s::" % other, text(source)):
                    problems.append("kernels/%s.hpp%s names the %s set (%s::)" % (
                        name, "" if source == path else ", through %s," % os.path.relpath(source, KERNELS + "/.."),
                        other, other))
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("ok   %d kernel sets, each including and naming no other" % len(files))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
