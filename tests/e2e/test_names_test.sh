#!/usr/bin/env bash
# The names of the tests are the same in every build: CTest names a
# parameterised test with gtest's print of its parameter, and a parameter
# that gtest has no printer for prints as the bytes of its object (pointers
# among them), which change with every build. No name may hold such bytes.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

names=$(ctest --test-dir "${TALMOREN_BUILD:?}" -N | sed -n 's/^ *Test *#[0-9]*: //p')
count=$(grep -c . <<<"$names" || true)
if [ "$count" -ge 100 ]; then
  e2e_pass "test names: $count listed"
else
  e2e_fail "test names: $count listed" "the build's unit tests are not all there"
fi
e2e_expect_eq "test names: none with the bytes of an object" "" \
  "$(grep -E '[0-9]+-byte object <' <<<"$names" || true)"
e2e_expect_eq "test names: every parameterised unit test has a name of its own, not a number" "" \
  "$(grep -E '^[A-Za-z0-9_]+/[A-Za-z0-9_]+\.[A-Za-z0-9_]+/[0-9]+( |$)' <<<"$names" || true)"

e2e_finish
