#!/usr/bin/env bash
# Figures of a release build, each printed on one line with its target:
#   - CPU seconds used while waiting 10 s at a question, at the key menu and
#     at the after-report menu (in a tmux pane; /proc/<pid>/stat);
#   - on a pseudo-terminal: the bytes of each step (echo, Backspace, cursor
#     keys, first screen, results, next cycle, resize, scroll) and
#     callgrind's instructions per key and up to the first prompt
#     (bench/terminal_figures.py);
#   - system calls per cycle with both streams redirected (strace -c);
#   - user-space instructions per cycle and up to the first prompt
#     (valgrind's callgrind).
# These are measurements to read, not tests: nothing here fails on a figure.
# Usage: bench/bench.sh [BUILD_FOLDER]   (default: build-bench beside the source)
set -u

SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$SOURCE/build-bench}
WAIT_SECONDS=${BENCH_WAIT_SECONDS:-10}

# strace, valgrind and tmux come with the test level of the set-up.
bash "$SOURCE/tools/setup" --test || exit 1

echo "building a release binary in $BUILD"
mkdir -p "$BUILD"
if ! { cmake -S "$SOURCE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTALMOREN_TESTS=OFF &&
  cmake --build "$BUILD" --target talmoren -j"$(nproc)"; } >"$BUILD/bench-build.log" 2>&1; then
  tail -n 30 "$BUILD/bench-build.log"
  echo "build failed"
  exit 1
fi
PROGRAM=$BUILD/talmoren

export TALMOREN_SOURCE=$SOURCE
export E2E_TIMEOUT=20
# shellcheck source=tests/e2e/lib.sh
source "$SOURCE/tests/e2e/lib.sh"
E2E_PROGRAM=$PROGRAM

# figure NAME VALUE TARGET_TEXT
figure() {
  printf '%-44s %12s   (target %s)\n' "$1" "$2" "$3"
}

# --- CPU while waiting ----------------------------------------------------------

# utime + stime of a process, in seconds.
cpu_seconds() {
  awk -v tck="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / tck }' \
    "/proc/$1/stat"
}

idle_cpu() {
  local pid=$1 before after
  before=$(cpu_seconds "$pid")
  sleep "$WAIT_SECONDS"  # the measured interval itself
  after=$(cpu_seconds "$pid")
  awk -v a="$after" -v b="$before" 'BEGIN { printf "%.3f", a - b }'
}

measure_idle() {
  e2e_tmux_server
  e2e_start_printer bench
  e2e_session waiting 80 25 "LPT1=$E2E_PRINTER_DEVICE"
  e2e_wait_state "first question" "$E2E_FIXTURES/screen/first_question.txt" >/dev/null ||
    echo "  (the first question did not show)"
  local pid
  pid=$(e2e_program_pid)
  if [ -z "$pid" ]; then
    echo "cannot find the program's pid"
    return
  fi
  echo "measuring process $pid ($(cat "/proc/$pid/comm"))"
  figure "CPU s in ${WAIT_SECONDS} s at a question" "$(idle_cpu "$pid")" "<= 0.05"
  e2e_answer 80 4 N 6 50 5 40
  e2e_wait_state "key menu" "$E2E_FIXTURES/screen/cycle_n.txt" >/dev/null ||
    echo "  (the key menu did not show)"
  figure "CPU s in ${WAIT_SECONDS} s at the key menu" "$(idle_cpu "$pid")" "<= 0.05"
  e2e_keys p
  e2e_wait_state "after-report menu" "$E2E_FIXTURES/screen/after_report.txt" >/dev/null ||
    echo "  (the after-report menu did not show)"
  figure "CPU s in ${WAIT_SECONDS} s at the after-report menu" "$(idle_cpu "$pid")" "<= 0.05"
  e2e_keys x
  e2e_wait_exit "end" >/dev/null
  e2e_end_session
}

# --- the terminal: bytes and instructions per step ------------------------------

