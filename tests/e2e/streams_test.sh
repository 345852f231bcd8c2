#!/usr/bin/env bash
# The standard streams as process managers, pipes and disks hand them over:
# non-blocking pipes with a slow peer on either side, a peer that sends each
# line only after the output asked for it, descriptors closed at start, a
# full disk, a reader that goes away, and a sweep of address-space limits.
# N below is a printf format (its \n), used as one throughout.
# shellcheck disable=SC2059
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install_program
BATCH=$E2E_FIXTURES/batch
PAGES=$E2E_FIXTURES/page
N='80\n4\nN\n6\n50\n5\n40\n'
PEER=(python3 "$E2E_DIR/stream_peer.py" --program "$E2E_PROGRAM" --timeout "$((E2E_TIMEOUT * 2))")

# cycles COUNT FILE: COUNT worked cycles, each ended by a key that starts
# the next, then X.
cycles() {
  local i
  {
    for ((i = 1; i < $1; i++)); do printf "${N} "; done
    printf "${N}x"
  } >"$2"
}

# expect_no_stderr NAME FILE
expect_no_stderr() {
  if [ -s "$2" ]; then
    e2e_fail "$1: nothing on standard error" "$(head -c 2000 "$2")"
  else
    e2e_pass "$1: nothing on standard error"
  fi
}

# run_peer NAME PEER_OPTIONS...: the program through the peer, its output and
# the peer's errors in NAME's folder; the peer reports the exit status.
run_peer() {
  local name=$1
  shift
  local dir=$E2E_TMP/$name result
  result=$("${PEER[@]}" --out "$dir/out" "$@" 2>"$dir/err")
  e2e_expect_eq "$name: exit status" "status 0" "$result"
}

# --- non-blocking pipes with a slow peer ----------------------------------------

# peer_case NAME INPUT_CYCLES PEER_OPTIONS...: the output through the peer
# must be the output of the same input written to a file.
peer_case() {
  local name=$1 count=$2
  shift 2
  local dir=$E2E_TMP/$name
  mkdir -p "$dir"
  cycles "$count" "$dir/in"
  env -u LPT1 -u NO87 "$E2E_PROGRAM" <"$dir/in" >"$dir/want"
  run_peer "$name" --input "$dir/in" "$@"
  e2e_expect_eq "$name: bytes of output" "$(stat -c %s "$dir/want")" "$(stat -c %s "$dir/out")"
  e2e_expect_file "$name: standard output" "$dir/want" "$dir/out"
}

peer_case nonblocking_output_slow_reader 300 --stdout-nonblock --read-pause 1
peer_case nonblocking_input_slow_writer 20 --stdin-nonblock --write-piece 5 --write-pause 3
peer_case nonblocking_both_slow_peer 40 --stdin-nonblock --stdout-nonblock --read-pause 1 \
  --write-piece 7 --write-pause 1

# --- a dialogue: each line sent only after the output asked for it ------------------

# Two cycles; the menu key r is sent alone, and its line end only with the
# next answer, so nothing may be read ahead and every prompt must be sent
# before the program reads.
dialogue_file() {
  local le=$1 answer
  local -a answers=(80 4 N 6 50 5 40)
  local i cycle lead first next=()
  first=$(e2e_prompt 0 '')
  for i in 1 2 3 4 5 6; do next+=("$(e2e_prompt "$i" '')"); done
  next+=('ANY KEY TO REDO \r\n')
  printf '\t%s\n' "$first"
  for cycle in 1 2; do
    lead=""
    [ "$cycle" = 2 ] && lead=$le
    for i in "${!answers[@]}"; do
      answer=${answers[$i]}
      [ "$i" = 0 ] && answer=$lead$answer
      printf '%s%s\t%s\n' "$answer" "$le" "${next[$i]}"
    done
    if [ "$cycle" = 1 ]; then printf 'r\t%s\n' "$first"; fi
  done
  printf 'x\t\n'
}

