#!/usr/bin/env python3
"""Runs two builds of talmoren on the same generated answer sets and compares
what they give: the batch output, the printed pages and the exit status,
byte for byte.

    bench/compare_programs.py OLD NEW [--sets N] [--seed S] [--per-run K]

The answer sets are random answers of every size, answers next to a rounding
boundary of a Single (the decimal value of a half-way point between two
neighbouring Singles, moved by a unit of its 30th to 60th digit), extreme
and tiny values, refusals and faults. K sets go to one run (a new cycle
after each, a printed page after some); a fault ends its run, so the sets
after it in that run are not reached, and the counts say how many cycles
each program completed. Prints the counts; exits 1 on the first difference,
after showing it.
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from fractions import Fraction


def single_from_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def exact_decimal(value, digits):
    """The decimal text of a Fraction to `digits` significant digits
    (rounded down), in exponent form."""
    if value == 0:
        return "0"
    sign = "-" if value < 0 else ""
    value = abs(value)
    exponent = 0
    while value >= 10:
        value /= 10
        exponent += 1
    while value < 1:
        value *= 10
        exponent -= 1
    scaled = int(value * 10 ** (digits - 1))
    text = str(scaled)
    return f"{sign}{text[0]}.{text[1:]}E{exponent}"


def near_tie(rng, low_exponent=1, high_exponent=254):
    """A decimal next to the half-way point of two neighbouring Singles whose
    exponent field lies in [low_exponent, high_exponent]."""
    exponent = rng.randrange(low_exponent, high_exponent + 1)
    bits = (exponent << 23) | rng.randrange(0, 1 << 23)
    if bits >= 0x7F7FFFFF:
        bits = 0x7F7FFFFE
    low = single_from_bits(bits)
    high = single_from_bits(bits + 1)
    half = (Fraction(low) + Fraction(high)) / 2
    digits = rng.randrange(30, 61)
    nudge = Fraction(rng.choice([-1, 0, 1]), 10 ** digits) * half
    return exact_decimal(half + nudge, digits)


def sane_number(rng):
    """A positive answer of a size that keeps every figure in range."""
    kind = rng.randrange(6)
    if kind <= 1:
        return near_tie(rng, 110, 150)
    if kind == 2:
        return str(rng.randrange(1, 1000))
    if kind == 3:
        return f"{rng.uniform(0.001, 500):.{rng.randrange(0, 19)}f}"
    if kind == 4:
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 25)))
        return f"{rng.randrange(1, 10)}.{digits}E{rng.randrange(-4, 6)}"
    return f"{rng.lognormvariate(2, 1.5):.{rng.randrange(1, 19)}g}"


def wild_number(rng):
    """An answer of any size or form: faults, refusals, extremes, zeros."""
    kind = rng.randrange(5)
    if kind == 0:
        return near_tie(rng)
    if kind == 1:
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 25)))
        return f"{digits[:1]}.{digits[1:]}E{rng.randrange(-50, 45)}"
    if kind == 2:
        return rng.choice(["0", "-0", "1E-22", "1E-21", "2.9E+20", "2.91668611E+20",
                           "2.92E+20", "1E38", "3.4E38", "1E39", "1E309", "1E-50", "&H7F",
                           "&O17", "12%", "40000%", "1D3", ".5", "-1", "abc", "1,2", "1e"])
    if kind == 3:
        return f"{rng.uniform(-50, 50):.6g}"
    return sane_number(rng)


def answer_set(rng, number):
    """Seven answers; a first answer that is refused is asked again."""
    answers = [number(rng), number(rng), rng.choice(["Y", "y", "N", "", "YES"]), number(rng),
               number(rng), number(rng), number(rng)]
    if rng.randrange(50) == 0:
        answers.insert(0, rng.choice(["abc", "1,2", "1e", "1E39"]))
    return answers


def run(program, text, folder):
    page = os.path.join(folder, "page.prn")
    with open(page, "wb"):
        pass
    env = dict(os.environ, LPT1=page, LC_ALL="C.UTF-8")
    env.pop("NO87", None)
    done = subprocess.run([program], input=text.encode(), capture_output=True, env=env,
                          timeout=60, cwd=folder, check=False)
    with open(page, "rb") as f:
        printed = f.read()
    return done.stdout, printed, done.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--sets", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=19)
    parser.add_argument("--per-run", type=int, default=40)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    folder = tempfile.mkdtemp(prefix="talmoren-compare.")
    cycles = 0
    faults = 0
    pages = 0
    runs = 0
    try:
        made = 0
        while made < args.sets:
            lines = []
            for _ in range(min(args.per_run, args.sets - made)):
                # Most sets keep every figure in range, so that the run goes
                # on; the last of a run may be wild and end it with a fault.
                wild = made + 1 == args.sets or rng.randrange(args.per_run) == 0
                lines += answer_set(rng, wild_number if wild else sane_number)
                # p prints a page and then waits at its own menu.
                if rng.randrange(10) == 0:
                    lines += ["p", " "]
                else:
                    lines.append(" ")
                made += 1
                if wild:
                    break
            lines[-1] = "x"  # the last menu key ends the run
            text = "\n".join(lines) + "\n"
            old = run(os.path.abspath(args.old), text, folder)
            new = run(os.path.abspath(args.new), text, folder)
            runs += 1
            if old != new:
                path = os.path.join(os.getcwd(), "compare-difference.txt")
                with open(path, "w") as f:
                    f.write(text)
                print(f"difference in run {runs}; its input is in {path}")
                for name, a, b in (("output", old[0], new[0]), ("page", old[1], new[1])):
                    if a != b:
                        a_lines = a.split(b"\n")
                        b_lines = b.split(b"\n")
                        for i, (x, y) in enumerate(zip(a_lines, b_lines)):
                            if x != y:
                                print(f"  {name} line {i + 1}:\n    old {x!r}\n    new {y!r}")
                                break
                if old[2] != new[2]:
                    print(f"  exit status {old[2]} against {new[2]}")
                return 1
            cycles += old[0].count(b"HIT 'P' TO PRINT")
            pages += old[1].count(b"HAS THE FOLLOWING CHARACTERISTICS")
            faults += 1 if old[2] != 0 else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{args.sets} answer sets in {runs} runs: {cycles} cycles completed, {pages} pages "
          f"printed, {faults} runs ended by a fault; output, pages and exit status identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
