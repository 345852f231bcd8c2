"""The calculator on terminals of other kinds, each told by TERM and its
terminfo entry. The byte stream is replayed in pyte made to act as a
terminal without background colour erase (erased and scrolled-in cells take
the terminal's default colours, as GNU screen and Emacs term do), so that a
cell whose background is not the screen's own would show; and every control
sequence sent must be one the entry has (a VT100 has no insert or delete
line, Emacs term no cursor hiding).

Usage: /usr/bin/python3 capabilities.py PROGRAM FIXTURE_FOLDER [TIMEOUT]
Prints "ok - NAME" or "FAIL - NAME" for every check and ends with status 1
when one failed.
"""

import os
import re
import subprocess
import sys

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Checks, Run  # noqa: E402

PROGRAM = sys.argv[1]
SCREENS = sys.argv[2]
TIMEOUT = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0

CHECKS = Checks(SCREENS, TIMEOUT)
ANSWERS_N = [b"80", b"4", b"N", b"6", b"50", b"5", b"40"]


class NoBackgroundColourErase(pyte.Screen):
    """Erased cells take the default colours, whatever colours are in force."""

    def _plain(self, method, *args, **kwargs):
        saved = self.cursor.attrs
        self.cursor.attrs = self.default_char
        try:
            method(*args, **kwargs)
        finally:
            self.cursor.attrs = saved

    def erase_in_line(self, *args, **kwargs):
        self._plain(super().erase_in_line, *args, **kwargs)

    def erase_in_display(self, *args, **kwargs):
        self._plain(super().erase_in_display, *args, **kwargs)

    def erase_characters(self, *args, **kwargs):
        self._plain(super().erase_characters, *args, **kwargs)

    def insert_lines(self, *args, **kwargs):
        self._plain(super().insert_lines, *args, **kwargs)

    def delete_lines(self, *args, **kwargs):
        self._plain(super().delete_lines, *args, **kwargs)


# --- the entry ------------------------------------------------------------

ESCAPES = {"E": b"\x1b", "e": b"\x1b", "n": b"\n", "r": b"\r", "t": b"\t", "b": b"\b",
           "f": b"\f", "s": b" ", "^": b"^", "\\": b"\\", ",": b",", ":": b":", "0": b"\x80"}


def unescape(value):
    out = bytearray()
    i = 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            n = value[i + 1]
            if n.isdigit() and i + 3 < len(value) + 1 and value[i + 1:i + 4].isdigit():
                out.append(int(value[i + 1:i + 4], 8))
                i += 4
                continue
            out += ESCAPES.get(n, n.encode())
            i += 2
        elif c == "^" and i + 1 < len(value):
            out.append(ord(value[i + 1]) & 0x1F)
            i += 2
        else:
            out += c.encode()
            i += 1
    return re.sub(rb"\$<[^>]*>", b"", bytes(out))


def entry(term):
    """The string capabilities of TERM's entry, by name."""
    text = subprocess.run(["infocmp", "-1", "-x", term], capture_output=True, text=True,
                          check=True).stdout
    caps = {}
    for line in text.splitlines():
        line = line.strip()
        if "=" in line and not line.startswith("#"):
            name, value = line.rstrip(",").split("=", 1)
            caps[name] = unescape(value)
    return caps


# The capabilities a sequence of the painter stands for, by its final byte.
BY_FINAL = {b"A": ("cuu", "cuu1"), b"B": ("cud", "cud1"), b"C": ("cuf", "cuf1"),
            b"D": ("cub", "cub1"), b"G": ("hpa",), b"H": ("cup", "home"), b"J": ("ed",),
            b"K": ("el", "el1"), b"L": ("il", "il1"), b"M": ("dl", "dl1"), b"r": ("csr",),
            b" q": ("Ss",)}
