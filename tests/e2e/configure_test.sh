#!/usr/bin/env bash
# Configuring without GoogleTest: AUTO (the default) configures the program
# alone and says why the tests are left out; ON stops with an error that says
# how to get GoogleTest; OFF leaves the tests out silently; a value outside
# AUTO, ON and OFF is refused. GoogleTest is hidden from CMake, so these hold
# on a machine that has it.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}

# configure NAME [ARGUMENT...]: configures a fresh build folder with
# GoogleTest hidden; sets STATUS, LOG and DIR.
configure() {
  DIR=$E2E_TMP/$1
  shift
  STATUS=0
  cmake -S "$SOURCE" -B "$DIR" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "$@" >"$DIR.log" 2>&1 || STATUS=$?
  LOG=$(cat "$DIR.log")
}

# targets: the build folder's targets that are tests or their tools.
test_targets() {
  cmake --build "$DIR" --target help 2>/dev/null | sed -n 's/^\.\.\. \(test_[a-z_]*\).*/\1/p'
}

configure auto
e2e_expect_eq "AUTO: configures" 0 "$STATUS"
if grep -q 'GoogleTest not found, so the tests are not configured' <<<"$LOG"; then
  e2e_pass "AUTO: says the tests are left out and why"
else
  e2e_fail "AUTO: says the tests are left out and why" "$LOG"
fi
e2e_expect_eq "AUTO: no test targets" "" "$(test_targets)"
if cmake --build "$DIR" --target help 2>/dev/null | grep -qx '\.\.\. talmoren'; then
  e2e_pass "AUTO: the program's target is there"
else
  e2e_fail "AUTO: the program's target is there"
fi
e2e_expect_eq "AUTO: no tests for ctest" "0" \
  "$(ctest --test-dir "$DIR" -N 2>/dev/null | sed -n 's/^Total Tests: //p')"

configure on -DTALMOREN_TESTS=ON
if [ "$STATUS" -ne 0 ] && grep -q 'TALMOREN_TESTS=ON needs GoogleTest' <<<"$LOG" &&
  grep -q 'tools/setup --test' <<<"$LOG"; then
  e2e_pass "ON: a configure error that names the set-up"
else
  e2e_fail "ON: a configure error that names the set-up" "status $STATUS" "$LOG"
fi

configure off -DTALMOREN_TESTS=off
e2e_expect_eq "OFF (any case): configures" 0 "$STATUS"
if grep -q 'GoogleTest' <<<"$LOG"; then
  e2e_fail "OFF: no word about GoogleTest" "$LOG"
else
  e2e_pass "OFF: no word about GoogleTest"
fi

configure wrong -DTALMOREN_TESTS=maybe
if [ "$STATUS" -ne 0 ] && grep -q "TALMOREN_TESTS is 'maybe'; use AUTO, ON or OFF" <<<"$LOG"; then
  e2e_pass "another value: refused"
else
  e2e_fail "another value: refused" "status $STATUS" "$LOG"
fi

e2e_finish