# dialogue_case NAME LINE_END PEER_OPTIONS...
dialogue_case() {
  local name=$1 le=$2
  shift 2
  local dir=$E2E_TMP/$name
  mkdir -p "$dir"
  dialogue_file "$le" >"$dir/steps"
  run_peer "$name" --dialogue "$dir/steps" "$@"
  e2e_expect_file "$name: standard output" "$BATCH/two_cycles_n.out" "$dir/out"
}

dialogue_case dialogue_lf '\n'
dialogue_case dialogue_crlf_nonblocking '\r\n' --stdin-nonblock --stdout-nonblock

# --- typed at the terminal, standard output to a file -------------------------------

# What the program writes to the file is there whenever it waits for a key:
# the question before the answer is typed, the results before the menu key.
# shellcheck disable=SC2317  # called through e2e_wait_for
ends_with() {
  cmp -s <(tail -c "${#2}" "$1" 2>/dev/null) <(printf '%s' "$2")
}
TYPED_OUT=$E2E_TMP/typed.out
printf '#!/bin/sh\nexec "%s" >"%s"\n' "$E2E_PROGRAM" "$TYPED_OUT" >"$E2E_TMP/to_file.sh"
chmod +x "$E2E_TMP/to_file.sh"
PROGRAM_ITSELF=$E2E_PROGRAM
E2E_PROGRAM=$E2E_TMP/to_file.sh
e2e_tmux_server
e2e_session typed_to_file 80 25
e2e_wait_for "typed_to_file: the first question is in the file while it waits" \
  ends_with "$TYPED_OUT" "$(e2e_prompt 0 '')"
e2e_answer 80 4 N 6 50 5 40
e2e_wait_for "typed_to_file: the results are in the file while the menu waits" \
  ends_with "$TYPED_OUT" "ANY KEY TO REDO "$'\r\n'
e2e_keys x
e2e_wait_exit "typed_to_file: ends on x"
e2e_expect_eq "typed_to_file: exit status" 0 "$E2E_STATUS"
e2e_expect_file "typed_to_file: the file" "$BATCH/cycle_n.out" "$TYPED_OUT"
e2e_end_session
E2E_PROGRAM=$PROGRAM_ITSELF

# --- descriptors closed at start --------------------------------------------------

# The printer opened while standard output is closed must get only the
# page; the screen's text goes nowhere.
run_closed() {
  local name=$1 redirections=$2
  local dir=$E2E_TMP/$name
  mkdir -p "$dir"
  printf "${N}px" >"$dir/in"
  e2e_start_printer "$name"
  local status=0
  timeout "$((E2E_TIMEOUT * 2))" env -u NO87 LPT1="$E2E_PRINTER_DEVICE" bash -c \
    "exec \"\$0\" <\"\$1\" $redirections" "$E2E_PROGRAM" "$dir/in" 2>"$dir/err" || status=$?
  e2e_expect_eq "$name: exit status" 0 "$status"
  e2e_wait_printer_bytes "$E2E_PRINTER_OUT" "$(stat -c %s "$PAGES/page_n.prn")"
  e2e_expect_file "$name: the printer gets the page alone" "$PAGES/page_n.prn" "$E2E_PRINTER_OUT"
  expect_no_stderr "$name" "$dir/err"
}
run_closed closed_output '>&-'
run_closed closed_output_and_error '>&- 2>&-'

# Standard input closed: its end at the first question.
dir=$E2E_TMP/closed_input
mkdir -p "$dir"
status=0
env -u LPT1 -u NO87 "$E2E_PROGRAM" <&- >"$dir/out" 2>"$dir/err" || status=$?
e2e_expect_eq "closed_input: exit status" 1 "$status"
e2e_expect_file "closed_input: standard output" "$BATCH/eof_empty.out" "$dir/out"
expect_no_stderr closed_input "$dir/err"

# --- a full disk ---------------------------------------------------------------------

