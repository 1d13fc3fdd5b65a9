#!/usr/bin/env python3
"""Runs a GoogleTest binary, through an emulator where one is given, and
passes only on the framework's own word: its XML report written, with tests
run and none failed, and exit status 0. An emulator may end a crashed
process with status 0 (wine, after an unhandled page fault); the report is
written only when the run comes to its end.

usage: gtest_result.py [--emulator=COMMAND] TEST_BINARY [GTEST_OPTIONS...]
  --emulator=COMMAND  run TEST_BINARY through COMMAND (split at blanks)
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def main():
    arguments = sys.argv[1:]
    emulator = []
    if arguments[0].startswith("--emulator="):
        emulator = arguments.pop(0).split("=", 1)[1].split()
    binary = os.path.basename(arguments[0])
    command = emulator + [os.path.abspath(arguments[0]), "--gtest_output=xml:report.xml"] + arguments[1:]
    with tempfile.TemporaryDirectory() as folder:
        # A relative report path: an emulated Windows takes it as its own.
        done = subprocess.run(command, cwd=folder)
        report = os.path.join(folder, "report.xml")
        if not os.path.exists(report):
            print("FAIL %s: ended without its report (exit status %d): it crashed or was killed" % (
                binary, done.returncode))
            return 1
        suites = ElementTree.parse(report).getroot()
    tests, failures, errors = (int(suites.get(key, "0")) for key in ("tests", "failures", "errors"))
    if done.returncode != 0 or tests == 0 or failures or errors:
        print("FAIL %s: exit status %d, %d tests, %d failed, %d errors" % (
            binary, done.returncode, tests, failures, errors))
        return 1
    print("ok   %d tests passed, by the report" % tests)
    return 0


if __name__ == "__main__":
    sys.exit(main())
