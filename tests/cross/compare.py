#!/usr/bin/env python3
"""The program of a cross build against this machine's, byte for byte.

    tests/cross/compare.py CROSS_BUILD REFERENCE_BUILD [--sets N] [--seed S] [--jobs J]

CROSS_BUILD is a build folder configured with a toolchain file of cmake/
(its CMAKE_CROSSCOMPILING_EMULATOR runs its program: talmoren, or talmoren.js
in the WebAssembly build for node), REFERENCE_BUILD one
built for this machine. Both programs run in batch mode (both standard
streams redirected) on the same input, with LPT1 naming a file in a private
temporary folder, and must give the same standard output, standard error,
printed pages and exit status:

- the batch fixtures of tests/e2e/fixtures (output and pages are also
  compared with the fixture files themselves), the worked cycles and their
  printed pages among them;
- N generated answer sets (default 20000) from the seed S: random answers,
  extreme magnitudes, decimal answers at and beside the midpoint between two
  Singles and between two doubles, long mantissas, huge and tiny exponents,
  the base-16 and base-8 forms and the type suffixes, refused answers
  (followed by an accepted one), restarts, printed reports, and answer sets
  that end the program with a fault or a break.

Many answer sets run in one process: a set ends with a menu key that starts
the next cycle, and only a set that may end the program (a fault, a break)
comes last in its run. Prints what ran and every difference, with the answer
set where the output first differs; exits 0 when everything is the same, 1
when something differs.
"""

import argparse
import concurrent.futures
import dataclasses
import fractions
import math
import os
import random
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(SOURCE, "tests", "e2e", "fixtures")
BANNER = b"TALMOREN GUYED TOWER CALCULATOR"
RESULTS = b"HIT 'P' TO PRINT"
FAULT = b" in module TALMOREN at address "
RUN_TIMEOUT = 600  # seconds for one process run, emulated


# --- answer sets ----------------------------------------------------------

# An answer set: the lines of one cycle (the answers, refused ones and their
# replacements included) and the menu keys that follow its results. `ends`
# marks a set that may end the program.
@dataclasses.dataclass
class AnswerSet:
    kind: str
    lines: list
    keys: list
    ends: bool = False

    def text(self):
        return "".join(line + "\n" for line in self.lines + self.keys)


SINGLE_MAX = float.fromhex("0x1.fffffep127")


