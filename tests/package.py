#!/usr/bin/env python3
"""Checks the Windows zip as a user gets it: unpacked into an empty folder,
it holds the executable, the README, the licence, the notices of what the
executable links in and the source commit; the executable is a stripped x86
console program of the zip's width (win32: 32-bit, win64: 64-bit) with the
project's version, copyright and source commit in its version resource and a
manifest that runs it as the invoker on Windows 7 to 11, and it runs the
worked example under wine. The build's executable, before it was stripped,
shows what it links in: the mingw-w64 runtime and winpthreads, whose notices
must be in the zip.

usage: package.py ZIP VERSION BUILT_EXE NM
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

import blackbox

I386, AMD64 = 0x14C, 0x8664
PE32, PE32_PLUS = 0x10B, 0x20B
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
    kind = struct.unpack_from("<H", image, optional_header)[0]
    subsystem = struct.unpack_from("<H", image, optional_header + 68)[0]
    return machine, kind, subsystem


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


def stripped_problems(path):
    """The symbols and debugging sections that strip removes."""
    import pefile

    image = pefile.PE(path)
    header = image.FILE_HEADER
    problems = []
    if header.NumberOfSymbols:
        problems.append("it has a symbol table (%d symbols)" % header.NumberOfSymbols)
    # A name longer than eight bytes is "/offset" into the string table that
    # follows the symbols (.eh_frame is one, DWARF's .debug_* are others).
    strings_at = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    data = bytes(image.__data__)

    def name(section):
        raw = section.Name.rstrip(b"\0")
        if raw.startswith(b"/") and header.PointerToSymbolTable:
            start = strings_at + int(raw[1:])
            raw = data[start:data.index(b"\0", start)]
        return raw.decode()

    debug = [name(section) for section in image.sections if name(section).startswith(".debug")]
    if debug:
        problems.append("it has debugging sections %s" % ", ".join(debug))
    return problems


def resource_problems(exe, version, commit):
    strings, versions, manifest = resources(exe)
    four_parts = version + ".0"
    expected = {"FileVersion": four_parts, "ProductVersion": four_parts, "ProductName": "array-scaling",
                "OriginalFilename": "array-scaling.exe"}
    problems = ["%s is %r, expected %r" % (key, strings.get(key), value) for key, value in expected.items()
                if strings.get(key) != value]
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    if "array-scaling developers" not in strings.get("LegalCopyright", ""):
        problems.append("LegalCopyright is %r" % strings.get("LegalCopyright"))
    if strings.get("Comments") != "Built from source commit " + commit:
        problems.append("Comments is %r, expected the source commit %s" % (strings.get("Comments"), commit))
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
    archive, version, built_exe, nm = sys.argv[1:5]
    if not os.path.exists(archive):
        print("FAIL %s is missing: build the package target first" % archive)
        return 1
    top = os.path.basename(archive)[:-len(".zip")]
    with tempfile.TemporaryDirectory() as folder:
        with zipfile.ZipFile(archive) as package:
            names = sorted(name for name in package.namelist() if not name.endswith("/"))
            package.extractall(folder)
        expected = sorted(top + "/" + name for name in ["array-scaling.exe", "README.md", "LICENSE.txt", "NOTICES.txt",
                                                        "mingw-w64-runtime-notices.txt", "source-commit.txt"])
        if names != expected:
            print("FAIL the zip holds %s, expected %s" % (names, expected))
            return 1
        exe = os.path.join(folder, top, "array-scaling.exe")
        # The win64 zip holds the 64-bit build, the win32 zip the 32-bit one.
        bits = 64 if top.endswith("-win64") else 32
        expected_image = (AMD64, PE32_PLUS, CONSOLE_SUBSYSTEM) if bits == 64 else (I386, PE32, CONSOLE_SUBSYSTEM)
        if pe_machine_and_subsystem(exe) != expected_image:
            print("FAIL %s is not a %d-bit x86 console executable" % (exe, bits))
            return 1
        print("ok   the zip holds %s" % ", ".join(names))
        with open(os.path.join(folder, top, "source-commit.txt")) as commit_file:
            source = commit_file.read()
        found = re.fullmatch(r"array-scaling %s, built from source commit ([0-9a-f]{40}(?:-modified)?|unknown)\n"
                             % re.escape(version), source)
        if not found:
            print("FAIL source-commit.txt: %r" % source)
            return 1
        with open(os.path.join(folder, top, "README.md")) as readme:
            if "](" in readme.read():
                print("FAIL the README links to files that are not in the zip")
                return 1
        problems = stripped_problems(exe)
        # What the executable links in beyond the runtime's start-up code
        # has its notice among the runtime's.
        symbols = subprocess.run([nm, built_exe], capture_output=True, text=True, check=True).stdout
        with open(os.path.join(folder, top, "mingw-w64-runtime-notices.txt")) as notices_file:
            notices = notices_file.read()
        for library, symbol in (("winpthreads", "pthread_"), ("mingw-w64-crt", "mingw")):
            if symbol in symbols and "mingw-w64-libraries/" + library not in notices and library not in notices:
                problems.append("it links %s in, whose notice is not in the zip" % library)
        if problems:
            print("FAIL the executable: " + "; ".join(problems))
            return 1
        print("ok   stripped, and the notices of what it links in are beside it")
        problems = resource_problems(exe, version, found.group(1))
        if problems:
            print("FAIL the executable's resources: " + "; ".join(problems))
            return 1
        print("ok   version %s.0 in the version resource, the manifest asks for asInvoker and Windows 7 to 11" % version)
        worked_example = [case for case in blackbox.CASES if case["name"] == "worked example"]
        return blackbox.check(["wine", exe], worked_example, windows=True)


if __name__ == "__main__":
    sys.exit(main())
