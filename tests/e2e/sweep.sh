#!/usr/bin/env bash
# Ends every process an end-to-end script started, found by the mark lib.sh
# puts in the environment of everything the script runs
# (TALMOREN_E2E_RUN=<the script's work folder>), and every descendant of
# such a process (a print service's filters get an environment of their
# own). A tmux or GNU screen server puts itself in a session of its own and
# outlives its starter; the mark still finds it and the programs in its
# panes.
#
#   sweep.sh now MARK
#       ends the marked processes (TERM and CONT, then KILL for those that
#       are still there after 3 s) until none is left; lib.sh runs this on
#       each exit path it sees.
#   sweep.sh watch PID MARK FOLDER
#       the watchdog: waits until process PID (the script) has ended, then
#       sweeps as "now" and removes FOLDER, so that a script killed outright
#       (SIGKILL at a ctest time limit, where no trap runs) leaves nothing.
#       Ended by SIGTERM it does nothing more: the script's own clean-up
#       sends that.
set -u
# shellcheck source=tests/e2e/procs.sh
source "$(dirname "${BASH_SOURCE[0]}")/procs.sh"

# marked_pids MARK: the processes whose environment holds the mark, and all
# their descendants, one a line; not this process.
marked_pids() {
  local mark=$1 pid ppid
  local -A seen=()
  local queue=()
  mapfile -t queue < <(proc_with_env "TALMOREN_E2E_RUN=$mark")
  local -A children=()
  while read -r pid ppid; do
    children[$ppid]+=" $pid"
  done < <(ps -e -o pid=,ppid=)
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${seen[$pid]:-}" ] && continue
    seen[$pid]=1
    # shellcheck disable=SC2206  # the children are blank-separated numbers
    queue+=(${children[$pid]:-})
  done
  for pid in "${!seen[@]}"; do
    # Not this process, nor its subshells and commands of the moment (they
    # carry the mark too when the sweep runs from a marked process).
    [ "$pid" == $$ ] && continue
    proc_running "$pid" || continue
    [ "$(parent_of "$pid")" == $$ ] && continue
    echo "$pid"
  done
}

# parent_of PID: the parent's process id.
parent_of() {
  local state
  state=$(proc_state_of "$1") || return 1
  echo "${state#* }"
}

# any_running PID...: true while one of them runs.
any_running() {
  local pid
  for pid in "$@"; do
    proc_running "$pid" && return 0
  done
  return 1
}

# wait_gone SECONDS PID...: waits until none of them runs; false if one
# still does after SECONDS.
wait_gone() {
  local end=$((${EPOCHREALTIME/[.,]/} / 1000 + $1 * 1000))
  shift
  while any_running "$@"; do
    [ $((${EPOCHREALTIME/[.,]/} / 1000)) -gt "$end" ] && return 1
    sleep 0.05
  done
}

# sweep MARK: ends the marked processes, round after round, since a wrapper
# that loses its program may start the next command before it is ended.
sweep() {
  local round pids
  for ((round = 0; round < 5; round++)); do
    mapfile -t pids < <(marked_pids "$1")
    [ ${#pids[@]} -eq 0 ] && return 0
    kill -TERM "${pids[@]}" 2>/dev/null
    # A stopped process acts on the TERM only once it is continued.
    kill -CONT "${pids[@]}" 2>/dev/null
    if ! wait_gone 3 "${pids[@]}"; then
      kill -KILL "${pids[@]}" 2>/dev/null
      wait_gone 3 "${pids[@]}"
    fi
  done
  mapfile -t pids < <(marked_pids "$1")
  if [ ${#pids[@]} -gt 0 ]; then
    echo "sweep: still running after five rounds: ${pids[*]}" >&2
    return 1
  fi
}

case ${1:-} in
  now)
    sweep "${2:?the mark}"
    ;;
  watch)
    script=${2:?the pid of the script} mark=${3:?the mark} folder=${4:?the folder}
    # tail returns once the script has gone (it looks every 0.2 s); in the
    # background so that a TERM ends the watch at once.
    tail -s 0.2 --pid="$script" -f /dev/null &
    waiter=$!
    trap 'kill "$waiter" 2>/dev/null; exit 0' TERM
    wait "$waiter"
    trap - TERM
    sweep "$mark"
    [ -z "${E2E_KEEP:-}" ] && rm -rf "$folder"
    ;;
  *)
    echo "usage: sweep.sh now MARK | sweep.sh watch PID MARK FOLDER" >&2
    exit 2
    ;;
esac