# full_case NAME INPUT STATUS [ARGUMENT...]
full_case() {
  local name=$1 input=$2 want=$3
  shift 3
  local dir=$E2E_TMP/$name
  mkdir -p "$dir"
  # shellcheck disable=SC2059
  printf "$input" >"$dir/in"
  local status=0
  env -u LPT1 -u NO87 "$E2E_PROGRAM" "$@" <"$dir/in" >/dev/full 2>"$dir/err" || status=$?
  e2e_expect_eq "$name: exit status" "$want" "$status"
  printf 'talmoren: standard output: No space left on device\n' >"$dir/want_err"
  e2e_expect_file "$name: one line on standard error" "$dir/want_err" "$dir/err"
}
full_case full_disk_exit "${N}x" 1
full_case full_disk_end_at_menu "$N" 1
full_case full_disk_fault '100\n10\nN\n5\n0\n10\n50\n' 1
full_case full_disk_break '12\003' 130
full_case full_disk_help '' 1 --help

# --- a file-size limit ----------------------------------------------------------------

# Output past the limit of `ulimit -f 1` (1024 bytes) is a failed write, not
# the end of the process by SIGXFSZ: on standard output the line and status
# 1; on a file printer the fault report and the printer's reason.
dir=$E2E_TMP/size_limit_output
mkdir -p "$dir"
printf "${N} ${N}x" >"$dir/in"
status=0
(
  ulimit -f 1
  exec env -u LPT1 -u NO87 "$E2E_PROGRAM" <"$dir/in" >"$dir/out" 2>"$dir/err"
) || status=$?
e2e_expect_eq "size_limit_output: exit status" 1 "$status"
head -c 1024 "$BATCH/two_cycles_n.out" >"$dir/want_out"
e2e_expect_file "size_limit_output: the output up to the limit" "$dir/want_out" "$dir/out"
printf 'talmoren: standard output: File too large\n' >"$dir/want_err"
e2e_expect_file "size_limit_output: one line on standard error" "$dir/want_err" "$dir/err"

dir=$E2E_TMP/size_limit_printer
mkdir -p "$dir"
printf "${N}px" >"$dir/in"
head -c 700 /dev/zero | tr '\0' '=' >"$dir/report.prn"
status=0
(
  ulimit -f 1
  cd "$dir" && exec env -u NO87 LPT1=./report.prn "$E2E_PROGRAM" <in 2>err
) >"$dir/out" || status=$?
e2e_expect_eq "size_limit_printer: exit status" 1 "$status"
if grep -qF "Device I/O error in module TALMOREN at address " "$dir/out"; then
  e2e_pass "size_limit_printer: the fault report"
else
  e2e_fail "size_limit_printer: the fault report" "$(tail -c 300 "$dir/out")"
fi
printf 'talmoren: printer ./report.prn: File too large\n' >"$dir/want_err"
e2e_expect_file "size_limit_printer: the printer and the reason on standard error" \
  "$dir/want_err" "$dir/err"
e2e_expect_eq "size_limit_printer: the file filled up to the limit" 1024 \
  "$(e2e_file_size "$dir/report.prn")"

# --- a reader that goes away -----------------------------------------------------------

# The input never ends; once the reader has gone the program must end at
# once, quietly, with status 141.
dir=$E2E_TMP/closed_pipe
mkdir -p "$dir"
(while printf "${N} "; do :; done) 2>/dev/null |
  timeout "$((E2E_TIMEOUT * 2))" env -u LPT1 -u NO87 "$E2E_PROGRAM" 2>"$dir/err" | head -c 100 >"$dir/out"
statuses=("${PIPESTATUS[@]}")
e2e_expect_eq "closed_pipe: exit status" 141 "${statuses[1]}"
e2e_expect_eq "closed_pipe: the reader got its bytes" 100 "$(stat -c %s "$dir/out")"
expect_no_stderr closed_pipe "$dir/err"

# --- tight memory ---------------------------------------------------------------------

# memory_run LIMIT_KB: one run under `ulimit -v`; sets MEM_KIND to "loader"
# (too small for the dynamic loader, or for the kernel to map the program),
# "ran", "out of memory", or "bad"
# with MEM_DETAIL.
MEM_IN=$E2E_TMP/memory.in
printf "${N}x" >"$MEM_IN"
# memory_traceable LIMIT_KB: the dynamic loader's listing of the program's
# libraries (LD_TRACE_LOADED_OBJECTS, none of the program's own code) is
# not killed under the limit.
memory_traceable() {
  local status=0
  # shellcheck disable=SC2016
  { env -u LPT1 -u NO87 bash -c 'ulimit -v "$1" && LD_TRACE_LOADED_OBJECTS=1 exec "$2"' _ "$1" "$E2E_PROGRAM" \
    </dev/null >/dev/null 2>&1 || status=$?; } 2>/dev/null
  [ "$status" -lt 128 ]
}

