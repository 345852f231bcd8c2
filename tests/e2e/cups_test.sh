#!/usr/bin/env bash
# Printing through a real print service: the script starts a private cupsd
# of its own (it needs root for that and is skipped otherwise), listening
# only on a socket in its work folder, with its own state, spool and logs and
# a small backend "capture" that keeps every job it prints. The program
# reaches it through CUPS_SERVER.
#
# Checked: a report on a queue is one job "talmoren report" of text/plain
# holding exactly the page a device gets, printed while the program still
# waits at its after-report menu; two reports are two jobs; without LPT1 the
# default destination (the service's, LPDEST, PRINTER, lpoptions) is used; a
# queue that rejects jobs or is stopped, an unknown queue, a queue the user
# may not print to and a service that is not there each end the program with
# status 1, the report line, and one line on standard error naming the
# printer and the reason, leaving neither a job nor a file behind; a page cut
# off in the middle makes no job, also when a signal ends the program there.
# A page the service refuses at its end (a request larger than its
# MaxRequestSize) is a fault, and no job is left; a service stopped (SIGSTOP)
# and then killed while the page's job is asked for is a fault, and no page
# is counted. No run touches the machine's /dev/lp0: a run that falls back
# to it has a private, empty /dev of its own.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: starting a private cupsd needs root"
  exit 77
fi
e2e_require cupsd lpadmin lpstat cupsreject cupsaccept cupsdisable cupsenable
e2e_start_tmux

PROBE=${TALMOREN_BUILD:-}/printer_probe
SCREENS=$E2E_FIXTURES/screen
PAGE=$E2E_FIXTURES/page/page_n.prn
ANSWERS_N=(80 4 N 6 50 5 40)
CYCLE_INPUT='80\r4\rN\r6\r50\r5\r40\r'

# --- the private print service --------------------------------------------------

e2e_cups_prepare raw

# The backend: each job is added to the file its device URI names, and kept
# on its own as FILE.job-ID, with a line "ID|TITLE|TYPE" in FILE.jobs. With
# no arguments it names itself, as backends do.
cat >"$CUPS/bin/backend/capture" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture backend of the tests"'
  exit 0
fi
file=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then
  cat "$6" >"$file.job-$1"
else
  cat >"$file.job-$1"
fi
cat "$file.job-$1" >>"$file"
echo "$1|$3|$CONTENT_TYPE" >>"$file.jobs"
EOF
# Owned by root and private: cupsd runs it as root.
chmod 700 "$CUPS/bin/backend/capture"

e2e_cups_start

# add_queue NAME: a raw queue printing to $CAPTURE/NAME.
add_queue() {
  if ! lpadmin -p "$1" -E -v "capture:$CAPTURE/$1" -m raw >"$CUPS/log/lpadmin-$1" 2>&1; then
    cat "$CUPS/log/lpadmin-$1"
    e2e_fail "queue $1 made"
    e2e_finish
  fi
}
add_queue Office_Laser
add_queue Second
add_queue Locked
lpadmin -p Locked -u allow:nobody
lpadmin -d Office_Laser

# --- helpers ------------------------------------------------------------------

# jobs_of QUEUE: how many jobs the queue's printer has printed.
jobs_of() {
  if [ -f "$CAPTURE/$1.jobs" ]; then wc -l <"$CAPTURE/$1.jobs"; else echo 0; fi
}
jobs_printed() { [ "$(jobs_of "$1")" -ge "$2" ]; }
# The jobs the service still holds (not completed, not cancelled).
pending_jobs() { lpstat -o 2>/dev/null; }
no_pending_jobs() { [ -z "$(pending_jobs)" ]; }

# expect_job NAME QUEUE N: the queue's N-th printed job is the page, as a
# job "talmoren report" of plain text.
expect_job() {
  local name=$1 queue=$2 n=$3 line id
  line=$(sed -n "${n}p" "$CAPTURE/$queue.jobs" 2>/dev/null)
  id=${line%%|*}
  e2e_expect_eq "$name: job $n named and typed" "talmoren report|text/plain" "${line#*|}"
  e2e_expect_file "$name: job $n is the page byte for byte" "$PAGE" "$CAPTURE/$queue.job-$id"
}

# run_batch NAME INPUT [VAR=VALUE...]: one batch run with the private
# service and a private home.
run_batch() {
  local name=$1 input=$2
  shift 2
  e2e_run_batch "$E2E_TMP/$name" "$input" -u LPDEST -u PRINTER "HOME=$HOME_DIR" "$@"
}

# --- a report on a queue, at the menu ---------------------------------------------

worked_cycle() {
  e2e_wait_state "$1: first question" "$SCREENS/first_question.txt" || return 1
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "$1: results and key menu" "$SCREENS/cycle_n.txt"
}

