"""The terminal after the orderly end and after each fatal signal: the program
runs in a pseudo-terminal (every byte kept, the screen followed by pyte); a
worked cycle is answered and X or x is pressed at the key menu, or an answer is
typed and SIGTERM, SIGHUP, SIGINT or SIGQUIT comes. From the moment the
alternate screen is left, nothing may reach the normal screen: the bytes after
it may only set modes back (terminal modes, attributes, the cursor shape, the
keypad), never write a character, a line end, a cursor move or an erase.

Usage: /usr/bin/python3 hand_back.py PROGRAM FIXTURE_FOLDER [TIMEOUT]
Prints "ok - NAME" or "FAIL - NAME" for every check and ends with status 1
when one failed.
"""

import os
import re
import resource
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Checks, Run  # noqa: E402

PROGRAM = sys.argv[1]
SCREENS = sys.argv[2]
TIMEOUT = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0

CHECKS = Checks(SCREENS, TIMEOUT)
check = CHECKS.check
fixture = CHECKS.fixture

LEAVE_ALTERNATE = re.compile(rb"\x1b\[\?(1049|1047|47)l")
# Sequences that change no cell and do not move the cursor: set and reset
# modes, attributes, the cursor shape, the keypad modes, and the title
# stack's pop that an entry's alternate screen string holds.
HARMLESS = re.compile(rb"\x1b\[[0-9;?]*[hlm]|\x1b\[[0-9]* q|\x1b[=>]|\x1b\[2[23];[0-9;]*t")

# The move below the answer, CAN, harmless sequences and the leave.
MOVE_THEN_LEAVE = re.compile(rb"\x1b\[3;47H\r\n\x18?(?:" + HARMLESS.pattern + rb")*\x1b\[\?1049l$")

def after_leaving(raw):
    """The bytes after the last time the alternate screen was left; None when
    it never was."""
    last = None
    for m in LEAVE_ALTERNATE.finditer(raw):
        last = m
    return None if last is None else raw[last.end():]


def reaching_the_screen(tail):
    """What is left of `tail` once the harmless sequences are taken out."""
    return HARMLESS.sub(b"", tail)


def handed_back(name, cause, end):
    """Checks the bytes `end` that came after `cause`: the alternate screen
    is left and, after that, nothing reaches the normal screen. Returns the
    bytes after the leave; None when it was not left."""
    tail = after_leaving(end)
    check(name + ": the alternate screen is left", tail is not None,
          "bytes after %s: %r" % (cause, end[-200:]))
    if tail is None:
        return None
    rest = reaching_the_screen(tail)
    check(name + ": nothing reaches the normal screen", rest == b"",
          "after the alternate screen was left: %r" % tail,
          "of which reaches the screen: %r" % rest)
    return tail


def end_with(key):
    name = "end with %s" % key.decode()
    run = Run(PROGRAM, timeout=TIMEOUT)
    try:
        if not run.wait_state(fixture("first_question.txt")):
            check(name + ": first question", False, "the first question was not shown")
            return
        for answer in (b"80", b"4", b"N", b"6", b"50", b"5", b"40"):
            run.send(answer + b"\r")
        if not run.wait_state(fixture("cycle_n.txt")):
            check(name + ": key menu", False, "the results and key menu were not shown")
            return
        # Everything up to the key menu has arrived: what follows is the end.
        start = len(run.raw)
        run.send(key)
        status = run.wait_exit()
        check(name + ": exit status 0", status == 0, "status: %r" % (status,))
        handed_back(name, "the key", bytes(run.raw[start:]))
    finally:
        run.close()


def end_by_signal(sig, status):
    """A fatal signal while an answer is typed: the cursor goes to the line
    below the answer and then the alternate screen is left, so nothing of
    the end reaches the normal screen, where the shell's earlier lines are."""
    name = "end by %s" % signal.Signals(sig).name
    run = Run(PROGRAM, timeout=TIMEOUT)
    try:
        if not run.wait_state(fixture("first_question.txt")):
            check(name + ": first question", False, "the first question was not shown")
            return
        run.send(b"12")
        if not run.wait_for(lambda s: s.split("\n")[2].endswith(">? 12")):
            check(name + ": the answer typed", False, run.state())
            return
        start = len(run.raw)
        run.process.send_signal(sig)
        code = run.wait_exit()
        check(name + ": ended by the signal", code == status, "status: %r" % (code,))
        end = bytes(run.raw[start:])
        tail = handed_back(name, "the signal", end)
        if tail is None:
            return
        # The answer "12" ends at column 46 of line 3: the cursor after it,
        # then the start of the next line, then only modes up to the leave.
        before = end[: len(end) - len(tail)]
        check(name + ": the cursor below the answer before the alternate screen is left",
              MOVE_THEN_LEAVE.search(before) is not None, "bytes before: %r" % before[-200:])
    finally:
        run.close()


# SIGQUIT's own action dumps core: no core file from these runs. A signal
# ignored here (as a shell ignores SIGINT and SIGQUIT for a command it runs
# in the background) would stay ignored in the program, which keeps a
# signal its caller ignored: each has its own action again.
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
for fatal in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
    signal.signal(fatal, signal.SIG_DFL)
end_with(b"X")
end_with(b"x")
for fatal in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
    end_by_signal(fatal, -fatal)

sys.exit(CHECKS.finish())
