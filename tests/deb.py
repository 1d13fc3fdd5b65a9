#!/usr/bin/env python3
"""Checks the Debian package as a user gets it: its control fields (the
architecture that of the program inside, the dependencies computed for it),
the files it installs, the source commit it names, the worked example with
the installed program, its manual page rendered by man, and lintian's
verdict (no errors). Then that packaging where dpkg-shlibdeps cannot be
found fails, naming the Debian package that has it, instead of making a
package without dependencies.

usage: deb.py PACKAGE.deb ARCHITECTURE CPACK CPACK_CONFIG [--emulator=COMMAND]
  ARCHITECTURE  the Debian architecture it is built for, e.g. amd64
  CPACK         the cpack program
  CPACK_CONFIG  the build's CPackConfig.cmake, packaged again by CPACK
                with dpkg-shlibdeps hidden
  --emulator    run the installed program through COMMAND (split at blanks)
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

import blackbox

FILES = [
    "usr/bin/array-scaling",
    "usr/share/man/man1/array-scaling.1.gz",
    "usr/share/doc/array-scaling/README.md.gz",
    "usr/share/doc/array-scaling/copyright",
    "usr/share/doc/array-scaling/changelog.gz",
    "usr/share/doc/array-scaling/source-commit.txt",
]
# What readelf calls the machine of each Debian architecture's programs.
ELF_MACHINES = {"amd64": "Advanced Micro Devices X86-64", "i386": "Intel 80386", "arm64": "AArch64",
                "s390x": "IBM S/390", "armhf": "ARM", "ppc64el": "PowerPC64", "riscv64": "RISC-V"}


def elf_machine(path):
    header = subprocess.run(["readelf", "--file-header", path], capture_output=True, text=True, check=True).stdout
    return re.search(r"Machine:\s*(.*)", header).group(1).strip()


def without_dpkg_shlibdeps(cpack, cpack_config):
    """Packaging again where dpkg-shlibdeps cannot be run: in a mount
    namespace of its own, with /dev/null (not executable) mounted over it.
    The problem, or None where it failed as it should, or where no such
    namespace can be had (said so)."""
    shlibdeps = os.path.realpath(shutil.which("dpkg-shlibdeps"))
    with tempfile.TemporaryDirectory() as folder:
        script = 'mount --bind /dev/null "$1" || exit 99; shift; exec "$@"'
        done = subprocess.run(["unshare", "--map-root-user", "--mount", "sh", "-c", script, "sh", shlibdeps, cpack,
                               "--config", cpack_config, "-B", folder], capture_output=True, text=True)
        made = [name for name in os.listdir(folder) if name.endswith(".deb")]
    if done.returncode == 99 or "unshare: " in done.stderr:
        print("skipped: no mount namespace to hide dpkg-shlibdeps in: %s" % done.stderr.strip()[:200])
        return None
    output = " ".join((done.stdout + done.stderr).split())
    if done.returncode == 0 or made or "install Debian's dpkg-dev" not in output:
        return "without dpkg-shlibdeps: status %d, made %s, said %r" % (done.returncode, made, output[-300:])
    return None


def field(package, name):
    return subprocess.run(["dpkg-deb", "--field", package, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def main():
    package, architecture, cpack, cpack_config = sys.argv[1:5]
    emulator = blackbox.option("emulator")
    if not os.path.exists(package):
        print("FAIL %s is missing: build the package target first" % package)
        return 1
    problems = []
    fields = {name: field(package, name) for name in ("Package", "Version", "Section", "Priority", "Depends",
                                                      "Architecture")}
    if fields["Package"] != "array-scaling" or fields["Section"] != "utils" or fields["Priority"] != "optional":
        problems.append("control fields %r" % fields)
    if fields["Architecture"] != architecture:
        problems.append("Architecture is %r, expected %r" % (fields["Architecture"], architecture))
    if "libc6" not in fields["Depends"] or "libstdc++6" not in fields["Depends"]:
        problems.append("Depends is not computed from the binary: %r" % fields["Depends"])

    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "--extract", package, root], check=True)
        missing = [name for name in FILES if not os.path.isfile(os.path.join(root, name))]
        if missing:
            problems.append("the package lacks %s" % ", ".join(missing))
        else:
            program = os.path.join(root, FILES[0])
            machine = elf_machine(program)
            if machine != ELF_MACHINES.get(architecture):
                problems.append("the program is for %s, the package for %s" % (machine, architecture))
            with open(os.path.join(root, FILES[5])) as commit_file:
                commit = commit_file.read()
            if not re.fullmatch(r"array-scaling %s, built from source commit ([0-9a-f]{40}(-modified)?|unknown)\n"
                                % re.escape(fields["Version"]), commit):
                problems.append("source-commit.txt: %r" % commit)
            with gzip.open(os.path.join(root, FILES[2]), "rt") as readme:
                if "](" in readme.read():
                    problems.append("the installed README links to files that are not installed")
            worked_example = [case for case in blackbox.CASES if case["name"] == "worked example"]
            if blackbox.check((emulator.split() if emulator else []) + [program], worked_example) != 0:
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

    problem = without_dpkg_shlibdeps(cpack, cpack_config)
    if problem:
        problems.append(problem)

    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("ok   %s: fields, files, worked example, manual page, lintian" % os.path.basename(package))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
