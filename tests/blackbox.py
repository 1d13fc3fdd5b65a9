#!/usr/bin/env python3
"""Runs the built program on given standard input and checks the exact bytes of
standard output, the exit status and whether standard error has one line.

usage: blackbox.py PROGRAM [--emulator=COMMAND] [--windows] [--no-memory-limit]
                    [--kernels=SET] [--refused=SET] [--preload=LIBRARY]
  --emulator=COMMAND run PROGRAM through COMMAND (split at blanks), e.g. qemu
  --windows          PROGRAM is the Windows build, run under wine unless an
                     emulator is given: "\\r\\n" line ends, and the command
                     processor's pause prompt at the end
  --no-memory-limit  skip the cases that need `ulimit -v` (sanitizer builds),
                     or under wine a 32-bit process's limit (64-bit builds)
  --kernels=SET      PROGRAM is held to one kernel set: skipped (status 77)
                     when this processor cannot run it
  --refused=SET      PROGRAM is held to SET, which the (emulated) processor
                     cannot run: it must refuse to start, with one line
  --preload=LIBRARY  run PROGRAM with LIBRARY in LD_PRELOAD
  --vmsplice-fails=LIBRARY
                     instead of the table, one long dialogue into a pipe for
                     each errno of VMSPLICE_FAILURES, with LIBRARY
                     (refuse_vmsplice.cpp) failing vmsplice with it after a
                     page, and again at the first call: a refusal, copied,
                     or a write error, reported as one (skipped where the
                     program does not splice and the machine gives no huge
                     pages; where it gives them, not splicing fails)
"""
import fcntl
import itertools
import os
import random
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time

import kernel_sets

# What the command processor's PAUSE shows when its standard input is no console.
WINDOWS_PAUSE_PROMPT = b"Press any key to continue... "
LENGTH_PROMPT = b"enter lenght of your array\n"
ITEMS_PROMPT = b"enter items of your array\n"


def dialogue(echo: bytes, result: bytes) -> bytes:
    """The six lines of a dialogue that ran to its end."""
    return LENGTH_PROMPT + ITEMS_PROMPT + b"\n" + echo + b"\n\n" + result + b"\n"


def scaled(items):
    """Echo and result lines for items, with the x4 wrapped at 32 bits."""
    wrap = lambda v: ((v * 4 + 2**31) % 2**32) - 2**31
    echo = b"".join(str(v).encode() for v in items)
    result = b"".join(str(wrap(v)).encode() + b" " for v in items)
    return dialogue(echo, result)


EMPTY = dialogue(b"", b"")
# Past the first few megabytes' pieces of output, inside the echo line.
READ_BEFORE_LEAVING = 5 << 20
rng = random.Random(7)
BEYOND_STACK = [rng.randint(-2**31, 2**31 - 1) for _ in range(600_000)]


def typed(items):
    """The length's line, then the items on one line, without a line end."""
    return b"%d\n" % len(items) + b" ".join(b"%d" % v for v in items)


# Made once: several cases and checks take them.
BEYOND_STACK_TYPED, BEYOND_STACK_SCALED = typed(BEYOND_STACK), scaled(BEYOND_STACK)


def case(name, stdin, stdout, status, error=None, setup="pipe", windows_error=None, windows_status=None):
    """error: the text after "array-scaling: " on the one line of standard
    error, None for none; setup: how the standard streams are laid out;
    status: negative for the signal that ends the program."""
    return dict(name=name, stdin=stdin, stdout=stdout, status=status, error=error, setup=setup,
                windows_error=windows_error or error, windows_status=status if windows_status is None else windows_status)