program_waits() { [ ! -e "$SDIR/status" ]; }

scenario_queue() {
  e2e_session queue 80 25 "LPT1=Office_Laser" "CUPS_SERVER=$SOCKET" "HOME=$HOME_DIR"
  if worked_cycle "queue: first cycle"; then
    e2e_keys p
    e2e_wait_state "queue: after-report menu" "$SCREENS/after_report.txt"
    if e2e_wait_for "queue: the job is printed while the menu waits" jobs_printed Office_Laser 1; then
      if program_waits; then
        e2e_pass "queue: the program still waits at its menu"
      else
        e2e_fail "queue: the program still waits at its menu" "it has ended"
      fi
      expect_job queue Office_Laser 1
    fi
    e2e_keys a # a new cycle
    if worked_cycle "queue: second cycle"; then
      e2e_keys P
      e2e_wait_state "queue: second after-report menu" "$SCREENS/after_report.txt"
      if e2e_wait_for "queue: the second report is a second job" jobs_printed Office_Laser 2; then
        expect_job queue Office_Laser 2
        e2e_expect_eq "queue: two jobs, no more" 2 "$(jobs_of Office_Laser)"
        cat "$PAGE" "$PAGE" >"$E2E_TMP/two-pages"
        e2e_expect_file "queue: the printer got both pages" "$E2E_TMP/two-pages" \
          "$CAPTURE/Office_Laser"
      fi
      e2e_keys x
      e2e_wait_exit "queue: x ends the program"
      e2e_check_end queue 0
    fi
  fi
  e2e_end_session
}

# --- the default destination ----------------------------------------------------

# scenario_default NAME QUEUE [VAR=VALUE...]: LPT1 unset; the report goes to
# QUEUE.
scenario_default() {
  local name=$1 queue=$2
  shift 2
  local before
  before=$(jobs_of "$queue")
  run_batch "$name" "${CYCLE_INPUT}Px" "$@"
  e2e_expect_eq "$name: exit status" 0 "$E2E_BATCH_STATUS"
  if e2e_wait_for "$name: the report is printed on $queue" jobs_printed "$queue" $((before + 1)); then
    expect_job "$name" "$queue" $((before + 1))
  fi
  e2e_expect_eq "$name: nothing on standard error" "" "$(cat "$E2E_TMP/$name.err")"
}

# --- failures -------------------------------------------------------------------

