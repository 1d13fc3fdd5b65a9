#!/usr/bin/env python3
"""Checks that a shipped binary carries the hardening it is built with, and
fails naming every property that is missing.

  ELF (read with readelf): position-independent, full RELRO (read-only
      relocations, bound at start-up), a non-executable stack, the stack
      protector, FORTIFY's checked calls
  PE (read with pefile): address space layout randomization (with the
      relocations it needs), no executable data (DEP), large addresses, and
      for a 64-bit image high-entropy randomization

usage: hardening.py BINARY
"""
import subprocess
import sys


def readelf(*arguments):
    return subprocess.run(["readelf", "--wide"] + list(arguments), capture_output=True, text=True,
                          check=True).stdout


def elf_properties(path):
    header = readelf("--file-header", path)
    dynamic = readelf("--dynamic", path)
    segments = readelf("--program-headers", path)
    symbols = readelf("--dyn-syms", path)
    stack = [line for line in segments.splitlines() if "GNU_STACK" in line]
    return {
        "position-independent (PIE)": "DYN (" in header and "PIE" in dynamic,
        "read-only relocations (RELRO)": "GNU_RELRO" in segments,
        "bound at start-up (BIND_NOW, so RELRO is full)": "BIND_NOW" in dynamic or " NOW" in dynamic,
        "non-executable stack": bool(stack) and "RWE" not in stack[0],
        "stack protector (__stack_chk_fail)": "__stack_chk_fail" in symbols,
        "FORTIFY's checked calls (__*_chk)": any(word.startswith("__") and word.split("@")[0].endswith("_chk")
                                                  and word.split("@")[0] != "__stack_chk_fail"
                                                  for word in symbols.split()),
    }


def pe_properties(path):
    import pefile

    image = pefile.PE(path, fast_load=True)
    image.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]])
    characteristics = image.OPTIONAL_HEADER.DllCharacteristics
    properties = {
        "address space layout randomization (DYNAMIC_BASE)": bool(characteristics & 0x0040),
        "relocations, which ASLR needs": bool(getattr(image, "DIRECTORY_ENTRY_BASERELOC", None)),
        "no executable data (NX_COMPAT, DEP)": bool(characteristics & 0x0100),
        "large addresses (LARGE_ADDRESS_AWARE)": bool(image.FILE_HEADER.Characteristics & 0x0020),
    }
    if image.OPTIONAL_HEADER.Magic == 0x20B:  # PE32+: a 64-bit image
        properties["randomized over 64-bit addresses (HIGH_ENTROPY_VA)"] = bool(characteristics & 0x0020)
    return properties


def main():
    path = sys.argv[1]
    with open(path, "rb") as binary:
        magic = binary.read(4)
    if magic == b"\x7fELF":
        properties = elf_properties(path)
    elif magic[:2] == b"MZ":
        properties = pe_properties(path)
    else:
        print("FAIL %s is neither ELF nor PE" % path)
        return 1
    missing = [name for name, present in properties.items() if not present]
    for name, present in properties.items():
        print("%s %s" % ("ok  " if present else "FAIL", name))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
