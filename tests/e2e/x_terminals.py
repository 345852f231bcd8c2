"""The editing keys typed in real terminals, st, urxvt and xterm, under a virtual X
server (Xvfb), by xdotool as a user types them: each terminal sends its own
sequences for them (in the keypad transmit mode the program switches on),
and the screen the program's byte stream gives, replayed in pyte, shows what
each key did.

Usage: /usr/bin/python3 x_terminals.py PROGRAM TIMEOUT
Prints "ok - NAME" or "FAIL - NAME" for every check and ends with status 1
when one failed.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import pyte

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from emulator import Checks  # noqa: E402

PROGRAM = sys.argv[1]
TIMEOUT = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0


def _end_on_signal(number, _frame):
    """A TERM or HUP ends the script through its exit, so that its finally
    blocks end the X server and the terminals."""
    raise SystemExit(128 + number)


signal.signal(signal.SIGTERM, _end_on_signal)
signal.signal(signal.SIGHUP, _end_on_signal)
PROMPT = "WIND SPEED (MPH).........................>? "
SECOND = "PROJECTED AREA OF TOWER (SQ. FT.)........>? "

# No fixture folder: the expected screens are built here.
CHECKS = Checks(None, TIMEOUT)
check = CHECKS.check


def screen_of(log):
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    try:
        with open(log, "rb") as f:
            stream.feed(f.read())
    except FileNotFoundError:
        pass
    return [line.rstrip() for line in screen.display]


def wait_until(predicate):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


LAST_PRESS = [0.0]


def press_every(display, key, interval):
    """Types the key when `interval` seconds have passed since the last
    time; always False, for wait_until."""
    now = time.monotonic()
    if now - LAST_PRESS[0] >= interval:
        LAST_PRESS[0] = now
        xdotool(display, "key", key)
    return False


def xdotool(display, *args):
    return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=TIMEOUT).stdout.strip()


def start_x():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


# Each step: the keys (xdotool key names, or text to type), then the answer
# line 3 must show.
STEPS = [
    ("typed 123", [("type", "123")], PROMPT + "123"),
    ("Home, Ins, 9: inserted before the text", [("key", "Home"), ("key", "Insert"),
                                                ("type", "9")], PROMPT + "9123"),
    ("Del: the character under the cursor", [("key", "Delete")], PROMPT + "923"),
    ("End, Left, Left, Ctrl-End: erased to the end",
     [("key", "End"), ("key", "Left"), ("key", "Left"), ("key", "ctrl+End")], PROMPT + "9"),
    ("typed 45", [("type", "45")], PROMPT + "945"),
    ("Ctrl-Left, 8: over the word's first character", [("key", "ctrl+Left"), ("type", "8")],
     PROMPT + "845"),
    ("Home, Ctrl-Right, Right: at the end a blank, then 6",
     [("key", "Home"), ("key", "ctrl+Right"), ("key", "Right"), ("type", "6")],
     PROMPT + "845 6"),
    ("BackSpace twice", [("key", "BackSpace"), ("key", "BackSpace")], PROMPT + "845"),
    ("F1 and Up change nothing", [("key", "F1"), ("key", "Up"), ("type", "0")], PROMPT + "8450"),
]


def on_terminal(name, command, folder, display):
    log = os.path.join(folder, name + ".log")
    title = "talmoren-" + name
    argv = command(title) + ["-e", sys.executable, os.path.join(HERE, "x_relay.py"), log,
                             PROGRAM]
    terminal = subprocess.Popen(argv, env=dict(os.environ, DISPLAY=display),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = xdotool(display, "search", "--sync", "--name", title).split("\n")[0]
        check(name + ": its window", window != "")
        if not window:
            return
        xdotool(display, "windowfocus", "--sync", window)
        shown = wait_until(lambda: screen_of(log)[2] == PROMPT.rstrip())
        check(name + ": first question", shown, "\n".join(screen_of(log)[:4]))
        if not shown:
            return
        for what, keys, line in STEPS:
            for kind, value in keys:
                if kind == "type":
                    xdotool(display, "type", "--delay", "30", value)
                else:
                    xdotool(display, "key", "--delay", "30", value)
            ok = wait_until(lambda: screen_of(log)[2] == line.rstrip())
            check("%s: %s" % (name, what), ok, repr(screen_of(log)[2]))
        xdotool(display, "key", "KP_Enter")
        ok = wait_until(lambda: screen_of(log)[3] == SECOND.rstrip())
        check(name + ": the keypad's Enter accepts the answer", ok,
              "\n".join(screen_of(log)[2:5]))
        xdotool(display, "key", "ctrl+c")
        wait_until(lambda: "Hit any key to return to system" in "\n".join(screen_of(log)))
        # A key counts only after the program's pause before its key wait:
        # Return again every 0.2 s until the program has ended.
        ok = wait_until(lambda: os.path.exists(log + ".status") or press_every(display, "Return", 0.2))
        status = open(log + ".status").read().strip() if ok else "none"
        check(name + ": Ctrl-C breaks, status 130", status == "130", "status " + status)
    finally:
        if terminal.poll() is None:
            terminal.send_signal(signal.SIGTERM)
            try:
                terminal.wait(timeout=5)
            except subprocess.TimeoutExpired:
                terminal.kill()
                terminal.wait()


TERMINALS = {
    "st": lambda title: ["st", "-t", title, "-g", "80x25"],
    "urxvt": lambda title: ["urxvt", "-title", title, "-geometry", "80x25"],
    "xterm": lambda title: ["xterm", "-T", title, "-geometry", "80x25"],
}

server, display = start_x()
try:
    with tempfile.TemporaryDirectory(prefix="talmoren-x.") as folder:
        for terminal_name in sys.argv[3:] or list(TERMINALS):
            on_terminal(terminal_name, TERMINALS[terminal_name], folder, display)
finally:
    server.terminate()
    server.wait()
sys.exit(CHECKS.finish())
