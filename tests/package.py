#!/usr/bin/env python3
"""Checks the Windows zip as a user gets it: unpacked into an empty folder, it
holds the executable and the README, the executable is a 32-bit x86 console
program with the project's version in its version resource and a manifest
that runs it as the invoker on Windows 7 to 11, and it runs the worked
example under wine.

usage: package.py ZIP VERSION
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


# The supportedOS entries of Windows 7, 8, 8.1 and 10 (which 11 shares).
SUPPORTED_OS = ["{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]


def resources(path):
    """The version resource's strings and fixed versions, and the manifest."""
    import pefile

    image = pefile.PE(path)
    strings = {}
    for info in getattr(image, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    fixed = image.VS_FIXEDFILEINFO[0]
    versions = {
        "file": (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
                 fixed.FileVersionLS & 0xFFFF),
        "product": (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF, fixed.ProductVersionLS >> 16,
                    fixed.ProductVersionLS & 0xFFFF),
    }
    manifest = None
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            data = kind.directory.entries[0].directory.entries[0].data.struct
            manifest = image.get_data(data.OffsetToData, data.Size).decode("utf-8")
    return strings, versions, manifest


def resource_problems(exe, version):
    strings, versions, manifest = resources(exe)
    four_parts = version + ".0"
    expected = {"FileVersion": four_parts, "ProductVersion": four_parts, "ProductName": "array-scaling",
                "OriginalFilename": "array-scaling.exe"}
    problems = ["%s is %r, expected %r" % (key, strings.get(key), value) for key, value in expected.items()
                if strings.get(key) != value]
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    numbers = tuple(int(part) for part in four_parts.split("."))
    problems += ["fixed %s version %s, expected %s" % (kind, found, numbers) for kind, found in versions.items()
                 if found != numbers]
    if manifest is None:
        problems.append("no manifest")
    else:
        if 'level="asInvoker"' not in manifest:
            problems.append("the manifest does not run it as the invoker")
        problems += ["the manifest lacks supportedOS %s" % entry for entry in SUPPORTED_OS if entry not in manifest]
    return problems


def main():
    archive, version = sys.argv[1], sys.argv[2]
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
        problems = resource_problems(exe, version)
        if problems:
            print("FAIL the executable's resources: " + "; ".join(problems))
            return 1
        print("ok   version %s.0 in the version resource, the manifest asks for asInvoker and Windows 7 to 11" % version)
        worked_example = [case for case in blackbox.CASES if case["name"] == "worked example"]
        return blackbox.check(["wine", exe], worked_example, windows=True)


if __name__ == "__main__":
    sys.exit(main())