# scenario_failure NAME MESSAGE STDERR [VAR=VALUE...]: a report that fails at
# its first byte.
scenario_failure() {
  local name=$1 message=$2 want_err=$3
  shift 3
  local before_capture
  before_capture=$(cat "$CAPTURE"/* 2>/dev/null | cksum)
  run_batch "$name" "${CYCLE_INPUT}Px" "$@"
  e2e_expect_eq "$name: exit status" 1 "$E2E_BATCH_STATUS"
  if grep -qF "$message in module TALMOREN at address " "$E2E_TMP/$name.out"; then
    e2e_pass "$name: the report line"
  else
    e2e_fail "$name: the report line" "$(tail -n 3 "$E2E_TMP/$name.out")"
  fi
  e2e_expect_eq "$name: the printer and the reason on standard error" "$want_err" \
    "$(cat "$E2E_TMP/$name.err")"
  e2e_expect_eq "$name: no job left with the service" "" "$(pending_jobs)"
  e2e_expect_eq "$name: nothing printed" "$before_capture" \
    "$(cat "$CAPTURE"/* 2>/dev/null | cksum)"
  e2e_expect_eq "$name: no file left in the working folder" "" "$(ls -A "$E2E_TMP/$name")"
}

# --- a destination stopped between two reports ------------------------------------

program_gone() { ! kill -0 "$1" 2>/dev/null; }

# The first report prints; the printer is stopped; the second report of the
# same run is refused at its first byte.
scenario_stopped_between() {
  local name=stopped-between
  local dir=$E2E_TMP/$name before
  mkdir -p "$dir"
  mkfifo "$dir.in"
  before=$(jobs_of Office_Laser)
  (cd "$dir" && exec env -u LPDEST -u PRINTER -u NO87 "HOME=$HOME_DIR" LPT1=Office_Laser \
    "$E2E_PROGRAM" <"$dir.in" >"$dir.out" 2>"$dir.err") &
  local pid=$!
  E2E_BACKGROUND+=("$pid")
  exec 3>"$dir.in"
  # shellcheck disable=SC2059
  printf "${CYCLE_INPUT}P" >&3
  if e2e_wait_for "$name: the first report is printed" jobs_printed Office_Laser $((before + 1)); then
    cupsdisable -r "Paper jam" Office_Laser
    # Any key at the after-report menu, a new cycle, P again.
    # shellcheck disable=SC2059
    printf "a${CYCLE_INPUT}P" >&3
    e2e_wait_for "$name: the program ends" program_gone "$pid"
    local status=0
    wait "$pid" || status=$?
    e2e_expect_eq "$name: exit status" 1 "$status"
    if grep -qF "Device fault in module TALMOREN at address " "$dir.out"; then
      e2e_pass "$name: the report line"
    else
      e2e_fail "$name: the report line" "$(tail -n 3 "$dir.out")"
    fi
    e2e_expect_eq "$name: the printer and the reason on standard error" \
      'talmoren: printer "Office_Laser": stopped: Paper jam' "$(cat "$dir.err")"
    e2e_expect_eq "$name: one job printed, none left" "$((before + 1))|" \
      "$(jobs_of Office_Laser)|$(pending_jobs)"
    cupsenable Office_Laser
  fi
  exec 3>&-
}

# --- a job cut off mid-page -----------------------------------------------------

# The newest job the service has finished with, as "ID".
newest_job() {
  lpstat -W completed -o Office_Laser 2>/dev/null | awk '{ sub(/.*-/, "", $1); print $1 }' |
    sort -n | tail -n 1
}

scenario_cut_job() {
  if [ ! -x "$PROBE" ]; then
    e2e_fail "cut: the probe is built" "no $PROBE"
    return
  fi
  local printed newest
  printed=$(jobs_of Office_Laser)
  newest=$(newest_job)
  local status=0
  head -c 1000 "$PAGE" | LPT1=Office_Laser HOME=$HOME_DIR "$PROBE" cut 2>"$E2E_TMP/cut.err" ||
    status=$?
  e2e_expect_eq "cut: the probe ran" "0|" "$status|$(cat "$E2E_TMP/cut.err")"
  # The job is made at the page's end: a page cut off makes none.
  e2e_expect_eq "cut: no job is left with the service" "" "$(pending_jobs)"
  e2e_expect_eq "cut: no job was made" "$newest" "$(newest_job)"
  e2e_expect_eq "cut: nothing printed" "$printed" "$(jobs_of Office_Laser)"

  # A signal in the middle of the page ends the probe at once: nothing is
  # left with the service.
  status=0
  { head -c 1000 "$PAGE" | LPT1=Office_Laser HOME=$HOME_DIR "$PROBE" signal 2>"$E2E_TMP/signal.err"; } \
    2>/dev/null || status=$?
  e2e_expect_eq "signal: the probe ends by SIGTERM" 143 "$status"
  e2e_expect_eq "signal: no job is left with the service" "" "$(pending_jobs)"
  e2e_expect_eq "signal: no job was made" "$newest" "$(newest_job)"
  e2e_expect_eq "signal: nothing printed" "$printed" "$(jobs_of Office_Laser)"

  # The same bytes with the page ended are printed.
  status=0
  LPT1=Office_Laser HOME=$HOME_DIR "$PROBE" end <"$PAGE" 2>"$E2E_TMP/end.err" || status=$?
  e2e_expect_eq "end: the probe ran" "0|" "$status|$(cat "$E2E_TMP/end.err")"
  if e2e_wait_for "end: the page is printed" jobs_printed Office_Laser $((printed + 1)); then
    expect_job end Office_Laser $((printed + 1))
  fi
}

scenario_queue
scenario_default default-of-service Office_Laser
scenario_default default-lpdest Second LPDEST=Second
scenario_default default-printer Second PRINTER=Second
echo "Default Second" >"$HOME_DIR/.cups/lpoptions"
scenario_default default-lpoptions Second
rm -f "$HOME_DIR/.cups/lpoptions"

cupsreject Office_Laser
scenario_failure rejecting "Device fault" \
  'talmoren: printer "Office_Laser": Destination "Office_Laser" is not accepting jobs.' \
  LPT1=Office_Laser
cupsaccept Office_Laser
cupsdisable -r "Out of toner" Office_Laser
scenario_failure stopped "Device fault" \
  'talmoren: printer "Office_Laser": stopped: Out of toner' LPT1=Office_Laser
# The default destination is checked the same way.
scenario_failure stopped-default "Device fault" \
  'talmoren: printer "Office_Laser": stopped: Out of toner'
cupsenable Office_Laser
scenario_stopped_between
scenario_failure unknown "Device unavailable" \
  'talmoren: printer "No_Such_Queue": The printer or class does not exist.' LPT1=No_Such_Queue
scenario_failure unknown-lpdest "Device unavailable" \
  'talmoren: printer "No_Such_Queue": LPDEST environment variable names default destination that does not exist.' \
  LPDEST=No_Such_Queue
scenario_failure forbidden "Permission denied" \
  'talmoren: printer "Locked": Not allowed to print.' LPT1=Locked
scenario_failure unreachable "Device unavailable" \
  "talmoren: printer \"Office_Laser\": $CUPS/nowhere.sock: the print service is not running (No such file or directory)" \
  LPT1=Office_Laser "CUPS_SERVER=$CUPS/nowhere.sock"
# No service and no LPT1: the first parallel printer, which is not there in
# the run's own /dev (a private mount namespace with an empty /dev).
PROGRAM=$E2E_PROGRAM
E2E_PROGRAM=$CUPS/with-private-dev
printf '#!/bin/sh\nexec unshare --mount --propagation private sh -c %s %s "$@"\n' \
  "'mount -t tmpfs -o size=64k,mode=755 none /dev && exec \"\$0\" \"\$@\"'" "'$PROGRAM'" \
  >"$E2E_PROGRAM"
chmod 755 "$E2E_PROGRAM"
# A chroot whose root is no mount point of its own cannot make its mounts
# private, so there is no private /dev to be had: the case is skipped, and
# says why.
if why=$(unshare --mount --propagation private true 2>&1); then
  scenario_failure unreachable-default "Device unavailable" \
    "talmoren: printer /dev/lp0: No such file or directory" "CUPS_SERVER=$CUPS/nowhere.sock"
else
  echo "skip - unreachable-default: no private mount namespace here for an empty /dev (${why:-unshare failed})"
fi
E2E_PROGRAM=$PROGRAM
scenario_cut_job

# --- the service refuses the page at its end ----------------------------------------

reloads() { grep -c "Full reload complete" "$CUPS/log/error_log"; }
reloaded() { [ "$(reloads)" -gt "$1" ]; }

# reload_service NAME: cupsd reads its settings again; done once its log
# says so and it answers.
reload_service() {
  local before
  before=$(reloads)
  kill -HUP "$CUPSD"
  e2e_poll "$E2E_TIMEOUT" reloaded "$before" && e2e_wait_for "$1" e2e_cups_running
}

# The page and its request are larger than the service takes.
scenario_refused_at_end() {
  echo "MaxRequestSize 900" >>"$CUPS/cupsd.conf"
  reload_service "refused: the service is back" || return
  scenario_failure refused-at-end "Device I/O error" \
    'talmoren: printer "Office_Laser": the print service answered HTTP 413 Request Entity Too Large' \
    LPT1=Office_Laser
  sed -i '/^MaxRequestSize/d' "$CUPS/cupsd.conf"
}

# --- the service stopped and killed while it holds the page -------------------------

jobs_pending() { [ -n "$(pending_jobs)" ]; }
# The probe waits in poll(), for the service's answer (not in a read of its
# input).
awaits_answer() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" == do_sys_poll ]; }
# The probe waits in a read of its input.
reads_page() { [[ "$(cat "/proc/$1/wchan" 2>/dev/null)" == *pipe_read ]]; }

# The last scenario: the service does not come back.
scenario_service_killed() {
  if [ ! -x "$PROBE" ]; then
    e2e_fail "killed: the probe is built" "no $PROBE"
    return
  fi
  local dir=$E2E_TMP/killed printed
  mkdir -p "$dir"
  printed=$(jobs_of Office_Laser)
  mkfifo "$dir/in"
  (LPT1=Office_Laser HOME=$HOME_DIR exec "$PROBE" end <"$dir/in" >"$dir/out" 2>"$dir/err") &
  local pid=$!
  E2E_BACKGROUND+=("$pid")
  exec 3>"$dir/in"
  head -c 300 "$PAGE" >&3
  # The destination is found at the first byte; then the probe waits for
  # the rest of the page, the service stops, the rest and the page's end go
  # out, and the service is killed while the probe waits for its answer to
  # the job's request.
  if e2e_wait_for "killed: the probe waits for the rest of the page" reads_page "$pid"; then
    kill -STOP "$CUPSD"
    tail -c +301 "$PAGE" >&3
    exec 3>&-
    e2e_wait_for "killed: the probe waits for the answer" awaits_answer "$pid"
    kill -KILL "$CUPSD"
    e2e_wait_for "killed: the probe ends" program_gone "$pid"
    local status=0
    wait "$pid" || status=$?
    e2e_expect_eq "killed: a fault" \
      '1|fault 57: printer "Office_Laser": the print service broke the connection off' \
      "$status|$(cat "$dir/err")"
    e2e_expect_eq "killed: no page counted" "$printed" "$(jobs_of Office_Laser)"
  else
    exec 3>&-
  fi
}

scenario_refused_at_end
scenario_service_killed
e2e_finish
