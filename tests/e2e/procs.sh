# shellcheck shell=bash
# Processes as /proc shows them, for the clean-up (sweep.sh) and the checks
# of what the tests leave behind (lib.sh, for hygiene_test.sh and
# leftovers.sh): which processes carry an entry in their environment, and
# whether one is still running.

# proc_with_env ENTRY: the process id of each process whose environment
# holds ENTRY (NAME=VALUE) to the letter, one a line; zombies included.
proc_with_env() {
  local file pid
  while IFS= read -r file; do
    pid=${file#/proc/}
    pid=${pid%/environ}
    echo "$pid"
  done < <(grep -lzxF -- "$1" /proc/[0-9]*/environ 2>/dev/null)
}

# proc_state_of PID: the state letter and the parent's pid of a process, as
# /proc shows them ("S 1234"); false when it has gone.
proc_state_of() {
  local stat state ppid
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r state ppid _ <<<"${stat##*) }"
  echo "$state $ppid"
}

# proc_running PID: true while the process exists and is not a zombie.
proc_running() {
  local state
  state=$(proc_state_of "$1") || return 1
  [ "${state%% *}" != Z ]
}
