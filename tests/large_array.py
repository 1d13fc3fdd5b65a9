#!/usr/bin/env python3
"""The Windows executable holds an array larger than 2 GiB of address space
allows (the 32-bit one is large-address-aware; the 64-bit one holds more
than a 32-bit process can): LENGTH, a few items and the end of input run to
the end, with every item on both lines, the failed read reported and exit
status 1.

usage: large_array.py PROGRAM.exe LENGTH
"""
import subprocess
import sys
import tempfile

ITEMS = [1, -2, 3]


def expect(stream, expected, what):
    got = stream.read(len(expected))
    if got != expected:
        raise AssertionError("%s: %r, expected %r" % (what, got[:80], expected[:80]))


def expect_repeated(stream, unit, times, what):
    block = unit * (1 << 20)
    left = times
    while left > 0:
        take = min(left, 1 << 20)
        expect(stream, block[:take * len(unit)], what)
        left -= take


def main():
    global LENGTH
    LENGTH = int(sys.argv[2])
    with tempfile.TemporaryFile() as output:
        done = subprocess.run(["wine", sys.argv[1]], input=b"%d\r\n%s\r\n" % (LENGTH, b" ".join(b"%d" % v for v in ITEMS)),
                              stdout=output, stderr=subprocess.PIPE)
        output.seek(0)
        try:
            expect(output, b"enter lenght of your array\r\nenter items of your array\r\n\r\n", "prompts")
            expect(output, b"".join(b"%d" % v for v in ITEMS), "echo line")
            expect_repeated(output, b"0", LENGTH - len(ITEMS), "echo line's zeros")
            expect(output, b"\r\n\r\n" + b"".join(b"%d " % (4 * v) for v in ITEMS), "result line")
            expect_repeated(output, b"0 ", LENGTH - len(ITEMS), "result line's zeros")
            expect(output, b"\r\n", "result line end")
            error = done.stderr.decode(errors="replace").strip()
            if error != "array-scaling: item 4 of %d: end of input" % LENGTH:
                raise AssertionError("standard error %r" % error)
            if done.returncode != 1:
                raise AssertionError("exit status %d" % done.returncode)
        except AssertionError as problem:
            print("FAIL %d items: %s" % (LENGTH, problem))
            return 1
    print("ok   %d items held and written under wine" % LENGTH)
    return 0


if __name__ == "__main__":
    sys.exit(main())
