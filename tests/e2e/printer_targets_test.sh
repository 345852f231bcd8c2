#!/usr/bin/env bash
# What LPT1 can name besides a print queue, end to end: a regular file that
# each report is added to (never created), and a printer line that takes
# nothing, during whose wait a signal from outside ends the program with the
# printer line's settings (and the terminal's) handed back.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_tmux
ulimit -c 0 # SIGQUIT ends with a core dump otherwise

PAGE=$E2E_FIXTURES/page/page_n.prn
ANSWERS_N=(80 4 N 6 50 5 40)
CYCLE_INPUT='80\r4\rN\r6\r50\r5\r40\r'

# --- a file standing for the printer ------------------------------------------

scenario_file() {
  local dir=$E2E_TMP/file
  mkdir -p "$dir"
  printf 'EARLIER\r\n' >"$dir/report.prn"
  cat "$dir/report.prn" "$PAGE" "$PAGE" >"$dir/expected"
  # Two runs, one report each, through a relative path.
  e2e_run_batch "$dir" "${CYCLE_INPUT}Px" LPT1=./report.prn
  e2e_expect_eq "file: first run ends normally" 0 "$E2E_BATCH_STATUS"
  e2e_run_batch "$dir" "${CYCLE_INPUT}Px" "LPT1=$dir/report.prn"
  e2e_expect_eq "file: second run ends normally" 0 "$E2E_BATCH_STATUS"
  e2e_expect_file "file: each page added at the end, the old text kept" "$dir/expected" \
    "$dir/report.prn"
  e2e_expect_eq "file: nothing on standard error" "" "$(cat "$dir.err")"

  # A file that is not there is never created.
  e2e_run_batch "$dir/empty" "${CYCLE_INPUT}Px" LPT1=./report.prn
  e2e_expect_eq "missing file: exit status" 1 "$E2E_BATCH_STATUS"
  if grep -qF "Device unavailable in module TALMOREN at address " "$dir/empty.out"; then
    e2e_pass "missing file: the fault report"
  else
    e2e_fail "missing file: the fault report" "$(cat "$dir/empty.out")"
  fi
  e2e_expect_eq "missing file: the printer and the reason on standard error" \
    "talmoren: printer ./report.prn: No such file or directory" "$(cat "$dir/empty.err")"
  e2e_expect_eq "missing file: nothing created" "" "$(ls -A "$dir/empty")"
}

# --- a printer line that takes nothing ------------------------------------------

# The line's settings in stty's form; the program switched it to raw mode
# once output post-processing is off.
line_settings() { stty -F "$1" -g; }
line_is_raw() { stty -F "$1" -a | grep -qw -- -opost; }

# program_gone PID: true once the process has ended.
program_gone() { ! kill -0 "$1" 2>/dev/null; }

# scenario_stalled_batch NAME SIGNAL STATUS [ENV-OPTION...]: a report to a
# stopped line with both streams redirected; SIGNAL while the first byte
# waits. ENV-OPTIONs go to env(1) (signal dispositions at start).
scenario_stalled_batch() {
  local name=$1 sig=$2 want=$3
  shift 3
  e2e_start_printer "$name" stopped
  local dev=$E2E_PRINTER_DEVICE dir=$E2E_TMP/$name
  mkdir -p "$dir"
  local before
  before=$(line_settings "$dev")
  # shellcheck disable=SC2059
  printf "${CYCLE_INPUT}P" >"$dir/in"
  # Signals start at their default action unless the case says otherwise
  # (a shell starts background jobs with SIGINT and SIGQUIT ignored).
  env --default-signal=INT,QUIT "$@" -u NO87 "LPT1=$dev" "$E2E_PROGRAM" <"$dir/in" \
    >"$dir/out" 2>"$dir/err" &
  local pid=$!
  E2E_BACKGROUND+=("$pid")
  if e2e_wait_for "$name: the program holds the printer line in raw mode" line_is_raw "$dev"; then
    kill -s "$sig" "$pid"
    if [ "$want" == running ]; then
      # An ignored signal changes nothing; TERM then ends the run.
      if program_gone "$pid"; then
        e2e_fail "$name: SIG$sig ignored at start stays ignored" "the program ended"
      else
        e2e_pass "$name: SIG$sig ignored at start stays ignored"
      fi
      e2e_expect_eq "$name: the line still raw" yes "$(line_is_raw "$dev" && echo yes)"
      kill -s TERM "$pid"
      want=143
    fi
    e2e_wait_for "$name: the program ends" program_gone "$pid"
    local status=0
    { wait "$pid"; } 2>/dev/null || status=$? # no job notice from the shell
    e2e_expect_eq "$name: ended by the signal" "$want" "$status"
    e2e_expect_eq "$name: the printer line's settings handed back" "$before" \
      "$(line_settings "$dev")"
  fi
}

# The same with the terminal held: both the terminal and the line are
# handed back.
scenario_stalled_terminal() {
  local name=$1 sig=$2 want=$3
  e2e_start_printer "$name" stopped
  local dev=$E2E_PRINTER_DEVICE before
  before=$(line_settings "$dev")
  e2e_session "$name" 80 25 "LPT1=$dev"
  if e2e_wait_text "$name: first question" "WIND SPEED (MPH)"; then
    e2e_answer "${ANSWERS_N[@]}"
    e2e_wait_text "$name: key menu" "HIT 'P' TO PRINT"
    e2e_keys p
    if e2e_wait_for "$name: the program holds the printer line in raw mode" line_is_raw "$dev"; then
      kill -s "$sig" "$(e2e_program_pid)"
      e2e_wait_exit "$name: the program ends"
      e2e_check_end "$name" "$want"
      e2e_expect_eq "$name: the printer line's settings handed back" "$before" \
        "$(line_settings "$dev")"
    fi
  fi
  e2e_end_session
}

scenario_file
scenario_stalled_batch stalled-term TERM 143
scenario_stalled_batch stalled-hup HUP 129
scenario_stalled_batch stalled-int INT 130
scenario_stalled_batch stalled-quit QUIT 131
scenario_stalled_batch stalled-hup-ignored HUP running --ignore-signal=HUP
scenario_stalled_terminal stalled-screen-term TERM 143
scenario_stalled_terminal stalled-screen-hup HUP 129
e2e_finish