def single(x):
    """x rounded to the nearest Single (ties to even), or inf beyond it."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def single_neighbours(rng, low_exp, high_exp):
    """A random positive Single with a binary exponent in [low_exp, high_exp]
    and the next Single above it, both as exact fractions."""
    e = rng.randint(low_exp, high_exp)
    m = rng.randint(1 << 23, (1 << 24) - 1)
    lo = fractions.Fraction(m) * fractions.Fraction(2) ** (e - 23)
    hi = fractions.Fraction(m + 1) * fractions.Fraction(2) ** (e - 23)
    return lo, hi


def decimal_digits(q, digits):
    """The positive fraction q as a decimal text of at most `digits`
    significant digits, cut (not rounded); q's exact expansion when it is
    shorter."""
    assert q > 0
    exp10 = 0
    while q >= 1:
        q /= 10
        exp10 += 1
    while q < fractions.Fraction(1, 10):
        q *= 10
        exp10 -= 1
    out = []
    for _ in range(digits):
        q *= 10
        d = int(q)
        out.append(str(d))
        q -= d
        if q == 0:
            break
    mantissa = "".join(out)
    return mantissa, exp10  # value = 0.mantissa * 10^exp10


def as_text(rng, mantissa, exp10):
    """0.mantissa * 10^exp10 written in one of the ways a user types it."""
    style = rng.randrange(4)
    if style == 0 and -30 <= exp10 <= 30:
        # Plain positional form.
        if exp10 <= 0:
            return "0." + "0" * (-exp10) + mantissa
        if exp10 >= len(mantissa):
            return mantissa + "0" * (exp10 - len(mantissa))
        return mantissa[:exp10] + "." + mantissa[exp10:]
    letter = rng.choice("EeDd")
    if style == 1:
        return "." + mantissa + letter + str(exp10)
    if style == 2:
        return mantissa[0] + "." + mantissa[1:] + letter + ("%+d" % (exp10 - 1))
    return mantissa + letter + str(exp10 - len(mantissa))


def near_tie(rng, low_exp, high_exp):
    """A decimal answer at or beside the midpoint between two neighbouring
    Singles, or between two doubles next to such a midpoint."""
    lo, hi = single_neighbours(rng, low_exp, high_exp)
    mid = (lo + hi) / 2
    choice = rng.randrange(6)
    if choice == 0:
        q = mid  # exact: usually longer than the 18 digits that are read
        digits = 200
    elif choice == 1:
        q = mid
        digits = rng.choice([9, 10, 15, 16, 17, 18, 19, 20, 25])
    elif choice == 2:
        # Beside the midpoint by a few units of a double.
        ulp = fractions.Fraction(2) ** (math.frexp(float(mid))[1] - 53)
        q = mid + rng.choice([-3, -2, -1, 1, 2, 3]) * ulp / rng.choice([1, 2, 4])
        digits = rng.choice([17, 18, 19, 30])
    elif choice == 3:
        # Beside the midpoint by a fraction of a unit of an Extended.
        ulp = fractions.Fraction(2) ** (math.frexp(float(mid))[1] - 64)
        q = mid + rng.choice([-1, 1]) * ulp * fractions.Fraction(rng.randint(1, 7), 8)
        digits = rng.choice([18, 19, 22, 40])
    elif choice == 4:
        q = rng.choice([lo, hi])  # a Single itself, exactly
        digits = rng.choice([9, 18, 200])
    else:
        # The midpoint with its last read digit moved by one.
        q = mid
        digits = 18
        mantissa, exp10 = decimal_digits(q, digits)
        step = fractions.Fraction(10) ** (exp10 - len(mantissa))
        q = fractions.Fraction("0." + mantissa) * fractions.Fraction(10) ** exp10
        q += rng.choice([-1, 1]) * step
    mantissa, exp10 = decimal_digits(q, digits)
    return as_text(rng, mantissa, exp10), float(q)


def eighteen_digits_near(h):
    """The decimals of 18 significant digits just below and above the
    positive fraction h, as (digits, exp10) with value digits * 10^exp10."""
    exp10 = math.floor(math.log10(h.numerator) - math.log10(h.denominator)) - 17
    while True:
        scaled = h / fractions.Fraction(10) ** exp10
        low = scaled.numerator // scaled.denominator
        if low >= 10 ** 18:
            exp10 += 1
        elif low < 10 ** 17:
            exp10 -= 1
        else:
            return [(low, exp10), (low + 1, exp10)]


def double_tie(rng, low_exp, high_exp):
    """A decimal answer of at most 18 significant digits (all of which are
    read) within a few units of an Extended of the midpoint between two
    doubles that lies half a unit of a double beside the midpoint between
    two Singles. Its product in Extended decides on which side of the
    double midpoint it lands, and so which Single is stored."""
    best = None
    for _ in range(64):
        lo, hi = single_neighbours(rng, low_exp, high_exp)
        mid = (lo + hi) / 2
        ulp = fractions.Fraction(2) ** (math.frexp(float(mid))[1] - 53)
        h = mid + rng.choice([-1, 1]) * ulp / 2
        for digits, exp10 in eighteen_digits_near(h):
            d = fractions.Fraction(digits) * fractions.Fraction(10) ** exp10
            off = abs(d - h) / h
            if best is None or off < best[0]:
                best = (off, digits, exp10)
        if best[0] < fractions.Fraction(1, 2 ** 62):
            break
    _, digits, exp10 = best
    mantissa = str(digits).rstrip("0") or "0"
    text = as_text(rng, mantissa, exp10 + 18)
    return text, float(fractions.Fraction(digits) * fractions.Fraction(10) ** exp10)


def random_decimal(rng, low, high):
    """A random decimal answer in [low, high] with a random number of digits."""
    x = rng.uniform(low, high)
    if x == 0:
        return "0", 0.0
    digits = rng.choice([1, 2, 3, 4, 6, 7, 8, 9, 12, 17, 18, 19, 24])
    mantissa, exp10 = decimal_digits(abs(fractions.Fraction(x)), digits)
    mantissa = mantissa.rstrip("0") or "0"
    text = ("-" if x < 0 else "") + as_text(rng, mantissa, exp10)
    return text, float(text.replace("D", "E").replace("d", "e"))


def oddly_written(rng, value_text, value):
    """The same value in another accepted spelling: blanks, a sign, a suffix."""
    t = value_text
    based = t.startswith("&")  # no blanks inside, no sign before the prefix
    roll = rng.randrange(10)
    if roll == 0:
        t = "  " + t
    elif roll == 1 and not t.endswith(("%", "&", "!", "#")):
        t = t + rng.choice(["!", "#"] if based else ["!", "#", " !", " #"])
    elif roll == 2 and len(t) > 2 and not based:
        k = rng.randrange(1, len(t))
        if t[k - 1].isdigit() and t[k].isdigit():
            t = t[:k] + " " + t[k:]
    elif roll == 3 and not based and not t.startswith("-"):
        t = "+" + t
    return t, value


SPECIAL_FORMS = [
    # (text, value) pairs read by the base-16 and base-8 rules and the
    # type suffixes, each accepted.
    ("&H7FFF", 32767.0), ("&h10", 16.0), ("&O17", 15.0), ("&o777", 511.0),
    ("&777", 511.0), ("&H10000", 65536.0), ("&HFFFF&", 65535.0), ("&H", 0.0),
    ("&H7FFFFFFF", 2147483647.0), ("32767%", 32767.0), ("2147483647&", 2147483647.0),
    ("12%", 12.0), ("40&", 40.0), ("1 000", 1000.0), ("1 E 3", 1000.0),
    ("E5", 0.0), (".", 0.0), ("", 0.0), ("1E", 1.0), ("1E+", 1.0), ("2D-", 2.0),
    ("1E32767", None), ("1E-32768", 0.0), ("0.0000000000000000000000000000000000001", 1e-37),
    ("1.401298464324817E-45", 1.4e-45), ("7.006492321624085E-46", 0.0), ("7.1E-46", 1.4e-45),
    ("1.1754942E-38", 1.1754942e-38), ("1.17549435E-38", 1.17549435e-38),
    ("3.4028235E+38", 3.4028235e38),
    ("3.40282357E+38", None), ("1.7976931348623157E+308", None), ("1.8E308", None),
    ("123456789012345678901234567890", 1.2345678901234568e29),
    ("0.000000000000000000000123456789123456789", 1.23456789123456789e-22),
    ("0.0379593167454004322414196082036141888238489627838134765625", 0.0379593167454004),
]
# Answers that a number question refuses: the next line answers it again.
REFUSED = ["1,000", "12.5%", "1E39", "-1E39", "abc", "1..5", "5-", "1.5&", "32768%",
           "-32769%", "2147483648&", "&HG", "1E3.5", "12 %x", "&H10000%", "1.0%",
           "--5", "5+", "1e39", "3.5E38", "1E400", "&O8"]
TUBULAR = ["Y", "y", "N", "n", "YES", "", " Y", "Y ", '"Y"', '"y', "no", "\"Y \"", "Yy"]
TUBULAR_REFUSED = ["Y,N", "a,b"]


class Generator:
    """Deterministic answer sets from one seed."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def number(self, low, high, special=True):
        """An accepted answer for a number question and its value (None when
        the value is unknown or beyond the Single range)."""
        rng = self.rng
        roll = rng.random()
        if roll < 0.35:
            text, value = random_decimal(rng, low, high)
        elif roll < 0.75:
            lo_exp = max(-126, math.frexp(low)[1] - 1) if low > 0 else -40
            hi_exp = max(lo_exp, math.frexp(high)[1] - 1)
            if rng.random() < 0.5:
                text, value = near_tie(rng, lo_exp, hi_exp)
            else:
                text, value = double_tie(rng, lo_exp, hi_exp)
        elif roll < 0.85 and special:
            text, value = rng.choice(SPECIAL_FORMS)
        else:
            text, value = "%d" % rng.randint(int(low), int(high)), None
            value = float(text)
        if value is not None and rng.random() < 0.25:
            text, value = oddly_written(rng, text, value)
        if value is not None and single(value) == math.inf:
            value = None
        return text, value

    def answers(self, ranges, kind):
        rng = self.rng
        lines, values = [], []
        for i, (low, high) in enumerate(ranges):
            while rng.random() < 0.04:
                lines.append(rng.choice(TUBULAR_REFUSED if i == 2 else REFUSED))
            if i == 2:
                lines.append(rng.choice(TUBULAR))
                values.append(None)
                continue
            text, value = self.number(low, high)
            if value is None:
                # Beyond the Single range it is refused: answer again.
                lines.append(text)
                text, value = random_decimal(rng, max(low, 0.0), max(high, 1.0))
            lines.append(text)
            values.append(value)
        return lines, values

    def make(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.55:
            kind = "ordinary"
            ranges = [(0, 150), (0, 50), None, (0, 50), (1, 500), (-20, 50), (1, 500)]
        elif roll < 0.85:
            kind = "wide"
            ranges = [(0, 1e6), (0, 1e5), None, (0, 1e5), (1e-6, 1e6), (-1e3, 1e4), (1e-6, 1e6)]
        else:
            kind = "tiny"
            ranges = [(1e-30, 1e-3), (1e-30, 1), None, (1e-30, 1), (1e-30, 1e-3), (-1, 1),
                      (1e-30, 1e-3)]
        ranges = [r if r is not None else (0, 0) for r in ranges]
        lines, v = self.answers(ranges, kind)
        ends = not self.surely_no_fault(v)
        if rng.random() < 0.02:
            keys = [rng.choice("pP"), rng.choice(["r", "", " "])]
        else:
            keys = [rng.choice(["r", "r", "r", "", "n", "7"])]
        return AnswerSet(kind, lines, keys, ends)

    @staticmethod
    def surely_no_fault(v):
        """True when the set's figures stay far inside the Single range (an
        estimate in doubles with a wide margin); False when it may fault."""
        wind, tower, _, antenna, height, rise, guy = v
        if any(x is None for x in (wind, tower, antenna, height, rise, guy)):
            return False
        if height < 0 or guy <= 0:
            return True  # a restart, no figures
        if height == 0:
            return False
        limit = SINGLE_MAX / 1e6
        try:
            pressure = 0.004 * wind * wind
            force = pressure * max(tower, 0)
            aforce = pressure * antenna
            moment = abs(force * height * 0.5) + abs((height + max(rise, 0)) * aforce)
            top = moment / height
            angle = math.atan(height / guy)
            s = math.sin(math.pi / 2 - angle)
            figures = [pressure, force, aforce, moment, top, height * height + guy * guy]
            if s < 1e-6:
                return False
            figures += [top / s, 2 * top / math.tan(math.pi / 2 - angle)]
        except (OverflowError, ZeroDivisionError):
            return False
        return all(abs(f) < limit for f in figures)

    def ending(self):
        """A set that ends the program: a fault or a break."""
        rng = self.rng
        roll = rng.randrange(5)
        base = ["80", "4", "N", "6", "50", "5", "40"]
        if roll == 0:
            base[4] = "0"  # tower height 0: division by zero or 0/0
            base[5] = rng.choice(["0", "10", "-3"])
            base[0] = rng.choice(["0", "100", "1E-25"])
        elif roll == 1:
            base[0] = rng.choice(["2.91668611E+20", "2.9166862E+20", "2.92E+20", "3E+20"])
        elif roll == 2:
            base[1] = rng.choice(["1E30", "3.4E38", "1E25"])
            base[0] = rng.choice(["1E6", "1E10", "2E12"])
        elif roll == 3:
            base[4] = rng.choice(["1E-40", "1.4E-45", "1E-38"])
            base[6] = rng.choice(["1E-40", "1", "1E30"])
        elif rng.random() < 0.5:
            # Answers at the top of the Single range: whether the reading
            # rounds them to the largest Single or refuses them is decided
            # in the last bits of the Extended product, so they come last.
            base[6] = rng.choice(["3.40282356779733661637539395458142568447E38",
                                  "3.40282356779733661637539395458142568448E38",
                                  "340282356779733661637539395458142568447", "3.402823567797336E38",
                                  "3.4028235677973365E+38", "3.40282357E38"])
        else:
            return AnswerSet("break", ["80", "4", "N", "6\x03"], [], True)
        return AnswerSet("fault", base, ["r"], True)


def make_runs(count, seed, per_run):
    """The answer sets, grouped into process runs: at most `per_run` sets
    in one run, a set that may end the program only at a run's end, and every
    run closed with the key X."""
    gen = Generator(seed)
    sets = []
    fixed = [
        ["80", "4", "N", "6", "0.000000000000000000000123456789123456789", "5", "40"],
        ["0.0379593167454004322414196082036141888238489627838134765625", "4", "N", "6",
         "50", "5", "40"],
    ]
    for lines in fixed:
        sets.append(AnswerSet("given", lines, ["r"]))
    while len(sets) < count:
        if gen.rng.random() < 0.02:
            sets.append(gen.ending())
        else:
            sets.append(gen.make())
    runs, current = [], []
    for s in sets[:count]:
        current.append(s)
        if s.ends or len(current) == per_run:
            runs.append(current)
            current = []
    if current:
        runs.append(current)
    return runs


def run_input(sets):
    """One run's input: the sets in order, the last one's final menu key
    replaced by X, which ends the run where it reaches the menu."""
    last = sets[-1]
    tail = AnswerSet(last.kind, last.lines, last.keys[:-1] + ["x"] if last.keys else [])
    return "".join(s.text() for s in sets[:-1] + [tail]).encode("latin-1")


# --- running ------------------------------------------------------------

class Runner:
    """Runs programs in a private folder and kills what is left at the end."""

    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.live = set()
        self.serial = 0

    def run(self, command, data, env_extra=None):
        """(standard output, standard error, printed bytes, exit status)."""
        with self.lock:
            self.serial += 1
            work = os.path.join(self.folder, "run%d" % self.serial)
        os.mkdir(work)
        page = os.path.join(work, "printer.prn")
        open(page, "wb").close()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
               "LPT1": page, "HOME": work}
        # A test run's mark, so that its check for leftovers would find
        # a program that outlived the comparison.
        if "TALMOREN_TEST_BUILD" in os.environ:
            env["TALMOREN_TEST_BUILD"] = os.environ["TALMOREN_TEST_BUILD"]
        env.update(env_extra or {})
        with open(os.path.join(work, "in"), "wb") as f:
            f.write(data)
        with open(os.path.join(work, "in"), "rb") as stdin:
            p = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=env, cwd=work,
                                 start_new_session=True)
            with self.lock:
                self.live.add(p)
            try:
                out, err = p.communicate(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                out, err = p.communicate()
                err += b"\n[compare: no end after %d s, killed]" % RUN_TIMEOUT
            finally:
                with self.lock:
                    self.live.discard(p)
        with open(page, "rb") as f:
            printed = f.read()
        for name in ("in", "printer.prn"):
            os.unlink(os.path.join(work, name))
        os.rmdir(work)
        return out, err, printed, p.returncode

    def kill_all(self):
        with self.lock:
            for p in self.live:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def emulator_of(build):
    """The emulator command of a cross build folder, from its CMake cache."""
    cache = os.path.join(build, "CMakeCache.txt")
    with open(cache, encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_CROSSCOMPILING_EMULATOR:"):
                value = line.split("=", 1)[1].strip()
                return [part for part in value.split(";") if part]
    return []


def program_of(build):
    """The build's program: talmoren, talmoren.exe of a Windows build, or the
    script talmoren.js of a build for node, which its emulator (node) runs."""
    path = os.path.abspath(os.path.join(build, "talmoren"))
    script = path + ".js"
    if not os.access(path, os.X_OK) and os.access(script, os.R_OK):
        return script
    if not os.access(path, os.X_OK) and os.access(path + ".exe", os.R_OK):
        return path + ".exe"
    if not os.access(path, os.X_OK):
        sys.exit("compare: no program %s (build the talmoren target first)" % path)
    return path


class WinePrefix:
    """For a Windows build run by tests/cross/wine_run.sh: one private wine
    prefix for every run of the comparison, with one wineserver, made at the
    start (it takes seconds) and ended by its pid at the end. Its folder
    goes to the runs as TALMOREN_WINEPREFIX."""

    SCRIPT = os.path.join(SOURCE, "tests", "cross", "wine_prefix.sh")

    def __init__(self, emulator, folder):
        self.folder = None
        self.retried = 0
        if emulator and os.path.basename(emulator[0]) == "wine_run.sh":
            self.folder = os.path.join(folder, "wine")
            subprocess.run([self.SCRIPT, "up", self.folder], check=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def environment(self):
        return {"TALMOREN_WINEPREFIX": self.folder} if self.folder else {}

    def did_not_start(self, ref, got):
        """Wine (not the program) failed to start the process: no byte on
        either stream, where the program always writes its banner first.
        Such a run is run once more, and counted."""
        return bool(self.folder) and got[0] == b"" and got[1] == b"" and ref[0] != b""

    def close(self):
        if self.folder:
            subprocess.run([self.SCRIPT, "down", self.folder], check=False)
            self.folder = None


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n if len(a) != len(b) else None


def show(data, at):
    start = max(0, at - 120)
    return repr(data[start:at + 80])


def set_at(what, ref, at, sets):
    """The index of the answer set whose output holds byte `at`: on standard
    output each cycle starts with the banner; on the printed page each page
    (66 lines) belongs to the next set that prints."""
    if what == "printed page":
        page = ref[:at].count(b"\r\n") // 66
        printing = [i for i, s in enumerate(sets) if s.keys and s.keys[0] in "pP"]
        return printing[min(page, len(printing) - 1)] if printing else len(sets) - 1
    return min(max(0, ref[:at].count(BANNER) - 1), len(sets) - 1)


def describe(name, what, ref, got):
    at = first_difference(ref, got)
    return at, "\n".join(["DIFF - %s: %s differs at byte %d" % (name, what, at),
                          "  reference: %s" % show(ref, at),
                          "  target:    %s" % show(got, at)])


BATCH_CASES = [
    # name, input, exit status, output fixture, page fixtures
    ("cycle_n", b"80\n4\nN\n6\n50\n5\n40\nx", 0, "cycle_n.out", []),
    ("cycle_y", b"80\n4\nY\n6\n50\n5\n40\nX", 0, "cycle_y.out", []),
    ("cr_line_ends", b"80\r4\rN\r6\r50\r5\r40\rx", 0, "cycle_n.out", []),
    ("menu_at_end_of_input", b"80\n4\nN\n6\n50\n5\n40\n", 0, "cycle_n.out", []),
    ("refusals", b"1,000\n12.5%\n1E39\n80\n4\nN\n6\n50\n5\n40\nx", 0, "refusals.out", []),
    ("restart", b"80\n4\nN\n6\n-1\n5\n40\n80\n4\nN\n6\n50\n5\n0\n80\n4\nN\n6\n50\n5\n40\nx", 0,
     "restart.out", []),
    ("edits", b"81\b0\n4 \nQ\033N\n6\n5\a0\n5\n40\nx", 0, "edits.out", []),
    ("fault_division", b"100\n10\nN\n5\n0\n10\n50\n", 1, "fault_division.out", []),
    ("fault_zero_by_zero", b"100\n10\nN\n5\n0\n0\n50\n", 1, "fault_zero_by_zero.out", []),
    ("fault_wind", b"3E+20\n", 1, "fault_wind.out", []),
    ("end_of_input_in_answer", b"80\n", 1, "eof_answer.out", []),
    ("empty_input", b"", 1, "eof_empty.out", []),
    ("break", b"12\003", 130, "break.out", []),
    ("two_cycles", b"80\n4\nN\n6\n50\n5\n40\nr\n80\n4\nN\n6\n50\n5\n40\nx\n", 0,
     "two_cycles_n.out", []),
    # A tower whose angle the fast forms cannot round: MPFR computes it.
    ("tall_tower", b"80\n4\nY\n6\n1e30\n5\n40\nX", 0, "tall_tower.out", []),
    ("print", b"80\n4\nN\n6\n50\n5\n40\npx", 0, "print_n.out", ["page_n.prn"]),
    ("print_twice", b"80\n4\nN\n6\n50\n5\n40\npp80\n4\nY\n6\n50\n5\n40\npX", 0,
     "print_twice.out", ["page_n.prn", "page_y.prn"]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("cross_build")
    parser.add_argument("reference_build")
    parser.add_argument("--sets", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=19)
    parser.add_argument("--per-run", type=int, default=400)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()

    emulator = emulator_of(args.cross_build)
    target = emulator + [program_of(args.cross_build)]
    reference = [program_of(args.reference_build)]
    print("compare: target %s" % " ".join(target))
    print("compare: reference %s" % " ".join(reference))

    differences = []
    examples = []
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="talmoren-cross.") as folder, \
            WinePrefix(emulator, folder) as wine:
        runner = Runner(folder)

        def stop(signum, _frame):
            runner.kill_all()
            wine.close()
            raise SystemExit(128 + signum)

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)

        def both(data, env_extra=None):
            target_env = dict(env_extra or {}, **wine.environment())
            ref = runner.run(reference, data, env_extra)
            got = runner.run(target, data, target_env)
            if wine.did_not_start(ref, got):
                wine.retried += 1
                got = runner.run(target, data, target_env)
            return ref, got

        def compare(name, ref, got, sets=None):
            """The differences of two runs, each described; for a run of
            generated sets, with the set where it shows, and whether that
            set alone differs too (then its input is the example to try)."""
            found = []
            for i, what in enumerate(["standard output", "standard error", "printed page"]):
                if ref[i] == got[i]:
                    continue
                at, text = describe(name, what, ref[i], got[i])
                if sets is not None:
                    index = set_at(what, ref[i], at, sets)
                    alone = run_input([sets[index]])
                    ref1, got1 = both(alone)
                    text += "\n  answer set %d of the run (%s), input %r: %s" % (
                        index, sets[index].kind, alone.decode("latin-1"),
                        "differs alone too" if ref1 != got1 else "the same alone")
                    if ref1 != got1:
                        examples.append(alone)
                found.append(text)
            if ref[3] != got[3]:
                found.append("DIFF - %s: exit status %d on the reference, %d on the target"
                             % (name, ref[3], got[3]))
            return found

        # The batch fixtures: the same as the reference, and as the fixture.
        fixture_checks = 0
        for name, data, status, out_fixture, pages in BATCH_CASES:
            ref, got = both(data)
            differences += compare(name, ref, got)
            with open(os.path.join(FIXTURES, "batch", out_fixture), "rb") as f:
                want_out = f.read()
            want_page = b""
            for page in pages:
                with open(os.path.join(FIXTURES, "page", page), "rb") as f:
                    want_page += f.read()
            for label, want, have in [("output", want_out, got[0]),
                                      ("printed page", want_page, got[2])]:
                if want != have:
                    differences.append(describe(name, label + " against its fixture", want, have)[1])
            if got[3] != status:
                differences.append("DIFF - %s: exit status %d, the fixture's %d"
                                   % (name, got[3], status))
            fixture_checks += 1
        # The start-up entry of the environment.
        for value in ["   ABC", "   "]:
            ref, got = both(b"80\n4\nN\n6\n50\n5\n40\nx", {"NO87": value})
            differences += compare("start-up entry %r" % value, ref, got)
            fixture_checks += 1
        print("compare: %d batch fixture runs, %s" % (fixture_checks,
              "same" if not differences else "%d differences" % len(differences)))

        runs = make_runs(args.sets, args.seed, args.per_run)
        totals = {"sets": 0, "cycles": 0, "results": 0, "faults": 0, "pages": 0,
                  "refusals": 0}

        def one(run):
            data = run_input(run)
            ref, got = both(data)
            return run, ref, got

        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for n, (run, ref, got) in enumerate(pool.map(one, runs)):
                totals["sets"] += len(run)
                totals["cycles"] += ref[0].count(BANNER)
                totals["results"] += ref[0].count(RESULTS)
                totals["faults"] += ref[0].count(FAULT)
                totals["pages"] += ref[2].count(b"\r\n") // 66
                totals["refusals"] += ref[0].count(b"Redo from start")
                differences += compare("run %d (seed %d)" % (n, args.seed), ref, got, run)
        print("compare: %d generated answer sets in %d runs (seed %d): %d cycles started, "
              "%d with results, %d faults, %d printed pages, %d refused answers"
              % (totals["sets"], len(runs), args.seed, totals["cycles"], totals["results"],
                 totals["faults"], totals["pages"], totals["refusals"]))

    for d in differences:
        print(d)
    if examples:
        print("compare: the smallest input that differs alone: %r"
              % min(examples, key=len).decode("latin-1"))
    if wine.retried:
        print("compare: %d runs that wine did not start were run again" % wine.retried)
    print("compare: %d differences, %.0f s" % (len(differences), time.monotonic() - started))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