CASES = [case(*fields) if isinstance(fields, tuple) else fields for fields in [
    ("worked example", b"3\n1 -2 3\n", scaled([1, -2, 3]), 0, None),
    ("length zero", b"0\n", EMPTY, 0, None),
    ("negative length reads nothing", b"-5\n1 2\n", EMPTY, 0, None),
    ("one zero item", b"1\n0\n", dialogue(b"0", b"0 "), 0, None),
    ("echo runs items together", b"3\n1 23 4\n", dialogue(b"1234", b"4 92 16 "), 0, None),
    ("x4 wraps at 32 bits",
     b"8\n2147483647 -1 1073741824 -2147483648 536870912 -536870912 0 1\n",
     scaled([2147483647, -1, 1073741824, -2147483648, 536870912, -536870912, 0, 1]), 0, None),
    ("everything on one line, no final newline", b"3 7 8 9", scaled([7, 8, 9]), 0, None),
    ("numbers beyond the last item are not read", b"2\n5 6 seven 8\n", scaled([5, 6]), 0, None),
    ("plus sign and leading zeros", b"2\n+007 -0003\n", scaled([7, -3]), 0, None),
    ("a long run of leading zeros", b"1\n" + b"0" * 100_000 + b"42\n", scaled([42]), 0, None),
    ("every white-space character", b" \t\v\f\r\n2\r\n\t-4\v\f+5\r\n", scaled([-4, 5]), 0, None),
    ("more items than the stack would hold", BEYOND_STACK_TYPED, BEYOND_STACK_SCALED, 0, None),
    # Failed reads: all six lines still, failed items hold 0, one error line, status 1.
    ("letter after digits stops reading", b"3\n12abc 5 6\n", scaled([12, 0, 0]), 1, b"item 2 of 3: not a number"),
    ("letter at the first item", b"2\nx 5\n", scaled([0, 0]), 1, b"item 1 of 2: not a number"),
    ("sign alone", b"2\n- 5\n", scaled([0, 0]), 1, b"item 1 of 2: not a number"),
    ("two signs", b"1\n+-5\n", scaled([0]), 1, b"item 1 of 1: not a number"),
    ("NUL byte", b"2\n5\x006\n", scaled([5, 0]), 1, b"item 2 of 2: not a number"),
    ("byte above 0x7f", b"2\n5 \xe9\n", scaled([5, 0]), 1, b"item 2 of 2: not a number"),
    # On Windows a Ctrl-Z byte ends the input, as the console's text mode does.
    case("Ctrl-Z byte", b"2\n5\x1a6\n", scaled([5, 0]), 1, b"item 2 of 2: not a number",
         windows_error=b"item 2 of 2: end of input"),
    case("Ctrl-Z byte after the first buffer's worth", b"100000\n" + b"1 " * 50_000 + b"\x1a" + b"1 " * 50_000,
         scaled([1] * 50_000 + [0] * 50_000), 1, b"item 50001 of 100000: not a number",
         windows_error=b"item 50001 of 100000: end of input"),
    ("item above the range", b"3\n1 2147483648 5\n", scaled([1, 0, 0]), 1, b"item 2 of 3: out of range"),
    ("item below the range", b"2\n-2147483649 5\n", scaled([0, 0]), 1, b"item 1 of 2: out of range"),
    ("length above the range", b"99999999999\n1 2\n", EMPTY, 1, b"array length: out of range"),
    ("length not a number", b"abc\n", EMPTY, 1, b"array length: not a number"),
    ("empty input", b"", EMPTY, 1, b"array length: end of input"),
    ("end of input amid the items", b"4\n1 2", scaled([1, 2, 0, 0]), 1, b"item 3 of 4: end of input"),
    # The streams themselves fail.
    case("closed standard input", b"", EMPTY, 1, b"array length: cannot read standard input: Bad file descriptor",
         "stdin-closed", windows_error=b"array length: cannot read standard input: Invalid argument"),
    ("standard output is full", b"1\n1\n", b"", 1, b"write error: No space left on device", "stdout-full"),
    case("standard input a folder", b"", EMPTY, 1, b"array length: cannot read standard input: Is a directory",
         "stdin-folder", windows_error=b"array length: cannot read standard input: Invalid argument"),
    # A pipe whose reader has gone: SIGPIPE ends the program, silently, as
    # other commands in a pipeline; ignored, a write error. Under wine both
    # are a write error.
    case("standard output a pipe without a reader", b"1\n1\n", b"", -13, None, "stdout-no-reader",
         windows_error=b"write error: Invalid argument", windows_status=1),
    case("the same with SIGPIPE ignored", b"1\n1\n", b"", 1, b"write error: Broken pipe",
         "stdout-no-reader-sigpipe-ignored", windows_error=b"write error: Invalid argument"),
    ("closed standard output", b"1\n1\n", b"", 1, b"write error: Bad file descriptor", "stdout-closed"),
    # Megabytes of output through a pipe whose reader keeps the pages: they
    # must hold the bytes as first written. Its reader leaving mid-output is
    # as before: SIGPIPE, or with it ignored a write error (under wine the
    # write then fails as on a closed handle).
    ("more items than the stack would hold, read by a reader that splices them onward", BEYOND_STACK_TYPED,
     BEYOND_STACK_SCALED, 0, None, "spliced-onward"),
    case("a pipe whose reader leaves mid-output", BEYOND_STACK_TYPED, BEYOND_STACK_SCALED, -13, None,
         "stdout-reader-leaves", windows_error=b"write error: Bad file descriptor", windows_status=1),
    case("the same with SIGPIPE ignored", BEYOND_STACK_TYPED, BEYOND_STACK_SCALED, 1, b"write error: Broken pipe",
         "stdout-reader-leaves-sigpipe-ignored", windows_error=b"write error: Bad file descriptor"),
    # Stopped (as by Ctrl-Z) while blocked in a write, the program gets back
    # a count of what was written before the stop: the rest must follow.
    ("more items than the stack would hold, stopped and continued while it writes", BEYOND_STACK_TYPED,
     BEYOND_STACK_SCALED, 0, None, "stopped-often"),
    ("length whose array cannot be held", b"2000000000\n1 2\n", LENGTH_PROMPT, 1,
     b"cannot hold 2000000000 items", "memory-limit"),
    # Within the vector's size limit even on 32 bits, but not in its memory.
    ("length whose 2 GB array cannot be held", b"500000000\n1 2\n", LENGTH_PROMPT, 1,
     b"cannot hold 500000000 items", "memory-limit"),
    # Whose size in bytes a 32-bit size_t cannot hold: 4 * (2^30 + 1) wraps to 4.
    ("length of 2^30 + 1 items", b"1073741825\n1 2\n", LENGTH_PROMPT, 1,
     b"cannot hold 1073741825 items", "memory-limit"),
    ("length of 2^31 - 1 items", b"2147483647\n1 2\n", LENGTH_PROMPT, 1,
     b"cannot hold 2147483647 items", "memory-limit"),
]]


