"""The program on a terminal of an 8-bit character set: its byte stream is
replayed in an independent emulator (pyte) that reads every byte as one
ISO-8859-1 character, as an xterm or a Linux console in a Latin-1 locale
does. The keys the terminal sends are its single bytes too.

Usage: /usr/bin/python3 eight_bit.py PROGRAM FIXTURE_FOLDER [TIMEOUT]
with TALMOREN_BUILD, the build folder, in the environment: its
terminal_demo paints every glyph. Prints
"ok - NAME" or "FAIL - NAME" for every check and ends with status 1 when
one failed.
"""

import os
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Checks, Run, with_line  # noqa: E402

PROGRAM, SCREENS = sys.argv[1:3]
TIMEOUT = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
DEMO = os.path.join(os.environ["TALMOREN_BUILD"], "terminal_demo")

# A locale of the ISO-8859-1 set; the program needs only its name, not the
# locale itself installed.
LATIN1 = {"LC_ALL": "de_DE.ISO-8859-1"}
PROMPT = "WIND SPEED (MPH).........................>? "
LEAVE = b"\x1b[?1049l"  # the last of the hand-back

CHECKS = Checks(SCREENS, TIMEOUT)
check, check_equal, fixture = CHECKS.screen, CHECKS.equal, CHECKS.fixture


def fresh_settings():
    """The line settings of a new pseudo-terminal, as the program finds its
    own before it starts."""
    master, slave = os.openpty()
    try:
        return termios.tcgetattr(slave)
    finally:
        os.close(master)
        os.close(slave)


def latin1_run(program, env):
    run = Run(program, timeout=TIMEOUT, env=env)
    run.stream.use_utf8 = False  # every byte is one character of ISO-8859-1
    return run


def end_after_key_wait(run):
    """A key a second until the hand-back: the key wait drops keys typed
    during its pause. The exit status."""
    start = len(run.raw)
    for _ in range(int(TIMEOUT)):
        run.send(b"a")
        if run.wait_for(lambda s: LEAVE in run.raw[start:], within=1.0):
            break
    return run.wait_exit()


def typed_characters(name, env):
    """The bytes of the section sign and the pilcrow are typed as the
    characters 21 and 20 (not Ctrl-U and Ctrl-T) and shown again as the
    same bytes; the control keys keep their actions."""
    run = latin1_run(PROGRAM, env)
    try:
        first = fixture("first_question.txt")
        check(run, name + ": first question", first)
        start = len(run.raw)
        run.send(b"\xa7\xb6\xa7")
        check(run, name + ": typed characters shown as the same glyphs",
              with_line(first, 3, PROMPT + "\u00a7\u00b6\u00a7", "3,48"))
        echo = bytes(run.raw[start:])
        check_equal(name + ": the echo is the typed bytes, one a character",
                    True, b"\xa7\xb6\xa7" in echo and b"\xc2" not in echo)
        run.send(b"\x15")
        check(run, name + ": Ctrl-U as a control key still erases", first)
        run.send(b"12\x03")
        check(run, name + ": Ctrl-C still breaks", fixture("break.txt"))
        check_equal(name + ": a key after the pause ends with status 130", 130,
                    end_after_key_wait(run))
        check_equal(name + ": terminal line settings restored", fresh_settings(),
                    termios.tcgetattr(run.master))
    finally:
        run.close()


def demo_glyphs(name, env):
    """Every glyph of the code page: those that ISO-8859-1 has in their own
    form, a question mark for the others (box lines, symbols, Greek)."""
    run = latin1_run([DEMO, "pattern"], env)
    try:
        check(run, name + ": every glyph as Latin-1 shows it",
              fixture("demo_pattern_latin1.txt") + "-- cursor any\n")
        run.send(b"a")
        check_equal(name + ": a key ends the demo with status 0", 0, run.wait_exit())
    finally:
        run.close()


typed_characters("calculator", LATIN1)
typed_characters("calculator on the Linux console", dict(LATIN1, TERM="linux"))
demo_glyphs("demo", LATIN1)
demo_glyphs("demo, the set named by LANG", {"LC_ALL": "", "LC_CTYPE": "",
                                             "LANG": "fr_FR.ISO-8859-1"})
demo_glyphs("demo on the Linux console", dict(LATIN1, TERM="linux"))

sys.exit(CHECKS.finish())
