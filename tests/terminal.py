#!/usr/bin/env python3
"""Runs the program on a real pseudo-terminal, as a person at a console meets it.

usage: terminal.py PROGRAM [--sanitized]
  --sanitized  a sanitizer build: the resident memory at the pause is not checked
"""
import fcntl
import os
import resource
import select
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

PAUSE_PROMPT = b"Press any key to continue . . . "


def still_running(pid):
    """Whether the child pid has not ended, without reaping it."""
    return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None


def type_at(master, data, running, timeout=60.0):
    """Writes data to a terminal's master side as typing does. A program
    that has ended, or takes no input for timeout seconds, fails the check:
    nobody would ever read the terminal's full input queue, and a plain
    write would wait for ever."""
    flags = fcntl.fcntl(master, fcntl.F_GETFL)
    fcntl.fcntl(master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        rest = memoryview(data)
        deadline = time.monotonic() + timeout
        while rest:
            if not running():
                raise AssertionError("the program ended with %d bytes left to type" % len(rest))
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the program took no input for %d s" % timeout)
            _, writable, _ = select.select([], [master], [], min(left, 0.1))
            if writable:
                try:
                    rest = rest[os.write(master, rest):]
                    deadline = time.monotonic() + timeout
                except BlockingIOError:
                    pass
    finally:
        fcntl.fcntl(master, fcntl.F_SETFL, flags)


class Console:
    def __init__(self, program, argv=None, env=None, ignored=(), address_space=None):
        """ignored: signals the program is started with ignored (as nohup
        starts it); address_space: a limit on it, in bytes."""
        self.master, self.slave = os.openpty()
        self.before = termios.tcgetattr(self.slave)
        self.pid = os.fork()
        if self.pid == 0:
            # The terminal becomes the child's controlling one, so that Ctrl-C
            # and hang-ups reach it as they would at a console.
            os.setsid()
            fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(self.slave, fd)
            for signal_number in ignored:
                signal.signal(signal_number, signal.SIG_IGN)
            # SIGQUIT's core dump is not what any test looks at.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if address_space:
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
            os.execve(program, argv or [program], env or os.environ)
        self.screen = b""

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while text not in self.screen:
            left = deadline - time.monotonic()
            if left <= 0 or not self.read_some(left):
                raise AssertionError("waited for %r, screen is %r" % (text, self.screen))

    def read_some(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            self.screen += os.read(self.master, 65536)
        except OSError:
            return False
        return True

    def settle(self, seconds=0.3):
        """Whatever arrives within a short while: shows what was NOT written."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.read_some(deadline - time.monotonic())

    def type(self, data):
        type_at(self.master, data, lambda: still_running(self.pid))

    def modes(self):
        return termios.tcgetattr(self.slave)

    def finish(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.settle(0.1)
                return status
            self.read_some(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        raise AssertionError("program did not end; screen %r" % self.screen)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def dialogue_up_to_pause(program, typed_in_one_line=False, ignored=()):
    console = Console(program, ignored=ignored)
    console.wait_for(b"enter lenght of your array\r\n")
    console.settle()
    assert b"enter items" not in console.screen, "second prompt before the length was typed"
    if typed_in_one_line:
        console.type(b"3 1 -2 3\n")
        console.wait_for(b"enter items of your array\r\n\r\n1-23\r\n\r\n4 -8 12 \r\n" + PAUSE_PROMPT)
    else:
        console.type(b"3\n")
        console.wait_for(b"3\r\nenter items of your array\r\n")
        console.type(b"1 -2\n")
        console.settle()
        assert b"1-23" not in console.screen, "echo line before the last item was typed"
        console.type(b"3\n")
        console.wait_for(b"1 -2\r\n3\r\n\r\n1-23\r\n\r\n4 -8 12 \r\n" + PAUSE_PROMPT)
    console.settle()
    assert os.waitpid(console.pid, os.WNOHANG) == (0, 0), "the pause did not wait for a key"
    return console


def key_ends_the_pause(program):
    console = dialogue_up_to_pause(program)
    assert console.modes() != console.before, "the pause did not switch to single-key input"
    console.type(b"x")  # no Enter
    status = console.finish()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "exit status %r" % status
    assert console.screen.endswith(PAUSE_PROMPT + b"\r\n"), "key echoed or no line end: %r" % console.screen
    assert console.modes() == console.before, "terminal modes changed"
    console.close()


def typed_ahead_line_is_read_at_once(program):
    console = dialogue_up_to_pause(program, typed_in_one_line=True)
    console.type(b"\x1b[A")  # an arrow key: several bytes, one key
    status = console.finish()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "exit status %r" % status
    assert console.modes() == console.before, "terminal modes changed"
    console.close()


# The keys that make the terminal itself send a signal.
TYPED_SIGNALS = {"ctrl-c": (b"\x03", signal.SIGINT), "ctrl-backslash": (b"\x1c", signal.SIGQUIT)}


def ending_signal_restores_terminal(program, how):
    console = dialogue_up_to_pause(program)
    if how in TYPED_SIGNALS:
        key, expected = TYPED_SIGNALS[how]
        console.type(key)
    else:
        expected = {"hang-up": signal.SIGHUP, "termination": signal.SIGTERM}[how]
        os.kill(console.pid, expected)
    status = console.finish()
    assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == expected, "status %r" % status
    assert console.modes() == console.before, "terminal modes changed"
    console.close()


def ignored_signal_stays_ignored_at_pause(program):
    """Started with hang-ups ignored, as nohup starts it: a hang-up at the
    pause leaves it waiting, and a key still ends it."""
    console = dialogue_up_to_pause(program, ignored=(signal.SIGHUP,))
    os.kill(console.pid, signal.SIGHUP)
    console.settle()
    assert os.waitpid(console.pid, os.WNOHANG) == (0, 0), "an ignored hang-up ended the pause"
    console.type(b"x")
    status = console.finish()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "exit status %r" % status
    assert console.modes() == console.before, "terminal modes changed"
    console.close()


def terminal_gone_at_pause(program):
    """The terminal goes away while the program waits at the pause with
    hang-ups ignored (as nohup starts it, when its window is closed): every
    read fails from then on, and the pause ends, as the dialogue did,
    instead of waiting for a key that cannot come."""
    console = dialogue_up_to_pause(program, ignored=(signal.SIGHUP,))
    os.close(console.master)
    deadline = time.monotonic() + 10
    try:
        while True:
            pid, status = os.waitpid(console.pid, os.WNOHANG)
            if pid:
                break
            assert time.monotonic() < deadline, "the pause still waits 10 s after its terminal went away"
            time.sleep(0.05)
    finally:
        if not pid:
            os.kill(console.pid, signal.SIGKILL)
            os.waitpid(console.pid, 0)
        os.close(console.slave)
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "status %r" % status


# A dialogue of two items whose second read fails after a 5, up to its
# diagnostic.
FIVE_THEN_FAILED = b"enter items of your array\r\n\r\n50\r\n\r\n20 0 \r\n"


def failure_still_pauses(program, typed, shown, address_space=None):
    """A dialogue that fails (typed at the first prompt): what it shows,
    its diagnostic last, then the pause, so that a console opened for the
    program stays to show them; a key ends it, with status 1."""
    console = Console(program, address_space=address_space)
    console.wait_for(b"enter lenght of your array\r\n")
    console.type(typed)
    console.wait_for(shown + PAUSE_PROMPT)
    console.settle()
    assert os.waitpid(console.pid, os.WNOHANG) == (0, 0), "the pause did not wait for a key"
    console.type(b"x")
    status = console.finish()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1, "exit status %r" % status
    console.close()


SHELL_PROMPT = b"dash$ "


def shell_with_program_at_pause(program):
    """An interactive shell without a line editor, where the program is a job
    of its own, as at a plain console; returns with the program at its pause."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PS1": SHELL_PROMPT.decode(), "TERM": "dumb"}
    console = Console("/bin/dash", ["dash", "-i"], env)
    console.wait_for(SHELL_PROMPT)
    console.type(program.encode() + b"\n")
    console.wait_for(b"enter lenght of your array\r\n")
    console.type(b"2 5 6\n")
    console.wait_for(b"\r\n56\r\n\r\n20 24 \r\n" + PAUSE_PROMPT)
    console.settle()
    return console


def arrow_key_taken_whole(program):
    """An arrow key at the pause sends several bytes: the pause takes them
    all, and none reaches the shell's next command line."""
    console = shell_with_program_at_pause(program)
    console.type(b"\x1b[A")
    console.wait_for(b"\r\n" + SHELL_PROMPT)
    console.type(b"echo status=$?\n")
    console.wait_for(b"status=0\r\n")
    console.type(b"exit\n")
    console.finish()
    console.close()


def stop_and_resume_at_pause(program, change_modes_while_stopped, stops=1):
    """Ctrl-Z at the pause, then fg, stops times: each stop leaves the shell
    the modes that the last resume found, and each resume waits for the key
    again, its prompt shown again."""
    console = shell_with_program_at_pause(program)
    waiting_modes = console.modes()
    assert waiting_modes != console.before, "the pause did not switch to single-key input"
    expected_after = console.before
    for stop in range(1, stops + 1):
        console.type(b"\x1a")  # Ctrl-Z
        console.wait_for(b"Stopped")
        console.wait_for(SHELL_PROMPT, timeout=5)
        console.settle()
        assert console.modes() == expected_after, "terminal left in single-key mode while stopped (stop %d)" % stop

        if change_modes_while_stopped:
            console.type(b"stty erase '^H'\n")
            console.wait_for(b"stty erase '^H'\r\n" + SHELL_PROMPT)
            expected_after = console.modes()
            assert expected_after != console.before
        console.screen = b""
        console.type(b"fg\n")
        console.wait_for(b"fg\r\n")
        deadline = time.monotonic() + 5
        while console.modes() == expected_after and time.monotonic() < deadline:
            console.settle(0.05)
        assert console.modes() != expected_after, "the resumed pause is not in single-key mode (stop %d)" % stop
        # The shell has written the job's name; the prompt is shown again after it.
        console.wait_for(b"\r\n\r" + PAUSE_PROMPT)
    console.type(b"x")  # one key, no Enter
    console.wait_for(b"\r\n" + SHELL_PROMPT)
    assert b"x" not in console.screen.split(b"fg\r\n", 1)[1], "key echoed: %r" % console.screen
    assert console.modes() == expected_after, "terminal modes not as they were at resume"
    console.type(b"echo status=$?\n")
    console.wait_for(b"status=0\r\n")
    console.type(b"exit\n")
    console.finish()
    console.close()


def read_error_inside_a_number(program):
    """Standard input is a terminal whose other end closes while the program
    waits for the rest of a number: the read fails with EIO, and that item,
    not the next, is the one that failed."""
    master, slave = os.openpty()
    tty.setraw(slave)  # "123" reaches the program without a line end
    child = subprocess.Popen([program], stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(slave)
    os.write(master, b"2 123")
    shown = b""
    deadline = time.monotonic() + 10
    while b"enter items of your array\n" not in shown:
        ready, _, _ = select.select([child.stdout], [], [], max(0, deadline - time.monotonic()))
        assert ready, "no second prompt: %r" % shown
        shown += os.read(child.stdout.fileno(), 4096)
    time.sleep(0.2)  # the program now waits for more of "123"
    os.close(master)
    rest, error = child.communicate(timeout=10)
    expected = b"enter lenght of your array\nenter items of your array\n\n00\n\n0 0 \n"
    assert shown + rest == expected, "standard output %r" % (shown + rest)
    assert error == b"array-scaling: item 1 of 2: cannot read standard input: Input/output error\n", \
        "standard error %r" % error
    assert child.returncode == 1, "exit status %d" % child.returncode


DIALOGUE = b"enter lenght of your array\nenter items of your array\n\n1-23\n\n4 -8 12 \n"


def pause_with_output_redirected(program, sink, stopped=False):
    """Standard input a terminal, standard output a pipe or a file (as in
    `array-scaling | tee log`): the person at the terminal still gets the
    pause, and ends it with a key. stopped: first stopped at the pause and
    continued, as by Ctrl-Z and fg, which shows the prompt again only where
    standard output is a screen: the output gets nothing more."""
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    with tempfile.TemporaryFile() as output_file:
        # A stop is discarded in a session of its own (an orphaned process
        # group): there, a process group of its own.
        child = subprocess.Popen([program], stdin=slave, stderr=subprocess.PIPE, start_new_session=not stopped,
                                 preexec_fn=os.setpgrp if stopped else None,
                                 stdout=subprocess.PIPE if sink == "pipe" else output_file)

        def output_so_far():
            if sink == "pipe":
                return os.read(child.stdout.fileno(), 65536) if select.select([child.stdout], [], [], 0.05)[0] else b""
            time.sleep(0.05)
            output_file.seek(0)
            return output_file.read()

        os.write(master, b"3 1 -2 3\n")
        shown = b""
        deadline = time.monotonic() + 10
        while not shown.endswith(PAUSE_PROMPT) and time.monotonic() < deadline and child.poll() is None:
            shown = shown + output_so_far() if sink == "pipe" else output_so_far()
        time.sleep(0.3)
        try:
            assert child.poll() is None, "the pause did not wait for a key (status %r), output %r" % (
                child.returncode, shown)
            assert shown == DIALOGUE + PAUSE_PROMPT, "output %r" % shown
            if stopped:
                stop_and_continue_at_pause(child.pid, slave, before)
            os.write(master, b"x")
            child.wait(timeout=10)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        rest = child.stdout.read() if sink == "pipe" else output_so_far()[len(shown):]
        assert rest == b"\n", "after the key: %r" % rest
        assert child.returncode == 0, "exit status %d" % child.returncode
        assert child.stderr.read() == b"", "standard error written"
        assert termios.tcgetattr(slave) == before, "terminal modes changed"
    os.close(master)
    os.close(slave)


def stop_and_continue_at_pause(pid, terminal, before):
    """SIGTSTP, as Ctrl-Z sends it, then SIGCONT once the program has
    stopped; returns when the pause waits for its key again."""
    def waits_for_key():
        return termios.tcgetattr(terminal) != before

    def state():
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]

    os.kill(pid, signal.SIGTSTP)
    deadline = time.monotonic() + 5
    while state() != "T":
        assert time.monotonic() < deadline, "the program did not stop at SIGTSTP"
        time.sleep(0.02)
    assert not waits_for_key(), "terminal left in single-key mode while stopped"
    os.kill(pid, signal.SIGCONT)
    deadline = time.monotonic() + 5
    while not waits_for_key():
        assert time.monotonic() < deadline, "the continued pause is not in single-key mode"
        time.sleep(0.02)
    time.sleep(0.2)


def no_pause_with_input_redirected(program, source):
    """Standard output a terminal, standard input a pipe or a file: nobody
    can press a key where the input comes from, so the program ends at once,
    without the pause's prompt."""
    master, slave = os.openpty()
    with tempfile.TemporaryFile() as input_file:
        input_file.write(b"3 1 -2 3\n")
        input_file.seek(0)
        child = subprocess.Popen([program], stdin=subprocess.PIPE if source == "pipe" else input_file, stdout=slave,
                                 stderr=slave, start_new_session=True)
        if source == "pipe":
            child.stdin.write(b"3 1 -2 3\n")
            child.stdin.close()
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            raise AssertionError("the program waited with standard input a %s" % source)
    os.close(slave)
    screen = b""
    while select.select([master], [], [], 0.2)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        screen += chunk
    os.close(master)
    assert screen == DIALOGUE.replace(b"\n", b"\r\n"), "screen %r" % screen
    assert child.returncode == 0, "exit status %d" % child.returncode


def ends_with(file, text):
    if os.fstat(file.fileno()).st_size < len(text):
        return False
    file.seek(-len(text), os.SEEK_END)
    return file.read(len(text)) == text


def status_of(pid, field):
    """A field of /proc/PID/status, in KiB."""
    with open("/proc/%d/status" % pid) as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))


