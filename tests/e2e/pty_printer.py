"""A printer for the end-to-end tests: a pseudo-terminal whose slave stands
for the printer device. Every byte written to the slave is appended to a
file as it arrives.

Usage: pty_printer.py DEVICE_FILE BYTES_FILE [SECONDS] [stopped]
Writes the slave's path to DEVICE_FILE once the reader is ready; ends after
SECONDS (default 300) or when killed. With "stopped" the line keeps its
first (cooked) settings and its output is suspended (as by XOFF), so the
printer takes no byte at all.
"""

import os
import select
import sys
import termios
import time
import tty


def main():
    device_file, bytes_file = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 300.0
    stopped = len(sys.argv) > 4 and sys.argv[4] == "stopped"
    master, slave = os.openpty()
    if stopped:
        # Left in its first settings, so that a change by the program shows.
        termios.tcflow(slave, termios.TCOOFF)
    else:
        # Raw on our side too, so no byte is translated before it is counted.
        tty.setraw(slave, termios.TCSANOW)
    path = os.ttyname(slave)
    # The slave stays open here, so the master never sees a hang-up between
    # the program's open and close of the device.
    with open(bytes_file, "wb", buffering=0) as out:
        tmp = device_file + ".part"
        with open(tmp, "w") as f:
            f.write(path)
        os.rename(tmp, device_file)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([master], [], [], 0.5)
            if not ready:
                continue
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            out.write(data)


if __name__ == "__main__":
    main()
