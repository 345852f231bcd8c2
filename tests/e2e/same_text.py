#!/usr/bin/env python3
"""same_text.py EXPECTED ACTUAL: exit 0 when ACTUAL holds EXPECTED's lines
with every character replaced by the same code throughout, one to one.

The print service's text filter embeds its font without a map from glyphs
back to characters, so a reader of its PDF gives glyph numbers in place of
the letters; this still shows that every line and every character of the
report is on the page, in order. Differences are written to standard output.
"""
import sys


def main() -> int:
    with open(sys.argv[1], encoding="latin-1") as f:
        want = f.read().rstrip("\n").split("\n")
    with open(sys.argv[2], encoding="latin-1") as f:
        got = f.read().rstrip("\n").split("\n")
    if len(want) != len(got):
        print(f"{len(got)} lines, not {len(want)}")
        return 1
    forward: dict[str, str] = {}
    backward: dict[str, str] = {}
    for number, (w, g) in enumerate(zip(want, got), 1):
        if len(w) != len(g):
            print(f"line {number}: {len(g)} characters, not {len(w)}: {w!r}")
            return 1
        for a, b in zip(w, g):
            if forward.setdefault(a, b) != b or backward.setdefault(b, a) != a:
                print(f"line {number}: {a!r} is not written the same throughout: {w!r}")
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
