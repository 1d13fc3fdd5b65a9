#!/usr/bin/env python3
"""Checks the Windows zip as a user gets it: unpacked into an empty folder, it
holds the executable and the README, the executable is a 32-bit x86 console
program, and it runs the worked example under wine.

usage: package.py ZIP
"""
import os
import struct
import sys
import tempfile
import zipfile

import blackbox

I386 = 0x14C
CONSOLE_SUBSYSTEM = 3


def pe_machine_and_subsystem(path):
    with open(path, "rb") as exe:
        image = exe.read(4096)
    if image[:2] != b"MZ":
        raise AssertionError("%s: no MZ header" % path)
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise AssertionError("%s: no PE header" % path)
    machine = struct.unpack_from("<H", image, pe + 4)[0]
    optional_header = pe + 24
    if struct.unpack_from("<H", image, optional_header)[0] != 0x10B:
        raise AssertionError("%s: not a PE32 image" % path)
    subsystem = struct.unpack_from("<H", image, optional_header + 68)[0]
    return machine, subsystem


def main():
    archive = sys.argv[1]
    if not os.path.exists(archive):
        print("FAIL %s is missing: build the package target first" % archive)
        return 1
    top = os.path.basename(archive)[:-len(".zip")]
    with tempfile.TemporaryDirectory() as folder:
        with zipfile.ZipFile(archive) as package:
            names = sorted(name for name in package.namelist() if not name.endswith("/"))
            package.extractall(folder)
        expected = sorted([top + "/array-scaling.exe", top + "/README.md"])
        if names != expected:
            print("FAIL the zip holds %s, expected %s" % (names, expected))
            return 1
        exe = os.path.join(folder, top, "array-scaling.exe")
        if pe_machine_and_subsystem(exe) != (I386, CONSOLE_SUBSYSTEM):
            print("FAIL %s is not a 32-bit x86 console executable" % exe)
            return 1
        print("ok   the zip holds %s" % ", ".join(names))
        worked_example = [case for case in blackbox.CASES if case["name"] == "worked example"]
        return blackbox.check(["wine", exe], worked_example, windows=True)


if __name__ == "__main__":
    sys.exit(main())
