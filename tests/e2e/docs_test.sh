#!/usr/bin/env bash
# The manual page and the README against the build: the page formats without
# a warning, names the project's version, and is installed; the README's test
# command is the one CI runs, and its batch example runs as written.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}
PAGE=$SOURCE/doc/talmoren.1
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${TALMOREN_BUILD:?}/CMakeCache.txt")

warnings=$(MANWIDTH=80 man --warnings -l "$PAGE" 2>&1 >/dev/null)
e2e_expect_eq "manual page: man --warnings is silent" "" "$warnings"

e2e_expect_eq "manual page: its footer names the project's version" \
  "\"talmoren $VERSION\"" "$(sed -n 's/^\.TH TALMOREN 1 "[^"]*" \("[^"]*"\).*/\1/p' "$PAGE")"

# Every section a user looks for.
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "BATCH USE" "EXIT STATUS" ENVIRONMENT FILES; do
  if grep -qx "\.SH \"\\{0,1\\}$section\"\\{0,1\\}" "$PAGE"; then
    e2e_pass "manual page: section $section"
  else
    e2e_fail "manual page: section $section"
  fi
done

# The README's commands: the line after each heading.
readme_command() {
  sed -n "/^## $1\$/,/^## /p" "$SOURCE/README.md" | sed -n 's/^    //p' | head -n 1
}
test_command=$(readme_command "Build and run every test")
if [ -n "$test_command" ] && grep -qxF -- "$test_command || exit 1" "$SOURCE/.ci/run"; then
  e2e_pass "CI runs the README's test command as written"
else
  e2e_fail "CI runs the README's test command as written" "README: $test_command"
fi
start_command=$(readme_command "Build and start")
case "$start_command" in
  "tools/setup && "*"--target talmoren"*"./build/talmoren") e2e_pass "README: Build and start sets up, builds the program alone, starts it" ;;
  *) e2e_fail "README: Build and start sets up, builds the program alone, starts it" "$start_command" ;;
esac
case "$test_command" in
  "tools/setup --test && "*"ctest --test-dir build"*) e2e_pass "README: the test command sets up the test level first" ;;
  *) e2e_fail "README: the test command sets up the test level first" "$test_command" ;;
esac

# Every parallel build and test run of the README, CI, the bench and the
# test scripts names its number of jobs: a bare -j (or --parallel) starts as
# many compilers as there are targets, more than the memory of a small
# machine holds.
unbounded=$(cd "$SOURCE" && grep -nE '(cmake|ctest|make)\b.*[[:space:]](-j|--parallel)([[:space:]]|$)' \
  README.md .ci/run tools/setup bench/*.sh tests/e2e/*.sh)
e2e_expect_eq "builds and test runs bound their parallel jobs" "" "$unbounded"

# The README's batch example, run as written with the built program: both
# streams redirected, the worked cycle's results in the output.
e2e_install_program
example=$(sed -n '/^## Batch use$/,/^## /p' "$SOURCE/README.md" | sed -n 's/^    \(printf .* | talmoren | cat\)$/\1/p')
if [ -z "$example" ]; then
  e2e_fail "README: batch example with both streams redirected" "no 'printf ... | talmoren | cat' line"
else
  status=0
  (cd "$E2E_TMP" && PATH="$(dirname "$E2E_PROGRAM"):$PATH" timeout "$((E2E_TIMEOUT * 2))" \
    env -u LPT1 -u NO87 bash -c "$example" </dev/null >"$E2E_TMP/example.out") || status=$?
  e2e_expect_eq "README: batch example ends with status 0" 0 "$status"
  # The same answers as the batch test's worked cycle, with X at the menu.
  e2e_expect_file "README: batch example writes the worked cycle" \
    "$E2E_FIXTURES/batch/cycle_n.out" "$E2E_TMP/example.out"
fi

# lintian takes a line of over 512 characters in a text file of the source
# package for generated code; the package test would fail on it.
long=$(cd "$SOURCE" && awk 'length > 512 { print FILENAME ":" FNR ": " length }' README.md doc/* debian/control debian/copyright)
e2e_expect_eq "README and documents: no line over 512 characters" "" "$long"

e2e_finish
