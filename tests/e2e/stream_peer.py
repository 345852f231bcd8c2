#!/usr/bin/env python3
"""A peer on the other end of the program's standard streams, as process
managers and scripts hand them over: pipes, optionally set non-blocking on
the program's side, a slow reader of its output, a slow writer of its
input, or a dialogue that sends each line only after the output asked for
it.

Usage: stream_peer.py --program P --out FILE (--input FILE | --dialogue FILE)
                      [--stdin-nonblock] [--stdout-nonblock]
                      [--read-pause MS] [--write-piece N] [--write-pause MS]
                      [--timeout S]

A dialogue file holds one step a line, "SEND<TAB>EXPECT" with backslash
escapes: SEND is written, then the peer waits until the output so far ends
with EXPECT. Prints "status N" (the program's exit status) or
"timeout: ..." when the program did not get there in time.
"""
import argparse
import fcntl
import os
import select
import subprocess
import sys
import time


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def set_non_blocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--input")
    ap.add_argument("--dialogue")
    ap.add_argument("--stdin-nonblock", action="store_true")
    ap.add_argument("--stdout-nonblock", action="store_true")
    ap.add_argument("--read-pause", type=float, default=0.0)
    ap.add_argument("--write-piece", type=int, default=1 << 20)
    ap.add_argument("--write-pause", type=float, default=0.0)
    ap.add_argument("--timeout", type=float, default=30.0)
    args = ap.parse_args()

    in_r, in_w = os.pipe()
    out_r, out_w = os.pipe()
    if args.stdin_nonblock:
        set_non_blocking(in_r)  # the program's end only
    if args.stdout_nonblock:
        set_non_blocking(out_w)
    env = dict(os.environ)
    env.pop("LPT1", None)
    env.pop("NO87", None)
    child = subprocess.Popen([args.program], stdin=in_r, stdout=out_w, env=env)
    os.close(in_r)
    os.close(out_w)

    output = bytearray()
    deadline = time.monotonic() + args.timeout
    out_open = True

    def read_some(wait):
        """Reads what the program wrote, waiting up to `wait` seconds."""
        nonlocal out_open
        if not out_open:
            return
        r, _, _ = select.select([out_r], [], [], max(wait, 0))
        if not r:
            return
        data = os.read(out_r, 1024)
        if not data:
            out_open = False
            return
        output.extend(data)
        if args.read_pause:
            time.sleep(args.read_pause / 1000.0)  # a slow reader

    def fail(what):
        child.kill()
        child.wait()
        with open(args.out, "wb") as f:
            f.write(output)
        print("timeout: %s" % what)
        sys.exit(0)

    def send(data):
        for at in range(0, len(data), args.write_piece):
            try:
                os.write(in_w, data[at:at + args.write_piece])
            except BrokenPipeError:
                return
            if args.write_pause:
                time.sleep(args.write_pause / 1000.0)  # a slow writer
            while out_open:  # keep the output moving meanwhile
                r, _, _ = select.select([out_r], [], [], 0)
                if not r:
                    break
                read_some(0)

    if args.dialogue:
        with open(args.dialogue, encoding="latin-1") as f:
            steps = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        for step in steps:
            to_send, expect = unescape(step[0]), unescape(step[1] if len(step) > 1 else "")
            send(to_send)
            while not output.endswith(expect):
                if time.monotonic() > deadline or not out_open:
                    fail("waiting for %r after sending %r" % (expect, to_send))
                read_some(deadline - time.monotonic())
    else:
        with open(args.input, "rb") as f:
            send(f.read())
    os.close(in_w)
    while out_open:
        if time.monotonic() > deadline:
            fail("waiting for the end of the output")
        read_some(deadline - time.monotonic())
    try:
        status = child.wait(timeout=max(deadline - time.monotonic(), 1))
    except subprocess.TimeoutExpired:
        fail("waiting for the program to end")
    with open(args.out, "wb") as f:
        f.write(output)
    print("status %d" % status)


main()