CONTROLS = {b"\b": ("cub1",), b"\r": ("cr",), b"\n": ("cud1", "ind"), b"\a": ("bel",)}
TOKEN = re.compile(rb"\x1b\[([0-9;?]*)( ?[@-~])|\x1b[^\[]|[\x00-\x1f]")


def sequences_lacking(raw, caps):
    """The control sequences of `raw` that the entry does not have."""
    plain = [v for v in caps.values() if b"%" not in v]
    lacking = set()
    for m in TOKEN.finditer(raw):
        token = m.group(0)
        if token in (b"\x18",):
            continue  # CAN, the end of any sequence half sent at a signal
        if any(token in v for v in plain):
            continue
        if token in CONTROLS:
            ok = any(n in caps for n in CONTROLS[token])
        elif m.group(2) is not None:
            params, final = m.group(1), m.group(2)
            if final == b"m":
                ok = params in (b"", b"0") and "sgr0" in caps or "setab" in caps
            elif final == b"c" and params.startswith(b"?"):
                # The Linux console's cursor shapes, the family of its cnorm.
                ok = b"\x1b[?0c" in caps.get("cnorm", b"")
            elif params.startswith(b"?"):
                ok = False  # private modes only as the entry's own strings
            else:
                ok = any(n in caps for n in BY_FINAL.get(final, ()))
        else:
            ok = False
        if not ok:
            lacking.add(token)
    return sorted(lacking)


def backgrounds(screen):
    """The backgrounds shown other than the screen's own, with a cell each."""
    found = {}
    for y in range(screen.lines):
        row = screen.buffer[y]
        for x in range(screen.columns):
            bg = row[x].bg
            if bg != "default" and bg not in found:
                found[bg] = (y + 1, x + 1)
    return found


def any_cursor(text):
    return text[: text.rindex("-- cursor")] + "-- cursor any\n"


def on_terminal(term):
    caps = entry(term)
    run = Run(PROGRAM, timeout=TIMEOUT, env={"TERM": term})
    run.screen = NoBackgroundColourErase(80, 25)
    run.stream = pyte.ByteStream(run.screen)
    try:
        steps = [
            ("first question", [], "first_question.txt"),
            ("refused answers", [b"1,000\r", b"12.5%\r", b"1E39\r"], "refusals.txt"),
            ("the cycle scrolls on", [a + b"\r" for a in ANSWERS_N], "refusals_cycle.txt"),
        ]
        for name, keys, screen in steps:
            for k in keys:
                run.send(k)
            CHECKS.screen(run, "%s: %s" % (term, name), any_cursor(CHECKS.fixture(screen)))
            CHECKS.equal("%s: %s: every cell on the screen's own background" % (term, name),
                         {}, backgrounds(run.screen))
        run.send(b"X")
        CHECKS.equal("%s: X ends the program" % term, 0, run.wait_exit())
        CHECKS.equal("%s: no sequence the entry lacks" % term, [],
                     sequences_lacking(bytes(run.raw), caps))
        # The cursor's shape handed back as the user had it: shape 0, the
        # terminal's own default, where the entry's reset is that (tmux's
        # own default is shape 0 too), and no shape at all set where the
        # entry has no reset or one that forces a shape of its own (xterm's
        # steady block).
        shapes = re.findall(rb"\x1b\[[0-9]* q", bytes(run.raw))
        if term.startswith("tmux") or caps.get("Se") in (b"\x1b[0 q", b"\x1b[ q"):
            CHECKS.equal("%s: the shape handed back is the terminal's default" % term,
                         b"\x1b[0 q", shapes[-1] if shapes else None)
        else:
            CHECKS.equal("%s: no cursor shape set where the user's own cannot be given back" %
                         term, [], shapes)
    finally:
        run.close()


for name in sys.argv[4:] or ["screen", "eterm-color", "vt100", "xterm", "xterm-256color",
                             "st-256color", "rxvt-unicode-256color", "tmux-256color",
                             "alacritty", "linux"]:
    on_terminal(name)
sys.exit(CHECKS.finish())
