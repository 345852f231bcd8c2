#!/usr/bin/env bash
# The command line: --help and -h, --version and -V, and refused arguments.
# Each case runs twice: with standard output in a file (stdout, stderr and
# status compared exactly) and on a pseudo-terminal that is the program's
# controlling terminal, where it must write the same text, no escape sequence,
# and leave the terminal's settings as they were, ending at once without
# waiting for a key.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install_program

# The version the program must report: TALMOREN_VERSION (an installed
# package's version), else the one the build was configured with.
if [ -n "${TALMOREN_VERSION:-}" ]; then
  VERSION=$TALMOREN_VERSION
elif [ -n "${TALMOREN_BUILD:-}" ] && [ -f "$TALMOREN_BUILD/CMakeCache.txt" ]; then
  VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TALMOREN_BUILD/CMakeCache.txt")
else
  echo "TALMOREN_VERSION or TALMOREN_BUILD (the build folder) must say the version"
  exit 1
fi

USAGE=$E2E_TMP/usage.txt

# run_case NAME EXPECTED_STDOUT_FILE EXPECTED_STDERR STATUS ARGUMENT...
run_case() {
  local name=$1 want_out=$2 want_err=$3 want_status=$4
  shift 4
  local dir=$E2E_TMP/cli-$name
  mkdir -p "$dir"
  local status=0
  # NO87 is set: the entry's text comes only when the calculator starts.
  timeout "$((E2E_TIMEOUT * 2))" env -u LPT1 NO87=START "$E2E_PROGRAM" "$@" </dev/null \
    >"$dir/file.out" 2>"$dir/file.err" || status=$?
  e2e_expect_eq "$name: exit status" "$want_status" "$status"
  e2e_expect_file "$name: standard output" "$want_out" "$dir/file.out"
  e2e_expect_eq "$name: standard error" "$want_err" "$(cat "$dir/file.err")"

  mkdir -p "$dir/tty"
  env -u LPT1 NO87=START /usr/bin/python3 "$E2E_DIR/on_terminal.py" "$dir/tty" "$E2E_TIMEOUT" \
    "$E2E_PROGRAM" "$@"
  e2e_expect_eq "$name on a terminal: exit status" "$want_status" "$(cat "$dir/tty/status")"
  # The terminal turns each LF into CR LF on its way out.
  sed 's/\r$//' "$dir/tty/out" >"$dir/tty/out.lf"
  e2e_expect_file "$name on a terminal: the same text" "$want_out" "$dir/tty/out.lf"
  e2e_expect_eq "$name on a terminal: standard error" "$want_err" "$(cat "$dir/tty/err")"
  if grep -q $'\e' "$dir/tty/out" "$dir/tty/err"; then
    e2e_fail "$name on a terminal: no escape sequence written" "$(cat -A "$dir/tty/out" | head -c 300)"
  else
    e2e_pass "$name on a terminal: no escape sequence written"
  fi
  e2e_expect_eq "$name on a terminal: settings untouched" same "$(cat "$dir/tty/settings")"
}

# The usage text, from the program itself; what it must hold is checked here.
env -u NO87 "$E2E_PROGRAM" --help >"$USAGE" 2>/dev/null
for needed in "Usage: talmoren" "--help" "--version" "LPT1" "NO87" "Exit status" "Batch use" \
  "| talmoren | cat"; do
  if grep -qF -- "$needed" "$USAGE"; then
    e2e_pass "usage mentions '$needed'"
  else
    e2e_fail "usage mentions '$needed'" "$(cat "$USAGE")"
  fi
done
printf 'talmoren %s\n' "$VERSION" >"$E2E_TMP/version.txt"
: >"$E2E_TMP/empty"
hint="; try 'talmoren --help'"

# name                file                  stderr                                        status arguments
run_case help           "$USAGE"             ""                                            0 --help
run_case short_help     "$USAGE"             ""                                            0 -h
run_case version        "$E2E_TMP/version.txt" ""                                          0 --version
run_case short_version  "$E2E_TMP/version.txt" ""                                          0 -V
run_case unknown        "$E2E_TMP/empty"     "talmoren: unknown argument '--verbose'$hint" 2 --verbose
run_case lower_case_v   "$E2E_TMP/empty"     "talmoren: unknown argument '-v'$hint"        2 -v
run_case extra_argument "$E2E_TMP/empty"     "talmoren: unknown argument 'extra'$hint"     2 --help extra
run_case escape_bytes   "$E2E_TMP/empty"     "talmoren: unknown argument '\\x1B[2J'$hint"  2 $'\e[2J'

# The plain command still starts the calculator: the start-up entry's text
# first of all (written before the terminal is taken, so the terminal turns
# its CR LF into CR CR LF), then the first question, waiting for keys, on a
# terminal that can address its cursor.
dir=$E2E_TMP/cli-plain
mkdir -p "$dir"
env -u LPT1 NO87=START TERM=xterm /usr/bin/python3 "$E2E_DIR/on_terminal.py" --until "(MPH)" "$dir" \
  "$E2E_TIMEOUT" "$E2E_PROGRAM"
e2e_expect_eq "plain command: the first question (MPH) is shown" shown "$(cat "$dir/status")"
e2e_expect_eq "plain command: the start-up entry comes first" "START^M^M$" \
  "$(head -n 1 "$dir/out" | cat -A)"

e2e_finish
