#!/usr/bin/env bash
# tests/cross/compare.py, the byte-for-byte comparison of a cross build with
# this machine's, against stand-in targets: this machine's program itself
# under an "emulator" that runs it unchanged (no difference, status 0), and
# emulators that change one digit of the output, a byte of the printed page
# or the exit status (each reported with where it shows, status 1).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install_program
e2e_require python3
COMPARE=${TALMOREN_SOURCE:-$(cd "$E2E_DIR/../.." && pwd)}/tests/cross/compare.py
BASH_BIN=$(command -v bash)

mkdir -p "$E2E_TMP/reference"
ln -s "$E2E_PROGRAM" "$E2E_TMP/reference/talmoren"

# target NAME BODY: a build folder whose emulator is a script that runs
# the program ("$@") as BODY says (BODY is that script's text, expanded
# there, not here).
target() {
  local dir=$E2E_TMP/$1
  mkdir -p "$dir"
  ln -s "$E2E_PROGRAM" "$dir/talmoren"
  printf '#!%s\n%s\n' "$BASH_BIN" "$2" >"$dir/emulator"
  chmod +x "$dir/emulator"
  printf 'CMAKE_CROSSCOMPILING_EMULATOR:STRING=%s\n' "$dir/emulator" >"$dir/CMakeCache.txt"
}

# compare NAME ARGUMENT...: sets OUT and STATUS.
compare() {
  STATUS=0
  OUT=$(timeout "$((300 * E2E_TIME_SCALE))" python3 "$COMPARE" "$E2E_TMP/$1" "$E2E_TMP/reference" --jobs 2 "${@:2}" 2>&1) ||
    STATUS=$?
}

# expect_line NAME PATTERN: a line of OUT matches the extended PATTERN.
expect_line() {
  if grep -qE -- "$2" <<<"$OUT"; then e2e_pass "$1"; else e2e_fail "$1" "$(head -c 3000 <<<"$OUT")"; fi
}

# shellcheck disable=SC2016
target same 'exec "$@"'
compare same --sets 400
e2e_expect_eq "the same program: status 0" 0 "$STATUS"
expect_line "the same program: the fixtures ran, the same" '^compare: 19 batch fixture runs, same$'
expect_line "the same program: 400 answer sets ran, with results, faults and pages" \
  '^compare: 400 generated answer sets in [0-9]+ runs \(seed 19\): [0-9]+ cycles started, [1-9][0-9]+ with results, [1-9][0-9]* faults, [1-9][0-9]* printed pages, [1-9][0-9]* refused answers$'
expect_line "the same program: no difference" '^compare: 0 differences'

# One digit of the worked cycle's tension.
# shellcheck disable=SC2016
target digit '"$@" | sed "s/352\.4/352.5/"; exit "${PIPESTATUS[0]}"'
compare digit --sets 50
e2e_expect_eq "a changed digit: status 1" 1 "$STATUS"
expect_line "a changed digit: the fixture's run differs from the reference" \
  '^DIFF - cycle_n: standard output differs at byte [0-9]+$'
expect_line "a changed digit: and from its fixture" \
  '^DIFF - cycle_n: output against its fixture differs at byte [0-9]+$'
expect_line "a changed digit: the bytes shown" "target: .*352\.5"

# A byte added to every printed page (LPT1 is a file in the run's folder).
# shellcheck disable=SC2016
target page '"$@"; status=$?; [ ! -s "$LPT1" ] || printf "!" >>"$LPT1"; exit "$status"'
compare page --sets 400
e2e_expect_eq "a changed page: status 1" 1 "$STATUS"
expect_line "a changed page: the print fixture differs" '^DIFF - print: printed page differs'
expect_line "a changed page: a generated run differs, with its answer set, which differs alone too" \
  "answer set [0-9]+ of the run \([a-z]+\), input '.*\\\\n[pP]\\\\n.*': differs alone too"
expect_line "a changed page: the smallest example named" "^compare: the smallest input that differs alone: '.*'"

# Another exit status.
# shellcheck disable=SC2016
target status '"$@"; exit 3'
compare status --sets 20
e2e_expect_eq "another status: status 1" 1 "$STATUS"
expect_line "another status: named" '^DIFF - cycle_n: exit status 0 on the reference, 3 on the target$'
expect_line "another status: against the fixture's" "^DIFF - cycle_n: exit status 3, the fixture's 0$"

e2e_finish