memory_run() {
  local status=0
  # (the group keeps the shell's own report of a killed child out of the log;
  # the inner shell expands its own arguments)
  # shellcheck disable=SC2016
  { env -u LPT1 -u NO87 bash -c 'ulimit -v "$1" && exec "$2"' _ "$1" "$E2E_PROGRAM" <"$MEM_IN" \
    >"$E2E_TMP/memory.out" 2>"$E2E_TMP/memory.err" || status=$?; } 2>/dev/null
  local err
  err=$(head -c 300 "$E2E_TMP/memory.err")
  MEM_DETAIL="limit $1 KB: status $status, stderr: ${err:-(none)}"
  if [ "$status" -ge 128 ] && [ -z "$err" ] && [ ! -s "$E2E_TMP/memory.out" ] && ! memory_traceable "$1"; then
    # Killed before any of its code ran: even the loader's listing mode,
    # which runs none of the program, is killed under this limit (the
    # kernel could not map the program at exec).
    MEM_KIND=loader
  elif [[ $err == *"terminate called"* || $status -ge 128 ]]; then
    MEM_KIND=bad
  elif [ "$status" = 127 ] && [[ $err == *"error while loading shared libraries"* ||
    $err == *"cannot allocate"* ]]; then
    MEM_KIND=loader
  elif [ "$status" = 0 ] && cmp -s "$BATCH/cycle_n.out" "$E2E_TMP/memory.out" && [ -z "$err" ]; then
    MEM_KIND=ran
  elif [ "$status" = 1 ] && { [ "$err" = "talmoren: Out of memory" ] ||
    { [ -z "$err" ] && grep -q "Out of memory in module TALMOREN" "$E2E_TMP/memory.out"; }; }; then
    MEM_KIND="out of memory"
  else
    MEM_KIND=bad
  fi
}

if ldd "$E2E_PROGRAM" 2>/dev/null | grep -q 'libasan\|libubsan'; then
  echo "# the address-space sweep does not apply to a sanitizer build (its shadow memory)"
else
  # The smallest limit that runs the whole cycle, by bisection.
  low=1000 high=262144
  memory_run "$high"
  if [ "$MEM_KIND" != ran ]; then
    e2e_fail "memory: the run completes with $high KB" "$MEM_DETAIL"
  else
    while [ $((high - low)) -gt 4 ]; do
      mid=$(((low + high) / 2))
      memory_run "$mid"
      if [ "$MEM_KIND" = ran ]; then high=$mid; else low=$mid; fi
    done
    # Every limit from far too small to start, densely around the edge.
    bad=()
    declare -A kinds=()
    limits=$(
      seq 1000 100 "$high"
      seq "$((high - 800))" 2 "$((high + 200))"
    )
    for limit in $limits; do
      [ "$limit" -gt 0 ] || continue
      memory_run "$limit"
      kinds[$MEM_KIND]=$((${kinds[$MEM_KIND]:-0} + 1))
      [ "$MEM_KIND" = bad ] && bad+=("$MEM_DETAIL")
    done
    summary=""
    for k in loader "out of memory" ran; do summary+="$k ${kinds[$k]:-0}, "; done
    echo "# memory sweep: the whole run from $high KB; $summary bad ${#bad[@]}"
    if [ ${#bad[@]} -eq 0 ]; then
      e2e_pass "memory: no limit aborts (${summary%, })"
    else
      e2e_fail "memory: no limit aborts" "${bad[@]:0:10}"
    fi
    if [ "${kinds[ran]:-0}" -gt 0 ] && [ "${kinds[loader]:-0}" -gt 0 ]; then
      e2e_pass "memory: the sweep runs from too small to start up to enough"
    else
      e2e_fail "memory: the sweep runs from too small to start up to enough" "$summary"
    fi
  fi
fi

e2e_finish
