"""The calculator's exact byte stream replayed in an independent emulator
(pyte) at 80x25: every screen a user meets is compared, text and cursor,
with the fixtures in fixtures/screen. pyte has no alternate screen, so what
a terminal without one shows is checked too.

Usage: /usr/bin/python3 emulator_replay.py PROGRAM FIXTURE_FOLDER [TIMEOUT]
Prints "ok - NAME" or "FAIL - NAME" with the difference for every check and
ends with status 1 when one failed.
"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Checks, Run, with_line  # noqa: E402

PROGRAM = sys.argv[1]
SCREENS = sys.argv[2]
TIMEOUT = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0

ENTER = b"\r"
BACKSPACE = b"\x7f"
ESC = b"\x1b"
LEFT, RIGHT, HOME, END = b"\x1b[D", b"\x1b[C", b"\x1b[H", b"\x1b[F"
CTRL_T = b"\x14"
LEAVE = b"\x1b[?1049l"  # the last of the hand-back
ANSWERS_N = [b"80", b"4", b"N", b"6", b"50", b"5", b"40"]

CHECKS = Checks(SCREENS, TIMEOUT)
check, check_equal, fixture = CHECKS.screen, CHECKS.equal, CHECKS.fixture


def view(state, lines, columns, top=1, left=1):
    """An 80x25 screen as a terminal of another size shows it when its view
    starts at line `top`, column `left`: cut to the size, blank beyond the
    grid, the cursor moved by the same offset."""
    rows = state.rstrip("\n").split("\n")
    grid, cursor = rows[:25], rows[25]
    shown = []
    for n in range(lines):
        line = grid[top - 1 + n] if top - 1 + n < len(grid) else ""
        shown.append(line[left - 1 : left - 1 + columns].rstrip())
    if cursor not in ("-- cursor hidden", "-- cursor any"):
        line, column = (int(v) for v in cursor.split()[2].split(","))
        cursor = "-- cursor %d,%d" % (line - top + 1, column - left + 1)
    return "\n".join(shown + [cursor]) + "\n"


def answer(run, *answers):
    for a in answers:
        run.send(a + ENTER)


def scenario(function, env=None):
    run = Run(PROGRAM, timeout=TIMEOUT, env=env)
    try:
        function(run)
    finally:
        run.close()


def worked_cycle(run):
    check(run, "cycle: banner and first question", fixture("first_question.txt"))
    answer(run, *ANSWERS_N)
    check(run, "cycle: results and key menu", fixture("cycle_n.txt"))
    run.send(b" ")
    check(run, "cycle: any other key starts the next cycle", fixture("first_question.txt"))
    answer(run, b"80", b"4", b"Y", b"6", b"50", b"5", b"40")
    check(run, "cycle: tubular results", fixture("cycle_y.txt"))


def linux_console(run):
    """The Linux console's own cursor shapes change nothing else."""
    check(run, "linux: first question", fixture("first_question.txt"))
    run.send(b"1234567890" * 10 + BACKSPACE * 4)
    check(run, "linux: long answer and Backspace", fixture("long_answer_backspaced.txt"))
    run.send(ESC)
    check(run, "linux: Esc erases the answer", fixture("first_question.txt"))
    answer(run, *ANSWERS_N)
    check(run, "linux: results and key menu", fixture("cycle_n.txt"))


def long_answer(run):
    check(run, "long: first question", fixture("first_question.txt"))
    run.send(b"1234567890" * 10)
    check(run, "long: 100 characters run on to the next line", fixture("long_answer.txt"))
    run.send(BACKSPACE * 4)
    check(run, "long: Backspace at the end", fixture("long_answer_backspaced.txt"))
    run.send(HOME)
    check(
        run,
        "long: Home",
        fixture("long_answer_backspaced.txt").replace("-- cursor 4,61", "-- cursor 3,45"),
    )
    run.send(RIGHT * 2)
    check(
        run,
        "long: Right",
        fixture("long_answer_backspaced.txt").replace("-- cursor 4,61", "-- cursor 3,47"),
    )
    run.send(END + LEFT)
    check(
        run,
        "long: End and Left",
        fixture("long_answer_backspaced.txt").replace("-- cursor 4,61", "-- cursor 4,60"),
    )
    run.send(ESC)
    check(run, "long: Esc erases both lines", fixture("first_question.txt"))
    run.send(b"8")
    run.send(b"9" + BACKSPACE + b"0")
    check(run, "long: typed again after Esc", fixture("first_question_80.txt"))


def key_line(run):
    check(run, "key line: first question", fixture("first_question.txt"))
    run.send(CTRL_T)
    answer(run, *ANSWERS_N)
    check(run, "key line: nothing before the next clear", fixture("cycle_n.txt"))
    run.send(b"n")
    check(run, "key line: on line 25 of the next cycle", fixture("first_question_keyline.txt"))