# The program on a pseudo-terminal at 80x25, its bytes read by an
# independent emulator (Debian's python3-pyte): bytes per echoed character,
# per Backspace, per cursor key, for the first screen, the results, the next
# cycle, a resize and a scroll; callgrind's instructions per typed
# character, per Backspace and from the start to the first prompt.
measure_terminal() {
  e2e_have_pyte || return
  "$E2E_PYTHON" "$SOURCE/bench/terminal_figures.py" "$PROGRAM" bytes instructions ||
    echo "the terminal figures failed"
}

# --- system calls and instructions per cycle ---------------------------------------

# cycles_input N FILE: N worked cycles, each but the last ended with a key
# that starts the next, the last with X.
cycles_input() {
  local i
  {
    for ((i = 1; i < $1; i++)); do printf '80\n4\nN\n6\n50\n5\n40\n '; done
    printf '80\n4\nN\n6\n50\n5\n40\nx'
  } >"$2"
}

syscalls() {
  env -u LPT1 strace -c -f -o "$E2E_TMP/strace.$1" "$PROGRAM" <"$E2E_TMP/in.$1" >/dev/null 2>&1
  awk '/^[ -]+$/ { sep++; next } $NF == "total" { print $4 }' "$E2E_TMP/strace.$1"
}

# calls_of NAME RUN: the count of one system call in a run's strace table.
calls_of() {
  awk -v name="$1" '$NF == name && $4 ~ /^[0-9]+$/ { print $4; found = 1 } END { if (!found) print 0 }' \
    "$E2E_TMP/strace.$2"
}

instructions() {
  env -u LPT1 valgrind --tool=callgrind --callgrind-out-file="$E2E_TMP/callgrind.$1" \
    "$PROGRAM" <"$2" >/dev/null 2>"$E2E_TMP/valgrind.$1"
  awk '/^summary:/ { print $2 }' "$E2E_TMP/callgrind.$1"
}

measure_batch() {
  cycles_input 1000 "$E2E_TMP/in.1000"
  cycles_input 10 "$E2E_TMP/in.10"
  local s1000 s10
  s1000=$(syscalls 1000)
  s10=$(syscalls 10)
  if [ -n "$s1000" ] && [ -n "$s10" ]; then
    # The floor: one read per input byte (18 a cycle) and one write before
    # each read that follows new output (8 a cycle).
    figure "system calls per cycle (batch)" \
      "$(awk -v a="$s1000" -v b="$s10" 'BEGIN { printf "%.1f", (a - b) / 990 }')" "<= 30; floor 26"
    local call
    for call in read write; do
      figure "  ${call} calls per cycle (batch)" \
        "$(awk -v a="$(calls_of "$call" 1000)" -v b="$(calls_of "$call" 10)" \
          'BEGIN { printf "%.1f", (a - b) / 990 }')" "-"
    done
    figure "system calls, whole run of 1000 cycles" "$s1000" "-"
    # The calls that dominate, for reading the figure.
    awk '$NF != "total" && $4 ~ /^[0-9]+$/ && $4 > 10000 { printf "  %s: %d calls\n", $NF, $4 }' \
      "$E2E_TMP/strace.1000"
  else
    echo "strace gave no count"
  fi
  local i1000 i10 i0
  i1000=$(instructions 1000 "$E2E_TMP/in.1000")
  i10=$(instructions 10 "$E2E_TMP/in.10")
  : >"$E2E_TMP/in.0"
  i0=$(instructions 0 "$E2E_TMP/in.0")
  if [ -n "$i1000" ] && [ -n "$i10" ]; then
    figure "instructions per cycle (batch)" \
      "$(awk -v a="$i1000" -v b="$i10" 'BEGIN { printf "%.0f", (a - b) / 990 }')" "<= 200000"
  else
    echo "callgrind gave no count"
  fi
  if [ -n "$i0" ]; then
    figure "instructions for a run on an empty input (batch)" "$i0" "-"
  fi
}

measure_idle
measure_terminal
measure_batch