def write_error_cases():
    """Standard output a file that may grow only so far (SIGXFSZ ignored):
    the limit falls in each line in turn, just before its line end, and for
    a long array in the middle of its echo and result lines. What fits is
    written, then one line and status 1, whichever write it was."""
    cases = []
    for name, items in [("worked example", [1, -2, 3]), ("long array", BEYOND_STACK[:200_000])]:
        stdin = typed(items) + b"\n"
        stdout = scaled(items)
        line_ends = [i for i, byte in enumerate(stdout) if byte == ord("\n")]
        limits = line_ends if len(items) < 10 else [(line_ends[2] + line_ends[3]) // 2,
                                                     (line_ends[4] + line_ends[5]) // 2]
        for limit in limits:
            line = sum(1 for end in line_ends if end < limit) + 1
            cases.append(case("%s: output file full at byte %d, in line %d" % (name, limit, line), stdin,
                              stdout[:limit], 1, b"write error: File too large", "stdout-limit:%d" % limit))
    # With SIGXFSZ at its default the limit ends the program, silently.
    cases.append(case("output file full, SIGXFSZ not ignored", b"3\n1 -2 3\n", LENGTH_PROMPT[:10], -25, None,
                      "stdout-limit:10:default"))
    return cases


def ctrl_z_cases():
    """A Ctrl-Z byte at the first byte of a block of each width that a scan
    for it may work in (32, 64 and 128 bytes into the input, which the first
    read takes whole): on Windows the input ends there, elsewhere it is not
    a number."""
    cases = []
    for offset in (32, 64, 128):
        ones = (offset - len(b"100 ")) // 2
        stdin = b"100 " + b"1 " * ones + b"\x1a" + b" 1" * (100 - ones)
        failed = b"item %d of 100: " % (ones + 1)
        cases.append(case("Ctrl-Z byte at input byte %d" % offset, stdin, scaled([1] * ones + [0] * (100 - ones)), 1,
                          failed + b"not a number", windows_error=failed + b"end of input"))
    return cases


CASES += write_error_cases() + ctrl_z_cases()


WINE_COULD_NOT_START = b"Application could not be started"


def run(command, case, windows):
    # Wine itself now and then fails to start a program on a loaded machine,
    # and says so on standard output: that run is not the program's. With
    # standard output closed the message is lost: such a run (seen once in
    # the windows-x64 leg) ended with status 1 and nothing on standard
    # error, which the program never does there; one that did would fail
    # all three runs.
    for _ in range(3):
        done = run_once(command, case, windows)
        could_not_start = (done.stdout.startswith(WINE_COULD_NOT_START) or
                           (case["setup"] == "stdout-closed" and done.returncode == 1 and not done.stderr))
        if not (windows and could_not_start):
            break
    return done


def run_once(command, case, windows):
    setup = case["setup"]
    if setup == "stdin-closed":
        command = ["sh", "-c", 'exec "$@" 0<&-', "sh"] + command
    elif setup == "stdout-closed":
        command = ["sh", "-c", 'exec "$@" 1>&-', "sh"] + command
    elif setup == "memory-limit" and not windows:
        # 1 GiB of address space: far below 2000000000 four-byte items. A
        # 32-bit process cannot hold them anyway.
        command = ["sh", "-c", 'ulimit -v 1048576 && exec "$@"', "sh"] + command
    with tempfile.TemporaryFile() as stdin_file:
        stdin_file.write(case["stdin"])
        stdin_file.seek(0)
        stdin = None if setup == "stdin-closed" else stdin_file
        if setup == "stdin-folder":
            folder = os.open(os.path.dirname(os.path.abspath(__file__)), os.O_RDONLY | os.O_DIRECTORY)
            try:
                done = subprocess.run(command, stdin=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=120)
            finally:
                os.close(folder)
        elif setup.startswith("stdout-no-reader"):
            reader, writer = os.pipe()
            os.close(reader)
            ignore = setup.endswith("ignored")
            done = subprocess.run(command, stdin=stdin, stdout=writer, stderr=subprocess.PIPE, timeout=120,
                                  preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignore else None)
            os.close(writer)
            done.stdout = b""
        elif setup.startswith("stdout-reader-leaves"):
            done = reader_leaves(command, stdin, setup.endswith("ignored"))
        elif setup == "spliced-onward":
            done = spliced_onward(command, stdin)
        elif setup == "stopped-often":
            done = stopped_often(command, stdin)
        elif setup.startswith("stdout-limit:"):
            limit = int(setup.split(":")[1])
            ignore = not setup.endswith(":default")

            def limit_file_size():
                if ignore:
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

            with tempfile.TemporaryFile() as output:
                done = subprocess.run(command, stdin=stdin, stdout=output, stderr=subprocess.PIPE, timeout=120,
                                      preexec_fn=limit_file_size)
                output.seek(0)
                done.stdout = output.read()
        elif setup == "stdout-full":
            with open("/dev/full", "wb") as full:
                done = subprocess.run(command, stdin=stdin, stdout=full, stderr=subprocess.PIPE, timeout=120)
                done.stdout = b""
        else:
            done = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done


def reader_leaves(command, stdin, ignore_sigpipe):
    """Standard output a pipe whose reader takes READ_BEFORE_LEAVING bytes
    and closes it."""
    reader, writer = os.pipe()
    program = subprocess.Popen(command, stdin=stdin, stdout=writer, stderr=subprocess.PIPE,
                               preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignore_sigpipe
                               else None)
    os.close(writer)
    taken = bytearray()
    while len(taken) < READ_BEFORE_LEAVING:
        got = os.read(reader, READ_BEFORE_LEAVING - len(taken))
        if not got:
            break
        taken += got
    os.close(reader)
    stderr = program.stderr.read()
    program.wait(timeout=120)
    return subprocess.CompletedProcess(command, program.returncode, bytes(taken), stderr)


def stopped_often(command, stdin):
    """Standard output a pipe read slowly, so that the program waits in its
    writes, while it is stopped and continued every few milliseconds."""
    reader, writer = os.pipe()
    program = subprocess.Popen(command, stdin=stdin, stdout=writer, stderr=subprocess.PIPE)
    os.close(writer)
    done_reading = threading.Event()

    def stop_and_continue():
        while not done_reading.wait(0.003):
            try:
                os.kill(program.pid, signal.SIGSTOP)
                time.sleep(0.001)
                os.kill(program.pid, signal.SIGCONT)
            except ProcessLookupError:
                return

    stopper = threading.Thread(target=stop_and_continue)
    stopper.start()
    taken = bytearray()
    try:
        while got := os.read(reader, 1 << 16):
            taken += got
            time.sleep(0.0005)
    finally:
        done_reading.set()
        stopper.join()
        os.close(reader)
    stderr = program.stderr.read()
    program.wait(timeout=120)
    return subprocess.CompletedProcess(command, program.returncode, bytes(taken), stderr)


def spliced_onward(command, stdin):
    """Standard output a pipe whose reader moves the pages it gets into a
    chain of further pipes, without copying them, and only then copies the
    oldest into a file: the program meanwhile writes several megabytes on,
    and a page it wrote again after handing it over shows there."""
    f_setpipe_sz = 1031
    reader, writer = os.pipe()
    held = [os.pipe() for _ in range(4)]
    for _, held_writer in held:
        try:
            fcntl.fcntl(held_writer, f_setpipe_sz, 1 << 20)
        except OSError:
            pass
    program = subprocess.Popen(command, stdin=stdin, stdout=writer, stderr=subprocess.PIPE)
    os.close(writer)
    with tempfile.TemporaryFile() as output:
        in_held = [0] * len(held)
        turn = 0
        while True:
            # The oldest held pages to the file, then the pipe's into their place.
            held_reader, held_writer = held[turn]
            while in_held[turn] > 0:
                in_held[turn] -= os.splice(held_reader, output.fileno(), in_held[turn])
            moved = os.splice(reader, held_writer, 1 << 20)
            if moved == 0:
                break
            in_held[turn] = moved
            turn = (turn + 1) % len(held)
        for _ in held:
            held_reader, _ = held[turn]
            while in_held[turn] > 0:
                in_held[turn] -= os.splice(held_reader, output.fileno(), in_held[turn])
            turn = (turn + 1) % len(held)
        stderr = program.stderr.read()
        program.wait(timeout=120)
        output.seek(0)
        stdout = output.read()
    for pair in held:
        for end in pair:
            os.close(end)
    os.close(reader)
    return subprocess.CompletedProcess(command, program.returncode, stdout, stderr)


def expected_stdout(case, windows):
    if not windows:
        return case["stdout"]
    # Text mode writes "\r\n"; the command processor's PAUSE prompt follows
    # unless a write error ended the program first.
    stdout = case["stdout"].replace(b"\n", b"\r\n")
    if not case["setup"].startswith("stdout") and case["setup"] != "refused":
        stdout += WINDOWS_PAUSE_PROMPT
    return stdout


def option(name):
    values = [arg.split("=", 1)[1] for arg in sys.argv if arg.startswith("--%s=" % name)]
    return values[0] if values else None


# How the program must take vmsplice failing, by errno, after a page or at
# the first call: a refusal (from a filter on system calls, or the pipe's
# own) makes it copy the rest and go on, with every byte written; any other
# error is a write error, reported as one. (ENOSYS after a page, the
# library's own refusal, is the one blackbox-vmsplice-refused runs the whole
# table with; at the first call it is what a filter that refuses vmsplice
# outright gives.)
VMSPLICE_FAILURES = [
    ("ENOSYS", None),
    ("EPERM", None),
    ("EINVAL", None),
    ("ENOMEM", b"array-scaling: write error: Cannot allocate memory\n"),
]


def gives_huge_pages():
    """Whether fresh advised memory plainly gets huge pages on this machine,
    where the program must splice into a pipe: transparent huge pages of at
    most 4 MiB for advised memory, not refused to this process, and far more
    free in blocks of their size than the program's two regions."""
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            enabled = f.read()
        with open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size") as f:
            huge_page = int(f.read())
        with open("/proc/buddyinfo") as f:
            buddyinfo = f.read()
        with open("/proc/self/status") as f:
            refused = "THP_enabled:\t0" in f.read()
    except (OSError, ValueError):
        return False
    if ("[always]" not in enabled and "[madvise]" not in enabled) or huge_page > 4 << 20 or refused:
        return False
    page = os.sysconf("SC_PAGE_SIZE")
    huge_order = (huge_page // page).bit_length() - 1
    free = sum(int(count) * (page << order) for line in buddyinfo.splitlines()
               for order, count in enumerate(line.split()[4:]) if order >= huge_order)
    return free >= 256 << 20


def vmsplice_fails(command, library):
    """One long dialogue into a pipe for each of VMSPLICE_FAILURES, after a
    page and at the first call: a refusal gives the whole dialogue, status 0
    and no line; an error what came before it, status 1 and its line."""
    stdin = BEYOND_STACK_TYPED + b"\n"
    full = BEYOND_STACK_SCALED
    failed = 0
    for (name, error), when in itertools.product(VMSPLICE_FAILURES, ("after a page", "at once")):
        with tempfile.TemporaryDirectory() as folder:
            mark = os.path.join(folder, "spliced")
            env = dict(os.environ, LD_PRELOAD=os.path.abspath(library), VMSPLICE_FAILS_WITH=name,
                       VMSPLICE_MARK=mark)
            if when == "at once":
                env["VMSPLICE_FAILS_AT_ONCE"] = "1"
            done = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                  timeout=120)
            if not os.path.exists(mark):
                if gives_huge_pages():
                    print("FAIL the program did not splice into a pipe, where this machine gives huge pages")
                    return 1
                print("skipped: the program does not splice into a pipe here")
                return 77
        refusal = error is None
        cut_short = full.startswith(done.stdout) and len(done.stdout) < len(full)
        problems = []
        if not (done.stdout == full if refusal else cut_short):
            problems.append("stdout of %d bytes is not %s the dialogue's %d" % (
                len(done.stdout), "all of" if refusal else "the first bytes of", len(full)))
        if done.returncode != (0 if refusal else 1):
            problems.append("exit status %d, expected %d" % (done.returncode, 0 if refusal else 1))
        if done.stderr != (error or b""):
            problems.append("standard error %r, expected %r" % (done.stderr, error or b""))
        print("%s vmsplice failing with %s %s%s" % ("FAIL" if problems else "ok  ", name, when, "".join(
            "\n    " + problem for problem in problems)))
        failed += bool(problems)
    return 1 if failed else 0


def main():
    program = os.path.abspath(sys.argv[1])
    windows = "--windows" in sys.argv
    skip_memory_limit = "--no-memory-limit" in sys.argv
    emulator = option("emulator")
    command = (emulator.split() if emulator else ["wine"] if windows else []) + [program]
    held, refused = option("kernels"), option("refused")
    if held and not emulator and not kernel_sets.flags(held) <= (kernel_sets.processor_flags() or set()):
        print("skipped: this processor cannot run the %s kernels" % held)
        return 77
    failing = option("vmsplice-fails")
    if failing:
        return vmsplice_fails(command, failing)
    cases = CASES
    if refused:
        cases = [case("held to a set the processor cannot run", b"3\n1 -2 3\n", b"", 1,
                      b"built for the %s kernels only, which this processor cannot run" % refused.encode(),
                      "refused")]
    preload = option("preload")
    if preload:
        os.environ["LD_PRELOAD"] = os.path.abspath(preload)
    return check(command, cases, windows, skip_memory_limit)


def memory_steps(command):
    """The worked example under address-space limits stepped from where the
    program cannot even be loaded to where it runs, with standard output a
    pipe and a regular file: at each it either runs the dialogue, or ends at
    once with one line and status 1, never an abort; and a pipe, whose
    buffer is made larger where it can be, needs no more memory than a file.
    Then a long dialogue into a pipe the same way, which may also find its
    array too long, but never fails a write. Returns the problems found."""
    problems, refused, lowest_run = [], 0, {}
    for sink in ("pipe", "file"):
        for limit_kib in range(2048, 16384 + 1, 64):
            with tempfile.TemporaryFile() as output:
                done = subprocess.run(["sh", "-c", 'ulimit -v %d && exec "$@"' % limit_kib, "sh"] + command,
                                      input=b"3\n1 -2 3\n", stdout=subprocess.PIPE if sink == "pipe" else output,
                                      stderr=subprocess.PIPE, timeout=60)
                if sink == "file":
                    output.seek(0)
                    done.stdout = output.read()
            lines = done.stderr.splitlines()
            if done.returncode == 127 and (b"error while loading shared libraries" in done.stderr or
                                           done.stderr in (b"out of memory\n",
                                                           b"cannot allocate TLS data structures for initial thread\n")):
                continue  # the system's loader could not start it
            if done.returncode == 0 and done.stdout == scaled([1, -2, 3]) and not lines:
                lowest_run.setdefault(sink, limit_kib)
                continue
            if done.returncode == 1 and done.stdout == b"" and lines == [
                    b"array-scaling: not enough memory for the input and output buffers"]:
                refused += 1
                continue
            problems.append("stdout a %s, under ulimit -v %d: status %d, stdout %r, stderr %r" % (
                sink, limit_kib, done.returncode, done.stdout[:100], done.stderr[:200]))
    if refused == 0 and not problems:
        problems.append("no limit was found at which the program starts but cannot make its buffers")
    # Output of several pieces into a pipe: where the program splices, the
    # limits at which a region for the next piece cannot be had come after
    # the array is held, and that piece is copied instead.
    items = BEYOND_STACK[:100_000]
    stdin = typed(items) + b"\n"
    outcomes = {
        (0, scaled(items), b""),
        (1, b"", b"array-scaling: not enough memory for the input and output buffers\n"),
        (1, LENGTH_PROMPT, b"array-scaling: cannot hold %d items\n" % len(items)),
    }
    for limit_kib in range(2048, 16384 + 1, 128):
        done = subprocess.run(["sh", "-c", 'ulimit -v %d && exec "$@"' % limit_kib, "sh"] + command,
                              input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if done.returncode == 127 or (done.returncode, done.stdout, done.stderr) in outcomes:
            continue
        problems.append("%d items into a pipe, under ulimit -v %d: status %d, %d bytes of stdout, stderr %r" % (
            len(items), limit_kib, done.returncode, len(done.stdout), done.stderr[:200]))
    if len(lowest_run) < 2:
        problems.append("the dialogue ran under none of the limits, stdout a %s" % " or a ".join(
            sink for sink in ("pipe", "file") if sink not in lowest_run))
    elif lowest_run["pipe"] > lowest_run["file"]:
        problems.append("stdout a pipe needs ulimit -v %d, a file only %d" % (lowest_run["pipe"], lowest_run["file"]))
    return problems


def check(command, cases, windows=False, skip_memory_limit=False):
    """Runs the cases; prints one line each and returns the exit status."""
    passed = failed = skipped = 0
    for case in cases:
        if case["setup"] == "memory-limit" and skip_memory_limit:
            skipped += 1
            continue
        if case["setup"].startswith("stdout-limit") and windows:
            skipped += 1  # Windows has no file-size limit
            continue
        done = run(command, case, windows)
        want_stdout = expected_stdout(case, windows)
        if case["setup"].startswith("stdout-reader-leaves"):
            want_stdout = want_stdout[:READ_BEFORE_LEAVING]
        error_text = case["windows_error" if windows else "error"]
        line_end = b"\r\n" if windows else b"\n"
        problems = []
        if done.stdout != want_stdout:
            problems.append("stdout %r\n      expected %r" % (done.stdout[:300], want_stdout[:300]))
        status = case["windows_status" if windows else "status"]
        if done.returncode != status:
            problems.append("exit status %d, expected %d" % (done.returncode, status))
        lines = done.stderr.splitlines(keepends=True)
        if error_text is None and lines:
            problems.append("unexpected standard error %r" % done.stderr)
        if error_text is not None and lines != [b"array-scaling: " + error_text + line_end]:
            problems.append("standard error %r, expected one line with %r" % (done.stderr, error_text))
        if problems:
            failed += 1
            print("FAIL %s\n    %s" % (case["name"], "\n    ".join(problems)))
        else:
            passed += 1
            print("ok   %s" % case["name"])
    # Only the plain program: an emulator or a preloaded library moves the window.
    if windows or skip_memory_limit or len(command) > 1 or len(cases) < len(CASES) or "LD_PRELOAD" in os.environ:
        skipped += 1
    else:
        problems = memory_steps(command)
        if problems:
            failed += 1
            print("FAIL buffers under stepped memory limits\n    %s" % "\n    ".join(problems[:5]))
        else:
            passed += 1
            print("ok   buffers under stepped memory limits")
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
