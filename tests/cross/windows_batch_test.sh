#!/usr/bin/env bash
# The Windows program in batch under wine: standard input and output as
# pipes and as files give the fixtures' bytes (CR LF as they are, input with
# LF, CR LF or CR line ends), the exit statuses are the Linux program's, a
# reader of standard output that goes away ends the run quietly with 141, a
# full standard output is named on standard error with status 1, a closed
# standard input reads as an empty one, and LPT1 naming a file gets the page.
#   windows_batch_test.sh PROGRAM.exe
# Runs in the wine prefix of TALMOREN_WINEPREFIX (the test run's), else in
# one of its own for the whole script.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixtures=$here/../e2e/fixtures
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-winbatch.XXXXXX")
own_prefix=false
cleanup() {
  [ "$own_prefix" = false ] || "$here/wine_prefix.sh" down "$work/wine"
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${TALMOREN_WINEPREFIX:-}" ] || [ ! -d "$TALMOREN_WINEPREFIX/prefix" ]; then
  "$here/wine_prefix.sh" up "$work/wine" || exit 1
  own_prefix=true
  export TALMOREN_WINEPREFIX=$work/wine
fi
run() { "$here/wine_run.sh" "$program" "$@"; }

# shellcheck source=tests/cross/wine_checks.sh
source "$here/wine_checks.sh"

# name | input (printf format) | exit status | output fixture
cases=(
  "cycle, LF|80\n4\nN\n6\n50\n5\n40\nx|0|cycle_n.out"
  "cycle, CR LF|80\r\n4\r\nN\r\n6\r\n50\r\n5\r\n40\r\nx\r\n|0|cycle_n.out"
  "cycle, CR|80\r4\rN\r6\r50\r5\r40\rx|0|cycle_n.out"
  "two cycles|80\n4\nN\n6\n50\n5\n40\nr\n80\n4\nN\n6\n50\n5\n40\nx\n|0|two_cycles_n.out"
  "fault|100\n10\nN\n5\n0\n10\n50\n|1|fault_division.out"
  "break|12\003|130|break.out"
  "end of input in an answer|80\n|1|eof_answer.out"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name input status fixture <<<"$entry"
  # shellcheck disable=SC2059  # the input is a printf format
  printf "$input" >"$work/in"
  # Both streams pipes.
  # shellcheck disable=SC2059
  printf "$input" | run | cat >"$work/out"
  check "$name through pipes: status" "${PIPESTATUS[1]}" "$status"
  same_file "$name through pipes: output" "$work/out" "$fixtures/batch/$fixture"
  # Both streams files.
  run <"$work/in" >"$work/out" 2>"$work/err"
  check "$name through files: status" "$?" "$status"
  same_file "$name through files: output" "$work/out" "$fixtures/batch/$fixture"
  check "$name: nothing on standard error" "$(cat "$work/err")" ""
done

# A closed standard input reads as an empty one.
run <&- >"$work/out" 2>/dev/null
check "closed standard input: status" "$?" 1
same_file "closed standard input: output" "$work/out" "$fixtures/batch/eof_empty.out"

# The reader goes away after the first bytes of a long run: quietly, 141.
for ((i = 0; i < 20000; i++)); do printf '80\n4\nN\n6\n50\n5\n40\nr\n'; done >"$work/long"
{ run <"$work/long" 2>"$work/err"; echo $? >"$work/status"; } | head -c 100 >/dev/null
check "reader gone: status" "$(cat "$work/status")" 141
check "reader gone: nothing on standard error" "$(cat "$work/err")" ""

# A full standard output: the run goes on, one line names it, status 1.
printf '80\n4\nN\n6\n50\n5\n40\nx' | run >/dev/full 2>"$work/err"
check "full output: status" "$?" 1
check "full output: standard error" "$(cat "$work/err")" "talmoren: standard output: No space left on device"

# A wrong command line: 2, and the reason on standard error.
run --no-such-option </dev/null >"$work/out" 2>"$work/err"
check "wrong command line: status" "$?" 2
check "wrong command line: standard error" "$(cat "$work/err")" \
  "talmoren: unknown argument '--no-such-option'; try 'talmoren --help'"

# LPT1 naming an existing file: the page is added at its end.
: >"$work/page.prn"
printf '80\n4\nN\n6\n50\n5\n40\npx' | LPT1=$work/page.prn run | cat >"$work/out"
check "print: status" "${PIPESTATUS[1]}" 0
same_file "print: output" "$work/out" "$fixtures/batch/print_n.out"
same_file "print: page" "$work/page.prn" "$fixtures/page/page_n.prn"
# LPT1 naming no file: Device unavailable, nothing created.
printf '80\n4\nN\n6\n50\n5\n40\npx' | LPT1=$work/missing.prn run >"$work/out" 2>"$work/err"
check "missing printer file: status" "$?" 1
check "missing printer file: not created" "$(ls "$work/missing.prn" 2>/dev/null)" ""
check "missing printer file: the reason" "$(cat "$work/err")" \
  "talmoren: printer $work/missing.prn: No such file or directory"
checks=$((checks + 1))
if grep -q "Device unavailable" "$work/out"; then echo "ok: missing printer file: the report"; else
  echo "FAILED: missing printer file: no Device unavailable report"
  failures=$((failures + 1))
fi

echo "windows batch: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
