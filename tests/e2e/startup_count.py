"""Callgrind's count of the instructions a program runs from its start to
its first question, on a pseudo-terminal of 80x25, as the README's start-up
figure is counted: once the question shows, the run is ended by a TERM
signal (its end, the terminal given back, is counted too). The program
gets an environment of its own, HOME, TERM=xterm, LC_ALL=C.UTF-8 and the
test run's mark alone: the dynamic loader reads every variable of the
environment (some 500 instructions each), so the count does not depend on
the environment of whoever runs it.

Usage: /usr/bin/python3 startup_count.py PROGRAM FIRST_SCREEN OUT_FILE SECONDS HOME
Prints the count. Exits 1 when the question does not show within SECONDS
or callgrind gives no count.
"""

import os

import signal
import sys

from emulator import Run


def main():
    program, first_screen, out_file, seconds, home = sys.argv[1:6]
    with open(first_screen) as f:
        expected = f.read()
    environment = ["HOME=" + home, "TERM=xterm", "LC_ALL=C.UTF-8",
                   "TALMOREN_E2E_RUN=" + os.environ.get("TALMOREN_E2E_RUN", "")]
    run = Run(["env", "-i"] + environment +
              ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, program],
              timeout=float(seconds))
    try:
        if not run.wait_state(expected):
            print("the first question did not show:\n" + run.state())
            return 1
        run.settle()
        run.process.send_signal(signal.SIGTERM)
        run.wait_exit()
    finally:
        run.close()
    with open(out_file) as f:
        for line in f:
            if line.startswith("summary:"):
                print(int(line.split()[1]))
                return 0
    print("callgrind gave no count")
    return 1


if __name__ == "__main__":
    sys.exit(main())
