#!/usr/bin/env bash
# What a test run left behind: ctest runs this after every other test of
# the build (the clean-up of the fixture they all require). Each test runs
# with TALMOREN_TEST_BUILD=<build folder> in its environment, so a process
# that carries this build's mark outlived its test; and an end-to-end work
# folder whose owner file names this build was not removed. A watchdog may
# still be ending what a killed script left, so the check waits for the
# leftovers to go (up to E2E_TIMEOUT seconds) before it fails.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BUILD=${TALMOREN_TEST_BUILD:?set TALMOREN_TEST_BUILD}

# descends_from_me PID: true when PID is this script or one of its
# descendants (its subshells and commands carry the build's mark too).
descends_from_me() {
  local pid=$1 stat
  while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
    [ "$pid" == $$ ] && return 0
    read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1
    read -r _ pid _ <<<"${stat##*) }"
  done
  return 1
}

# left_processes: "PID COMMAND LINE" of each running process with this
# build's mark, other than this check and what it runs itself.
left_processes() {
  local pid
  for pid in $(proc_with_env "TALMOREN_TEST_BUILD=$BUILD"); do
    proc_running "$pid" || continue
    descends_from_me "$pid" && continue
    # This check's own watchdog.
    grep -qzxF -- "TALMOREN_E2E_RUN=$E2E_TMP" "/proc/$pid/environ" 2>/dev/null && continue
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
}

# left_folders: each end-to-end work folder of this build, but this check's.
left_folders() {
  local owner
  for owner in "$E2E_OUTER_TMPDIR"/talmoren-e2e.*/owner; do
    [ -f "$owner" ] || continue
    [ "${owner%/owner}" == "$E2E_TMP" ] && continue
    [ "$(cat "$owner" 2>/dev/null)" == "$BUILD" ] && echo "${owner%/owner}"
  done
}

# nothing_left: true when no process and no folder of this build is left;
# what is left stays in LEFT_PROCESSES and LEFT_FOLDERS.
nothing_left() {
  LEFT_PROCESSES=$(left_processes)
  LEFT_FOLDERS=$(left_folders)
  [ -z "$LEFT_PROCESSES" ] && [ -z "$LEFT_FOLDERS" ]
}

if e2e_poll "$E2E_TIMEOUT" nothing_left; then
  e2e_pass "no process and no work folder of the test run of $BUILD is left"
else
  mapfile -t lines < <(printf '%s\n' "$LEFT_PROCESSES" "$LEFT_FOLDERS" | sed '/^$/d')
  e2e_fail "no process and no work folder of the test run of $BUILD is left" \
    "after ${E2E_TIMEOUT}s still there:" "${lines[@]}"
fi
e2e_finish
