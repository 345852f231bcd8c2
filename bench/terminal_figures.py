"""Figures of the program on a terminal at 80x25, each printed beside its
limit (what the text alone needs, or what a lean program of the same kind
needs) and its target. The program runs in a pseudo-terminal; an
independent emulator (pyte) reads its byte stream to tell when each screen
is shown; bytes are counted on the stream, instructions by callgrind (two
runs that differ only in the measured keys, so start and end cancel out).
These are measurements to read, not tests: nothing here fails on a figure.

Usage: /usr/bin/python3 bench/terminal_figures.py PROGRAM [bytes|instructions]...
"""

import os
import signal
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from emulator import Run  # noqa: E402

PROGRAM = sys.argv[1]
PARTS = sys.argv[2:] or ["bytes", "instructions"]
TIMEOUT = 120.0

ENTER, BACKSPACE = b"\r", b"\x7f"
LEFT, RIGHT, HOME, END = b"\x1b[D", b"\x1b[C", b"\x1b[H", b"\x1b[F"
ANSWERS_N = [b"80", b"4", b"N", b"6", b"50", b"5", b"40"]
PROMPT = "WIND SPEED (MPH).........................>? "
RESULT_LINES = [
    "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS.",
    "REQUIRED LENGTH OF GUY WIRE ------- 64 FT.",
    "HORIZ. FORCE AT TOP OF TOWER ------ 220.2 LBS.",
    "MIN. ADDED DOWN LOAD ON TOWER ----- 275.2 LBS.",
    "MAX. ADDED DOWN LOAD ON TOWER ----- 550.4 LBS.",
    "TIP OVER MOMENT W/O GUYS ---------- 11008 FT. LBS.",
    "HIT 'P' TO PRINT ---'X' TO EXIT or ANY KEY TO REDO",
]


def figure(name, value, limit, target):
    print("%-58s %12s   anchor %-14s target %s" % (name, value, limit, target))


def cursor_at(line, column):
    return lambda s: s.endswith("-- cursor %d,%d\n" % (line, column))


def step(run, data, shown):
    """Bytes the program sends for `data` until `shown` holds and the
    output has gone quiet."""
    before = len(run.raw)
    run.send(data)
    if not run.wait_for(shown):
        raise SystemExit("the screen did not show the step's result:\n" + run.state())
    run.settle()
    return len(run.raw) - before


def first_prompt(run):
    if not run.wait_for(lambda s: s.startswith("TALMOREN") and cursor_at(3, 45)(s)):
        raise SystemExit("no first question:\n" + run.state())
    run.settle()


def measure_bytes():
    run = Run(PROGRAM, timeout=TIMEOUT)
    try:
        first_prompt(run)
        figure("bytes from the start to the first prompt", len(run.raw), "~112 text", "<= 400")

        answer = b"12345678901234567890"
        echo = [step(run, answer[i : i + 1], cursor_at(3, 46 + i)) for i in range(len(answer))]
        figure("bytes per echoed character (20-character answer)",
               "%.2f (max %d)" % (sum(echo) / len(echo), max(echo)), "1", "<= 2")
        end = 45 + len(answer)
        moves = [
            ("Left", LEFT, end - 1, "1"),
            ("Right", RIGHT, end, "3"),
            ("Home", HOME, 45, "8"),
            ("End", END, end, "8"),
        ]
        for name, key, column, limit in moves:
            figure("bytes for %s in an answer" % name, step(run, key, cursor_at(3, column)),
                   limit, "<= " + limit)
        back = [step(run, BACKSPACE, cursor_at(3, end - 1 - i)) for i in range(10)]
        figure("bytes per Backspace at the end of an answer",
               "%.2f (max %d)" % (sum(back) / len(back), max(back)), "3", "<= 6")
        run.send(b"\x1b")
        run.wait_for(cursor_at(3, 45))
        run.settle()

        # Results and the menu line: from the Enter of the last answer.
        for a in ANSWERS_N[:-1]:
            run.send(a + ENTER)
        run.send(ANSWERS_N[-1])
        run.wait_for(cursor_at(9, 47))
        run.settle()
        text = sum(len(line) for line in RESULT_LINES)
        results = step(run, ENTER, lambda s: RESULT_LINES[-1] in s and "cursor hidden" in s)
        figure("bytes for the six result lines and the menu line",
               "%d (%.2fx)" % (results, results / text), "%d text" % text, "<= 1.2x text")

        menu = step(run, b" ", lambda s: s.startswith("TALMOREN") and cursor_at(3, 45)(s)
                    and RESULT_LINES[0] not in s)
        figure("bytes from a menu key to the next first prompt", menu, "~16 changed", "<= 30")

        before = len(run.raw)
        run.resize(30, 100)
        run.wait_for(lambda s: s.startswith("TALMOREN") and cursor_at(3, 45)(s))
        run.settle()
        figure("bytes for the redraw after a resize (first question)", len(run.raw) - before,
               "121", "<= 300")
        run.resize(25, 80)
        run.wait_for(lambda s: s.startswith("TALMOREN") and cursor_at(3, 45)(s))
        run.settle()

        # Refused answers move the prompt down to line 24; an answer typed
        # there to column 80 puts the mark on the next line: one scroll.
        line = 3
        while line < 24:
            run.send(b"1,000" + ENTER)
            line += 3
            run.wait_for(cursor_at(min(line, 24), 45))
        run.settle()
        run.send(b"1" * 35)
        run.wait_for(cursor_at(24, 80))
        run.settle()
        scroll = step(run, b"2", cursor_at(24, 1))
        figure("bytes for one scroll of lines 1 to 24 beyond the new text",
               scroll - 1, "14 (DL + IL)", "<= 40")
    finally:
        run.close()


def instructions(keys, out_file):
    """Callgrind's instruction count of a run: start, first prompt, the
    keys (each waited for until the output is quiet), then a hang-up. The
    environment is HOME (the output's folder), TERM and LC_ALL alone, as
    the README counts the start (the loader reads every variable)."""
    environment = ["HOME=" + os.path.dirname(out_file), "TERM=xterm", "LC_ALL=C.UTF-8"]
    run = Run(["env", "-i"] + environment +
              ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, PROGRAM],
              timeout=TIMEOUT)
    try:
        first_prompt(run)
        for key in keys:
            before = len(run.raw)
            run.send(key)
            run.wait_for(lambda s: len(run.raw) > before)
            run.settle()
        run.process.send_signal(signal.SIGTERM)
        run.wait_exit()
    finally:
        run.close()
    with open(out_file) as f:
        for line in f:
            if line.startswith("summary:"):
                return int(line.split()[1])
    raise SystemExit("callgrind gave no count")


def measure_instructions():
    # Callgrind's output files in a folder removed at the end.
    with tempfile.TemporaryDirectory(prefix="talmoren-figures.") as folder:
        count_instructions(lambda name: os.path.join(folder, name))


def count_instructions(path):
    start = instructions([], path("start"))
    figure("instructions from the start to the first prompt", "{:,}".format(start),
           "111,236", "<= 2,000,000")
    n = 20
    typed = [b"1"] * n
    base = instructions(typed, path("typed"))
    more = instructions(typed * 2, path("typed2"))
    figure("user instructions per typed character", "{:,}".format((more - base) // n),
           "8,781", "<= 20,000")
    back = instructions(typed * 2 + [BACKSPACE] * n, path("back"))
    figure("user instructions per Backspace", "{:,}".format((back - more) // n),
           "10,421", "<= 20,000")


if "bytes" in PARTS:
    measure_bytes()
if "instructions" in PARTS:
    measure_instructions()
