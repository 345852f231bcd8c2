#!/usr/bin/env bash
# Printing through a print service that misbehaves, end to end and without
# root: the tests' own service (fake_print_service.py) on a private
# 127.0.0.1 port, one per scenario, named by CUPS_SERVER.
#
# Checked: a page the service does not confirm (a reset at the document's
# end, no answer, a stall, an answer one byte every few seconds, endless
# "100 Continue" or header lines, an answer that is not IPP, a redirect, a
# header line of 1 MB, HTTP 401 and 403) ends the run
# with status 1, the fault report and one line on standard error in words
# that fit, the job cancelled, well within a generous deadline (the bound of
# one request is 30 s); no byte of the service's words or of LPT1 reaches
# standard error as a control byte. SIGTERM and SIGINT while a job waits for
# the service end the program within a few seconds, the job cancelled (or
# said to be left), in batch and on a terminal in tmux, the terminal handed
# back. Two runs printing 20 pages each to one file printer leave 40 whole
# pages. A file printer that is the program's own standard output gets the
# page in order, with no byte overwritten.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_require python3
e2e_start_tmux

SCREENS=$E2E_FIXTURES/screen
PAGE=$E2E_FIXTURES/page/page_n.prn
ANSWERS_N=(80 4 N 6 50 5 40)
CYCLE='80\n4\nN\n6\n50\n5\n40\n'
# Far beyond the 30 s of one request and the 5 s of the cancel: a run that
# is still there then does not end by itself.
DEADLINE=100

# start_service NAME MODE [OPTION...]: the service of scenario NAME, in
# $E2E_TMP/NAME; sets SERVICE (for CUPS_SERVER) and SERVICE_LOG.
start_service() {
  local dir=$E2E_TMP/$1 mode=$2
  shift 2
  mkdir -p "$dir"
  python3 "$E2E_DIR/fake_print_service.py" "$mode" "$dir/port" "$dir/log" "$@" --lifetime 280 \
    >"$dir/service.out" 2>&1 &
  E2E_BACKGROUND+=("$!")
  SERVICE_LOG=$dir/log
  if ! e2e_poll "$E2E_TIMEOUT" test -s "$dir/port"; then
    e2e_fail "$1: the print service starts" "$(cat "$dir/service.out")"
    SERVICE=127.0.0.1:9
    return 1
  fi
  SERVICE=127.0.0.1:$(cat "$dir/port")
}

# launch NAME MODE [OPTION...] [-- VAR=VALUE...]: a batch run that prints one
# report (LPT1=Office_Laser unless a VAR says otherwise) through its own
# service, in the background; its status lands in $E2E_TMP/NAME/status.
launch() {
  local name=$1 mode=$2
  shift 2
  local options=() vars=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  vars=("$@")
  start_service "$name" "$mode" "${options[@]}"
  local dir=$E2E_TMP/$name
  # shellcheck disable=SC2059
  printf "${CYCLE}Px" >"$dir/in"
  (
    cd "$dir" || exit
    status=0
    env -u LPDEST -u PRINTER -u NO87 LPT1=Office_Laser "HOME=$dir" "CUPS_SERVER=$SERVICE" \
      "${vars[@]}" timeout "$((200 * E2E_TIME_SCALE))" "$E2E_PROGRAM" <in >out 2>err || status=$?
    echo "$status" >status.part
    mv status.part status
  ) &
  E2E_BACKGROUND+=("$!")
}

holds_escape() { grep -q $'[\e\a]' "$1"; }

# expect_fault NAME REPORT ERR [CANCEL]: the run of NAME ended within the
# deadline with status 1, the report line REPORT, standard error ERR (and no
# control byte in it); CANCEL "cancelled" when its job 41 must have been
# cancelled.
expect_fault() {
  local name=$1 report=$2 want_err=$3 cancel=${4:-}
  local dir=$E2E_TMP/$name
  if ! e2e_poll "$DEADLINE" test -e "$dir/status"; then
    e2e_fail "$name: ends within ${DEADLINE}s"
    return
  fi
  e2e_pass "$name: ends within ${DEADLINE}s"
  e2e_expect_eq "$name: exit status" 1 "$(cat "$dir/status")"
  if grep -qF "$report in module TALMOREN at address " "$dir/out"; then
    e2e_pass "$name: the report line"
  else
    e2e_fail "$name: the report line" "$(tail -n 3 "$dir/out")"
  fi
  e2e_expect_eq "$name: the printer and the reason on standard error" "$want_err" \
    "$(cat "$dir/err")"
  if holds_escape "$dir/err"; then
    e2e_fail "$name: no control byte on standard error" "$(cat -A "$dir/err")"
  else
    e2e_pass "$name: no control byte on standard error"
  fi
  if [ "$cancel" == cancelled ]; then
    if grep -qx "cancel 41 done" "$dir/log"; then
      e2e_pass "$name: the job is cancelled by its number"
    else
      e2e_fail "$name: the job is cancelled by its number" "$(cat "$dir/log")"
    fi
  fi
}

