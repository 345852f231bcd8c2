#!/usr/bin/env bash
# The end-to-end helpers leave nothing behind: a script started as the
# tests are (left_behind.sh: a tmux server, the program in it, a printer in
# the background, a process outside the script's tree) is ended by a signal
# (its clean-up runs) or killed outright as ctest kills a script at its time
# limit (SIGKILL to the script and every process below it, where no trap
# runs and only the watchdog is left to clean up). Afterwards no process
# carries the script's mark and its work folder is gone.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_require tmux

# marked MARK: the running processes whose environment holds the mark.
marked() {
  local pid
  for pid in $(proc_with_env "TALMOREN_E2E_RUN=$1"); do
    proc_running "$pid" && echo "$pid"
  done
  return 0
}

# nothing_left MARK: true when no process has the mark and the folder it
# names is gone; what is left ("PID COMMAND LINE", the folder) stays in the
# array LEFT.
nothing_left() {
  local pid
  LEFT=()
  for pid in $(marked "$1"); do
    LEFT+=("$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)")
  done
  [ -e "$1" ] && LEFT+=("folder $1")
  [ ${#LEFT[@]} -eq 0 ]
}

# descendants PID: the processes below PID, deepest first.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    descendants "$child"
    echo "$child"
  done
}

# kill_tree PID: what ctest does at a time limit: the script stopped, every
# process below it killed, then the script itself, all with SIGKILL.
kill_tree() {
  kill -STOP "$1"
  local pids
  mapfile -t pids < <(descendants "$1")
  [ ${#pids[@]} -gt 0 ] && kill -KILL "${pids[@]}" 2>/dev/null
  kill -KILL "$1"
}

# start NAME: runs left_behind.sh in the background until it is ready; sets
# CHILD (its pid) and MARK (its work folder).
start() {
  local ready=$E2E_TMP/$1.ready
  # INT as the default action: a background job of a script starts with it
  # ignored, and an ignored signal cannot be trapped.
  env --default-signal=INT bash "$E2E_DIR/left_behind.sh" "$ready" >"$E2E_TMP/$1.out" 2>&1 &
  CHILD=$!
  E2E_BACKGROUND+=("$CHILD")
  MARK=
  if ! e2e_wait_file "$ready"; then
    e2e_fail "$1: the script starts" "$(cat "$E2E_TMP/$1.out")"
    return 1
  fi
  MARK=$(cat "$ready")
  # The daemon's stand-in, the tmux server, the program, the printer, the
  # watchdog and the panes' shells at least.
  local count
  count=$(marked "$MARK" | wc -l)
  if [ "$count" -ge 5 ]; then
    e2e_pass "$1: the script runs its processes ($count with its mark)"
  else
    e2e_fail "$1: the script runs its processes" "$count with its mark"
  fi
}

# finish NAME: nothing of the script is left; whatever is, is ended here.
finish() {
  if e2e_poll "$E2E_TIMEOUT" nothing_left "$MARK"; then
    e2e_pass "$1: no process and no work folder left"
  else
    e2e_fail "$1: no process and no work folder left" "after ${E2E_TIMEOUT}s:" "${LEFT[@]}"
    bash "$E2E_DIR/sweep.sh" now "$MARK"
    rm -rf "$MARK"
  fi
}

# scenario_signal SIGNAL STATUS: the signal ends the script with STATUS.
scenario_signal() {
  local name="signal $1"
  start "$name" || return
  kill -s "$1" "$CHILD"
  local status=0
  wait "$CHILD" || status=$?
  e2e_expect_eq "$name: exit status" "$2" "$status"
  finish "$name"
}

scenario_killed() {
  local name="killed outright"
  start "$name" || return
  kill_tree "$CHILD"
  wait "$CHILD" 2>/dev/null
  finish "$name"
}

SCENARIOS=(
  "scenario_signal TERM 143"
  "scenario_signal INT 130"
  "scenario_signal HUP 129"
  "scenario_killed"
)
e2e_run_scenarios "${SCENARIOS[@]}"
e2e_finish
