"""Runs a command with standard input and output on a new pseudo-terminal
(its controlling terminal) and standard error in a file, as a user's shell
would run it, and records what the command did to that terminal.

Usage: on_terminal.py [--until TEXT] WORK_FOLDER SECONDS COMMAND [ARGUMENT...]
With --until, the command is killed as soon as TEXT has appeared on the
terminal (status "shown"). Writes into WORK_FOLDER:
  out       every byte the command wrote to the terminal
  err       its standard error
  status    its exit status, "signal N", or "timeout" (killed after SECONDS
            with no end: it was waiting for keys)
  settings  "same" when the terminal's settings after the run equal those
            before it, else "changed"
"""

import fcntl
import os
import select
import signal
import sys
import termios
import time


def main():
    args = sys.argv[1:]
    until = None
    if args[0] == "--until":
        until, args = args[1].encode(), args[2:]
    work, seconds, command = args[0], float(args[1]), args[2:]
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    err = os.open(os.path.join(work, "err"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        os.dup2(slave, 0)
        os.dup2(slave, 1)
        os.dup2(err, 2)
        os.close(master)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    os.close(err)
    out = bytearray()
    end = time.monotonic() + seconds
    status = None
    while status is None:
        left = end - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            status = "timeout"
            break
        ready, _, _ = select.select([master], [], [], min(left, 0.1))
        if ready:
            try:
                out += os.read(master, 65536)
            except OSError:
                pass
        if until is not None and until in out:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            status = "shown"
            break
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = str(os.waitstatus_to_exitcode(code))
            if status.startswith("-"):
                status = "signal " + status[1:]
    # What is still in the terminal's buffer.
    while select.select([master], [], [], 0.2)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    after = termios.tcgetattr(slave)
    with open(os.path.join(work, "out"), "wb") as f:
        f.write(out)
    with open(os.path.join(work, "status"), "w") as f:
        f.write(status + "\n")
    with open(os.path.join(work, "settings"), "w") as f:
        f.write(("same" if before == after else "changed") + "\n")


if __name__ == "__main__":
    main()