def memory_at_the_pause(program, sink, items):
    """items of 7 typed at the terminal, standard output a file or a pipe read
    by a copying reader: at the pause, the resident and peak memory in KiB."""
    master, slave = os.openpty()
    modes = termios.tcgetattr(slave)
    modes[3] &= ~termios.ECHO  # nobody reads the echo here
    termios.tcsetattr(slave, termios.TCSANOW, modes)
    output_file = tempfile.TemporaryFile()
    reader, writer = os.pipe() if sink == "pipe" else (None, None)
    piped = bytearray()

    def take_piped():
        # The last bytes before the pause are its prompt.
        while True:
            chunk = os.read(reader, 1 << 20)
            if not chunk:
                return
            piped.extend(chunk[-len(PAUSE_PROMPT):])
            del piped[:-len(PAUSE_PROMPT)]

    def paused():
        if sink == "pipe":
            return bytes(piped) == PAUSE_PROMPT
        return ends_with(output_file, PAUSE_PROMPT)

    child = subprocess.Popen([program], stdin=slave, stdout=writer if sink == "pipe" else output_file,
                             stderr=subprocess.PIPE, start_new_session=True)
    draining = None
    if sink == "pipe":
        os.close(writer)
        draining = threading.Thread(target=take_piped, daemon=True)
        draining.start()
    try:
        line = b"7 " * 1000 + b"\n"  # within a terminal line's limit
        type_at(master, b"%d\n" % items + line * (items // 1000), lambda: child.poll() is None)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and child.poll() is None and not paused():
            time.sleep(0.05)
        assert child.poll() is None, "the program ended before the pause: status %r" % child.returncode
        assert paused(), "no pause prompt within a minute"
        memory = status_of(child.pid, "VmRSS"), status_of(child.pid, "VmHWM")
        os.write(master, b"x")
        child.wait(timeout=10)
        assert child.returncode == 0, "exit status %d, %r" % (child.returncode, child.stderr.read())
        return memory
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        if draining:
            draining.join(timeout=10)
            os.close(reader)
        output_file.close()
        os.close(master)
        os.close(slave)


# What the buffers of a dialogue into a file add to its resident memory at
# most, when they are given back before the pause: the pages the allocator
# keeps for itself (here 30 KiB). Those kept at the pause add their whole
# size: a file's 1 MiB, a pipe's 2 MiB region.
BUFFERS_LEFT_KIB = 512


def memory_given_back(program, sink, items=10**7):
    """A long array typed at the terminal: while the program waits at the
    pause, it holds less than 8 MiB resident where its array alone took 38
    MiB, and no more than an empty dialogue into a file, whose output buffer
    was hardly touched, and BUFFERS_LEFT_KIB (the array and the buffers are
    given back before the pause, which may wait for hours); and at its peak
    no more than an empty dialogue's peak, the array's 4 bytes an item and 8
    MiB, whatever the output's length (the output's memory is given back as
    it is written)."""
    empty_kib, empty_peak_kib = memory_at_the_pause(program, sink, 0)
    untouched_kib = empty_kib if sink == "file" else memory_at_the_pause(program, "file", 0)[0]
    resident_kib, peak_kib = memory_at_the_pause(program, sink, items)
    assert resident_kib < 8 * 1024, "%d KiB resident at the pause" % resident_kib
    assert resident_kib <= untouched_kib + BUFFERS_LEFT_KIB, \
        "%d KiB resident at the pause, where an empty dialogue into a file holds %d KiB" % (
            resident_kib, untouched_kib)
    allowed_kib = empty_peak_kib + 4 * items // 1024 + 8 * 1024
    assert peak_kib <= allowed_kib, "a peak of %d KiB, where %d KiB are allowed (%d KiB for no items)" % (
        peak_kib, allowed_kib, empty_peak_kib)


def main():
    program = os.path.abspath(sys.argv[1])
    sanitized = "--sanitized" in sys.argv[2:]
    checks = [
        ("a key ends the pause, modes restored", lambda: key_ends_the_pause(program)),
        ("a typed-ahead line is read at once", lambda: typed_ahead_line_is_read_at_once(program)),
        ("Ctrl-C at the pause restores modes", lambda: ending_signal_restores_terminal(program, "ctrl-c")),
        ("Ctrl-\\ at the pause restores modes", lambda: ending_signal_restores_terminal(program, "ctrl-backslash")),
        ("hang-up at the pause restores modes", lambda: ending_signal_restores_terminal(program, "hang-up")),
        ("termination at the pause restores modes", lambda: ending_signal_restores_terminal(program, "termination")),
        ("an ignored hang-up stays ignored at the pause", lambda: ignored_signal_stays_ignored_at_pause(program)),
        ("the terminal gone at the pause ends it", lambda: terminal_gone_at_pause(program)),
        ("a failed read still pauses", lambda: failure_still_pauses(
            program, b"2 5 x\n", FIVE_THEN_FAILED + b"array-scaling: item 2 of 2: not a number\r\n")),
        # Ctrl-D ends the input, not the terminal: a key can still be pressed.
        ("end of input typed at the terminal still pauses", lambda: failure_still_pauses(
            program, b"2 5\n\x04", FIVE_THEN_FAILED + b"array-scaling: item 2 of 2: end of input\r\n")),
        ("an arrow key at the pause leaves nothing for the shell", lambda: arrow_key_taken_whole(program)),
        ("Ctrl-Z and fg at the pause, from a plain shell",
         lambda: stop_and_resume_at_pause(program, change_modes_while_stopped=False)),
        ("modes changed while stopped are kept after fg",
         lambda: stop_and_resume_at_pause(program, change_modes_while_stopped=True)),
        ("a second Ctrl-Z and fg at the pause, as the first",
         lambda: stop_and_resume_at_pause(program, change_modes_while_stopped=False, stops=2)),
        ("a read error inside a number fails that item", lambda: read_error_inside_a_number(program)),
        ("the pause waits with standard output a pipe", lambda: pause_with_output_redirected(program, "pipe")),
        ("the pause waits with standard output a file", lambda: pause_with_output_redirected(program, "file")),
        ("stopped and continued at the pause, standard output a file",
         lambda: pause_with_output_redirected(program, "file", stopped=True)),
        ("no pause with standard input a pipe", lambda: no_pause_with_input_redirected(program, "pipe")),
        ("no pause with standard input a file", lambda: no_pause_with_input_redirected(program, "file")),
    ]
    # A sanitizer's shadow memory and quarantine keep what the program gives back.
    if not sanitized:
        checks.append(("memory given back before the pause", lambda: memory_given_back(program, "file")))
        checks.append(("memory given back, standard output a pipe", lambda: memory_given_back(program, "pipe")))
        # A sanitizer reserves more address space than the limit allows.
        checks.append(("an array that cannot be held still pauses", lambda: failure_still_pauses(
            program, b"2000000000\n", b"array-scaling: cannot hold 2000000000 items\r\n", address_space=256 << 20)))
    passed = failed = 0
    for name, check in checks:
        try:
            check()
            passed += 1
            print("ok   " + name)
        except AssertionError as problem:
            failed += 1
            print("FAIL %s\n    %s" % (name, problem))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
