#!/usr/bin/env python3
"""Checks the Debian package as a user gets it: its control fields, the files
it installs, the worked example with the installed program, its manual page
rendered by man, and lintian's verdict (no errors).

usage: deb.py PACKAGE.deb
"""
import os
import subprocess
import sys
import tempfile

import blackbox

FILES = [
    "usr/bin/array-scaling",
    "usr/share/man/man1/array-scaling.1.gz",
    "usr/share/doc/array-scaling/README.md",
    "usr/share/doc/array-scaling/copyright",
    "usr/share/doc/array-scaling/changelog.gz",
]


def field(package, name):
    return subprocess.run(["dpkg-deb", "--field", package, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def main():
    package = sys.argv[1]
    if not os.path.exists(package):
        print("FAIL %s is missing: build the package target first" % package)
        return 1
    problems = []
    fields = {name: field(package, name) for name in ("Package", "Version", "Section", "Priority", "Depends")}
    if fields["Package"] != "array-scaling" or fields["Section"] != "utils" or fields["Priority"] != "optional":
        problems.append("control fields %r" % fields)
    if "libc6" not in fields["Depends"]:
        problems.append("Depends is not computed from the binary: %r" % fields["Depends"])

    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "--extract", package, root], check=True)
        missing = [name for name in FILES if not os.path.isfile(os.path.join(root, name))]
        if missing:
            problems.append("the package lacks %s" % ", ".join(missing))
        else:
            program = os.path.join(root, FILES[0])
            worked_example = [case for case in blackbox.CASES if case["name"] == "worked example"]
            if blackbox.check([program], worked_example) != 0:
                problems.append("the installed program fails the worked example")
            if subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "hardening.py"),
                               program]).returncode != 0:
                problems.append("the installed program lacks hardening")
            manual = subprocess.run(["man", "-l", os.path.join(root, FILES[1])], capture_output=True, text=True,
                                    env=dict(os.environ, MANWIDTH="80", PAGER="cat"))
            sections = ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES")
            absent = [section for section in sections if section not in manual.stdout]
            if manual.returncode != 0 or absent or manual.stderr.strip():
                problems.append("man -l: status %d, sections missing %s, %s" % (manual.returncode, absent,
                                                                                 manual.stderr.strip()))

    lintian = subprocess.run(["lintian", "--no-tag-display-limit", package], capture_output=True, text=True)
    errors = [line for line in lintian.stdout.splitlines() if line.startswith("E:")]
    print(lintian.stdout, end="")
    if errors:
        problems.append("lintian reports %d errors" % len(errors))

    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("ok   %s: fields, files, worked example, manual page, lintian" % os.path.basename(package))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
