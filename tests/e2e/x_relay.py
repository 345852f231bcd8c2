"""Runs a program on a pseudo-terminal of its own, 80x25, inside the terminal
that runs this script: keys pass through unchanged, and every byte the
program sends goes to the terminal and to a log, for an emulator to read
back. Its exit status goes to LOG.status once it has ended.

Usage: python3 x_relay.py LOG PROGRAM
"""

import errno
import fcntl
import os
import select
import struct
import sys
import termios
import tty

LOG, PROGRAM = sys.argv[1], sys.argv[2]

pid, master = os.forkpty()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.execv(PROGRAM, [PROGRAM])

saved = termios.tcgetattr(0)
tty.setraw(0)
try:
    with open(LOG, "wb", buffering=0) as log:
        while True:
            ready, _, _ = select.select([0, master], [], [])
            if 0 in ready:
                data = os.read(0, 1024)
                if not data:
                    break
                os.write(master, data)
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError as e:
                    if e.errno != errno.EIO:
                        raise
                    data = b""
                if not data:
                    break
                log.write(data)
                os.write(1, data)
finally:
    termios.tcsetattr(0, termios.TCSADRAIN, saved)
    _, status = os.waitpid(pid, 0)
    with open(LOG + ".status.part", "w") as f:
        f.write("%d\n" % os.waitstatus_to_exitcode(status))
    os.rename(LOG + ".status.part", LOG + ".status")
