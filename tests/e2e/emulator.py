"""The program in a pseudo-terminal whose every byte goes to an independent
terminal emulator (pyte), so that tests and measurements read the screen
that this exact byte stream produces.

Run with Debian's /usr/bin/python3, which has the python3-pyte module.
"""

import difflib
import errno
import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import time

import pyte


def _end_on_signal(number, _frame):
    """A TERM or HUP ends the script through its exit, so that its finally
    blocks close the programs it runs."""
    raise SystemExit(128 + number)


signal.signal(signal.SIGTERM, _end_on_signal)
signal.signal(signal.SIGHUP, _end_on_signal)


def _set_size(fd, lines, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))


class Run:
    """One run of the program on a pseudo-terminal of the given size.
    `program` is its path, or a list of arguments (to run it under a tool)."""

    def __init__(self, program, lines=25, columns=80, env=None, timeout=30.0):
        self.timeout = timeout
        self.raw = bytearray()
        self.screen = pyte.Screen(columns, lines)
        self.stream = pyte.ByteStream(self.screen)
        master, slave = os.openpty()
        _set_size(slave, lines, columns)
        environment = dict(os.environ)
        for name in ("LPT1", "NO87"):
            environment.pop(name, None)
        environment["TERM"] = "xterm"
        environment.update(env or {})
        # A session of its own with the pseudo-terminal as its controlling
        # terminal, so /dev/tty, SIGWINCH and the foreground group work.
        self.process = subprocess.Popen(
            [program] if isinstance(program, str) else list(program),
            stdin=slave,
            stdout=slave,
            stderr=slave,
            env=environment,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
        )
        os.close(slave)
        self.master = master
        self.status = None

    # --- bytes ---------------------------------------------------------------

    def pump(self, wait):
        """Reads what has arrived within `wait` seconds; False at the end."""
        ready, _, _ = select.select([self.master], [], [], wait)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError as e:
            if e.errno == errno.EIO:
                return False
            raise
        if not data:
            return False
        self.raw += data
        self.stream.feed(data)
        return True

    def settle(self, quiet=0.3):
        """Reads until nothing has come for `quiet` seconds (for counting the
        bytes of a step after its screen is shown)."""
        end = time.monotonic() + self.timeout
        while time.monotonic() < end:
            before = len(self.raw)
            if not self.pump(quiet):
                return
            if len(self.raw) == before:
                return

    def send(self, data):
        os.write(self.master, data)

    def resize(self, lines, columns):
        """A new size; the emulator's cells are filled with "E" (as after a
        terminal that reflowed or lost its contents), so only what the
        program paints again shows."""
        self.screen.resize(lines, columns)
        self.screen.alignment_display()
        _set_size(self.master, lines, columns)

    # --- the screen ----------------------------------------------------------

    def state(self):
        """The screen as text (trailing blanks trimmed), then the cursor line:
        "-- cursor LINE,COLUMN" from 1, or "-- cursor hidden"."""
        lines = [line.rstrip() for line in self.screen.display]
        c = self.screen.cursor
        if c.hidden:
            lines.append("-- cursor hidden")
        else:
            lines.append("-- cursor %d,%d" % (c.y + 1, c.x + 1))
        return "\n".join(lines) + "\n"

    def wait_for(self, predicate, within=None):
        """Reads until predicate(state) holds; False after the timeout (or
        after `within` seconds)."""
        end = time.monotonic() + (self.timeout if within is None else within)
        while True:
            if predicate(self.state()):
                return True
            if time.monotonic() > end:
                return False
            if not self.pump(0.05) and not predicate(self.state()):
                # The program has gone: what it left is all there is.
                return predicate(self.state())

    def wait_state(self, expected):
        """Waits until the screen is exactly `expected`; a last line
        "-- cursor any" leaves the cursor out."""
        if expected.endswith("-- cursor any\n"):
            head = expected[: -len("-- cursor any\n")]
            return self.wait_for(lambda s: s[: s.rindex("-- cursor")] == head)
        return self.wait_for(lambda s: s == expected)

    def wait_exit(self):
        """Reads until the program has ended; its exit status, or None."""
        return self.wait_exit_within(self.timeout)

    def wait_exit_within(self, seconds):
        """Reads until the program has ended, at most `seconds`; its exit
        status, or None while it still runs."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            alive = self.pump(0.05)
            code = self.process.poll()
            if code is not None:
                while self.pump(0.05) and select.select([self.master], [], [], 0)[0]:
                    pass
                self.status = code
                return code
            if not alive:
                try:
                    self.status = self.process.wait(timeout=max(0.0, end - time.monotonic()))
                except subprocess.TimeoutExpired:
                    break
                return self.status
        return None

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        os.close(self.master)


def with_line(state, number, text, cursor):
    """The screen with line `number` replaced and the cursor at `cursor`."""
    rows = state.rstrip("\n").split("\n")
    rows[number - 1] = text.rstrip()
    rows[25] = "-- cursor " + cursor
    return "\n".join(rows) + "\n"


class Checks:
    """The checks of one script: "ok - NAME" or "FAIL - NAME" with the
    difference for each, and a summary with the script's status at the end.
    Expected screens come from the fixture folder `screens`."""

    def __init__(self, screens, timeout):
        self.screens = screens
        self.timeout = timeout
        self.passed = 0
        self.failed = []

    def fixture(self, name):
        with open(os.path.join(self.screens, name), encoding="utf-8") as f:
            return f.read()

    def screen(self, run, name, expected):
        """Waits for `run` to show `expected`; true when it did."""
        if run.wait_state(expected):
            self.passed += 1
            print("ok - " + name)
            return True
        self.failed.append(name)
        print("FAIL - %s (after %gs the screen differs; - expected, + shown)" % (name, self.timeout))
        for line in difflib.unified_diff(
            expected.splitlines(), run.state().splitlines(), lineterm="", n=1
        ):
            print("    " + line)
        return False

    def check(self, name, ok, *detail):
        """Counts the check `name`: passed when `ok`; a failure prints each
        non-empty `detail` below its line, indented."""
        if ok:
            self.passed += 1
            print("ok - " + name)
            return
        self.failed.append(name)
        print("FAIL - " + name)
        for text in detail:
            if text:
                print("    " + text.replace("\n", "\n    "))

    def equal(self, name, expected, actual):
        if expected == actual:
            self.passed += 1
            print("ok - " + name)
        else:
            self.failed.append(name)
            print("FAIL - %s: expected %r, got %r" % (name, expected, actual))

    def finish(self):
        """Prints the summary; the script's exit status."""
        print("%d passed, %d failed" % (self.passed, len(self.failed)))
        if self.failed:
            print("failed: " + ", ".join(self.failed))
            return 1
        return 0