def resize(run):
    check(run, "resize: first question", fixture("first_question.txt"))
    run.send(b"80")
    before = fixture("first_question_80.txt")
    check(run, "resize: typed 80", before)
    run.resize(30, 100)
    check(run, "resize: larger terminal shows the whole grid", view(before, 30, 100))
    run.resize(20, 60)
    check(run, "resize: smaller terminal", view(before, 20, 60))
    run.resize(25, 80)
    check(run, "resize: back to 80x25", before)
    run.send(ENTER)
    run.send(b"4")
    check(
        run,
        "resize: the next question works as before",
        with_line(before, 4, "PROJECTED AREA OF TOWER (SQ. FT.)........>? 4", "4,46"),
    )


def small_terminal(run):
    """A terminal smaller than the grid shows the part around the cursor."""
    check(run, "small: first question", fixture("first_question.txt"))
    run.resize(20, 70)
    first = fixture("first_question.txt")
    check(run, "small: 70x20 shows the top left while it holds the cursor", view(first, 20, 70))
    answer(run, *[b"1,000"] * 6)
    six = fixture("refusals_six.txt")
    check(run, "small: the prompt on line 21 is in sight", view(six, 20, 70, top=2))
    run.resize(20, 40)
    check(run, "small: 40 columns, half a width on for column 45", view(six, 20, 40, top=2, left=25))
    run.send(b"80")
    check(
        run,
        "small: typed text stays in sight",
        view(with_line(six, 21, "WIND SPEED (MPH).........................>? 80", "21,47"),
             20, 40, top=2, left=25),
    )
    run.send(BACKSPACE * 2)
    run.resize(25, 80)
    check(run, "small: at 80x25 the whole grid again", six)


def small_terminal_end(run):
    """Ended by a signal with the cursor above the bottom of a small
    terminal's view: the hand-back puts the terminal's cursor at the start
    of the line after the model's, inside the view, so nothing scrolls."""
    check(run, "small end: first question", fixture("first_question.txt"))
    run.resize(20, 70)
    answer(run, *[b"1,000"] * 6)
    six = fixture("refusals_six.txt")
    check(run, "small end: the prompt on line 21 is in sight", view(six, 20, 70, top=2))
    typed = b"1234567890" * 4
    run.send(typed)
    # 36 characters on line 21, the other 4 on line 22: the view moves down.
    wrapped = with_line(six, 21, "WIND SPEED (MPH).........................>? " + "1234567890" * 3
                        + "123456", "22,5")
    wrapped = with_line(wrapped, 22, "7890", "22,5")
    check(run, "small end: the answer runs on to line 22", view(wrapped, 20, 70, top=3))
    run.send(HOME)
    at_home = with_line(wrapped, 22, "7890", "21,45")
    check(run, "small end: Home goes up inside the view", view(at_home, 20, 70, top=3))
    run.process.send_signal(signal.SIGTERM)
    check_equal("small end: SIGTERM ends the run", -signal.SIGTERM, run.wait_exit())
    check(run, "small end: the screen stays, the cursor on the line after the model's",
          view(with_line(at_home, 22, "7890", "22,1"), 20, 70, top=3))


def ends(run):
    """Without an alternate screen the end stays in sight: after X the
    cleared screen with the cursor at its top left."""
    check(run, "end: first question", fixture("first_question.txt"))
    answer(run, *ANSWERS_N)
    check(run, "end: key menu", fixture("cycle_n.txt"))
    run.send(b"x")
    check_equal("end: X ends with status 0", 0, run.wait_exit())
    check(run, "end: after X the cleared screen, cursor at the top left", fixture("exit_end.txt"))


def fault_end(run):
    """After a fault the report stays, and the report written once more
    after the hand-back starts a line of its own."""
    check(run, "fault: first question", fixture("first_question.txt"))
    answer(run, b"100", b"10", b"N", b"5", b"0", b"10", b"50")
    check(run, "fault: the report and the key wait", fixture("fault.txt"))
    # The key wait discards keys typed during its pause: a key each second
    # until the terminal is handed back (a key typed after that would be
    # echoed by the terminal itself).
    start = len(run.raw)
    for _ in range(int(TIMEOUT)):
        run.send(b"a")
        if run.wait_for(lambda s: LEAVE in run.raw[start:], within=1.0):
            break
    check_equal("fault: a key ends with status 1", 1, run.wait_exit())
    check(run, "fault: the report again on a line of its own", fixture("fault_end.txt"))


scenario(worked_cycle)
scenario(linux_console, env={"TERM": "linux"})
scenario(long_answer)
scenario(key_line)
scenario(resize)
scenario(small_terminal)
scenario(small_terminal_end)
scenario(ends)
scenario(fault_end)

sys.exit(CHECKS.finish())