laser() { echo "talmoren: printer \"Office_Laser\": $1"; }

# --- a page the service does not confirm ----------------------------------------

scenario_unconfirmed() {
  # Each of these waits out the bound: all run at once.
  launch ok ok
  launch reset-at-end reset-at-end
  launch reset-mid reset-mid
  launch no-answer no-answer
  launch stall stall
  launch drip drip --drip 3
  launch continues continues
  launch headers headers
  launch malformed malformed
  launch escapes ok --name 'Off\x1b]0;pwned\x07' --stopped '\x1b]0;pwned\x07\x1b[31mRED' \
    -- LPT1=
  launch lpt1-escapes ok -- $'LPT1=report\e]0;pwned\a\e[31mRED'
  launch redirect redirect
  launch long-header long-header
  launch unauthorized unauthorized
  launch forbidden forbidden

  if e2e_poll "$DEADLINE" test -e "$E2E_TMP/ok/status"; then
    e2e_expect_eq "ok: exit status" 0 "$(cat "$E2E_TMP/ok/status")"
    e2e_expect_file "ok: the service got the page" "$PAGE" "$E2E_TMP/ok/log.doc"
    e2e_expect_eq "ok: nothing on standard error" "" "$(cat "$E2E_TMP/ok/err")"
  else
    e2e_fail "ok: ends"
  fi
  local reset
  reset=$(laser "the print service broke the connection off")
  local late
  late=$(laser "no answer from the print service in 30 s")
  expect_fault reset-at-end "Device I/O error" "$reset" cancelled
  expect_fault reset-mid "Device I/O error" "$reset" cancelled
  expect_fault no-answer "Device timeout" "$late" cancelled
  expect_fault stall "Device timeout" "$late" cancelled
  expect_fault drip "Device timeout" "$late" cancelled
  expect_fault continues "Device timeout" "$late" cancelled
  expect_fault headers "Device timeout" "$late" cancelled
  expect_fault malformed "Device I/O error" "$(laser "the print service's answer is not IPP")" \
    cancelled
  expect_fault escapes "Device fault" \
    'talmoren: printer "Off\x1B]0;pwned\x07": stopped: \x1B]0;pwned\x07\x1B[31mRED'
  # Said at once, never asked again and again until the bound.
  expect_fault redirect "Device I/O error" "$(laser "the print service sent the request \
elsewhere (HTTP 302 Found: http://127.0.0.1:9/printers/Elsewhere)")"
  expect_fault long-header "Device I/O error" "$(laser "the print service's answer is not HTTP")"
  local requests
  requests=$(cat "$E2E_TMP/redirect/log" "$E2E_TMP/long-header/log" | wc -l)
  if [ "$requests" -le 8 ]; then
    e2e_pass "redirect, long-header: a few requests ($requests)"
  else
    e2e_fail "redirect, long-header: a few requests" "$requests"
  fi
  expect_fault unauthorized "Permission denied" \
    "$(laser "the print service answered HTTP 401 Unauthorized")"
  expect_fault forbidden "Permission denied" "$(laser "the print service answered HTTP 403 Forbidden")"
  expect_fault lpt1-escapes "Device unavailable" \
    'talmoren: printer "report\x1B]0;pwned\x07\x1B[31mRED": The printer or class does not exist.'
}

# --- signals while a job waits for the service -------------------------------------

job_waits() { grep -q "^document 41 " "$SERVICE_LOG"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# scenario_signal_batch NAME SIGNAL STATUS ERR [OPTION...]: SIGNAL while the
# service holds back its answer to the page.
scenario_signal_batch() {
  local name=$1 signal=$2 want_status=$3 want_err=$4
  shift 4
  start_service "$name" no-answer "$@" || return
  local dir=$E2E_TMP/$name
  # shellcheck disable=SC2059
  printf "${CYCLE}Px" >"$dir/in"
  # A background job of this shell would start with SIGINT ignored.
  (cd "$dir" && exec env --default-signal=INT,QUIT -u LPDEST -u PRINTER -u NO87 \
    LPT1=Office_Laser "HOME=$dir" "CUPS_SERVER=$SERVICE" "$E2E_PROGRAM" <in >out 2>err) &
  local pid=$!
  E2E_BACKGROUND+=("$pid")
  if ! e2e_poll "$E2E_TIMEOUT" job_waits; then
    e2e_fail "$name: the page is sent" "$(cat "$SERVICE_LOG")"
    return
  fi
  kill -s "$signal" "$pid"
  # The cancel waits 5 s at most.
  if e2e_poll 12 gone "$pid"; then
    e2e_pass "$name: ends within a few seconds"
  else
    e2e_fail "$name: ends within a few seconds"
  fi
  local status=0
  wait "$pid" || status=$?
  e2e_expect_eq "$name: exit status" "$want_status" "$status"
  e2e_expect_eq "$name: standard error" "$want_err" "$(cat "$dir/err")"
  if [ -z "$want_err" ]; then
    e2e_expect_eq "$name: the job is cancelled" "cancel 41 done" "$(grep '^cancel' "$SERVICE_LOG")"
  fi
}

worked_cycle() {
  e2e_wait_state "$1: first question" "$SCREENS/first_question.txt" || return 1
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "$1: results and key menu" "$SCREENS/cycle_n.txt"
}

# scenario_signal_tmux NAME SIGNAL STATUS SHOWN [OPTION...]: the same on a
# terminal: the program ends and hands the terminal back; SHOWN, when not
# empty, is then in sight on the normal screen.
scenario_signal_tmux() {
  local name=$1 signal=$2 want_status=$3 shown=$4
  shift 4
  start_service "$name-service" no-answer "$@" || return
  e2e_session "$name" 80 25 LPT1=Office_Laser "CUPS_SERVER=$SERVICE" "HOME=$E2E_TMP/$name"
  if worked_cycle "$name"; then
    e2e_keys p
    if e2e_poll "$E2E_TIMEOUT" job_waits; then
      e2e_signal_program "$name: the program runs" "$signal" || return
      e2e_wait_exit "$name: ends within a few seconds"
      e2e_check_end "$name" "$want_status"
      [ -n "$shown" ] && e2e_wait_text "$name: said on the normal screen" "$shown"
    else
      e2e_fail "$name: the page is sent" "$(cat "$SERVICE_LOG")"
    fi
  fi
  e2e_end_session
}

# --- one file printer, two runs --------------------------------------------------

scenario_two_runs() {
  local dir=$E2E_TMP/two-runs i
  mkdir -p "$dir"
  : >"$dir/report.prn"
  : >"$dir/in"
  for i in $(seq 19); do
    # shellcheck disable=SC2059
    printf "${CYCLE}Pa" >>"$dir/in"
  done
  # shellcheck disable=SC2059
  printf "${CYCLE}Px" >>"$dir/in"
  local pids=()
  for i in 1 2; do
    env -u NO87 "LPT1=$dir/report.prn" timeout "$((60 * E2E_TIME_SCALE))" "$E2E_PROGRAM" <"$dir/in" >"$dir/out.$i" &
    pids+=("$!")
    E2E_BACKGROUND+=("$!")
  done
  local statuses="" status
  for i in "${pids[@]}"; do
    status=0
    wait "$i" || status=$?
    statuses+="$status "
  done
  e2e_expect_eq "two runs: both end well" "0 0 " "$statuses"
  for i in $(seq 40); do cat "$PAGE"; done >"$dir/forty"
  e2e_expect_file "two runs: 40 whole pages" "$dir/forty" "$dir/report.prn"
}

# --- the program's own standard output as the printer ------------------------------

contains() {
  python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' \
    "$1" "$2"
}

scenario_own_output() {
  local dir=$E2E_TMP/own-output
  mkdir -p "$dir"
  # shellcheck disable=SC2059
  printf "${CYCLE}Px" >"$dir/in"
  : >"$dir/report.prn"
  env -u NO87 "LPT1=$dir/report.prn" "$E2E_PROGRAM" <"$dir/in" >"$dir/plain"
  env -u NO87 LPT1=/dev/stdout "$E2E_PROGRAM" <"$dir/in" >"$dir/truncating"
  : >"$dir/appending"
  env -u NO87 LPT1=/dev/stdout "$E2E_PROGRAM" <"$dir/in" >>"$dir/appending"
  e2e_expect_eq "own output: screen and page, no byte lost" \
    "$(($(e2e_file_size "$dir/plain") + $(e2e_file_size "$PAGE")))" \
    "$(e2e_file_size "$dir/truncating")"
  if contains "$dir/truncating" "$PAGE"; then
    e2e_pass "own output: the page whole in the stream"
  else
    e2e_fail "own output: the page whole in the stream"
  fi
  e2e_expect_file "own output: the same as an appending stream" "$dir/appending" \
    "$dir/truncating"
  # By its name, too.
  : >"$dir/by-name"
  (cd "$dir" && env -u NO87 LPT1=by-name "$E2E_PROGRAM" <in >by-name)
  e2e_expect_file "own output by name: the same stream" "$dir/appending" "$dir/by-name"
}

scenario_unconfirmed
scenario_signal_batch term-batch TERM 143 ""
scenario_signal_batch int-batch INT 130 ""
scenario_signal_batch left-batch TERM 143 \
  "$(laser "job 41 left with the print service: no answer from the print service in 5 s")" \
  --ignore-cancel
scenario_signal_tmux term-tmux TERM 143 ""
scenario_signal_tmux int-tmux INT 130 ""
scenario_signal_tmux left-tmux HUP 129 \
  "job 41 left with the print service: no answer" --ignore-cancel
scenario_two_runs
scenario_own_output
e2e_finish
