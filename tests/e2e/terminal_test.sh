#!/usr/bin/env bash
# The real terminal side, end to end: the demo program runs inside tmux at
# 80x25; the screen it shows is compared line for line with the pattern
# written out in fixtures/screen/demo_pattern.txt (code page 437 glyphs
# included), keys typed into tmux come back as PC key codes, resizes
# repaint, and the terminal's settings are the same after the orderly end,
# after a terminating signal and after a stop from outside.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_require tmux
DEMO=${TALMOREN_BUILD:?TALMOREN_BUILD must name the build folder}/terminal_demo
[ -x "$DEMO" ] || {
  echo "$DEMO not built"
  exit 1
}
e2e_tmux_server

pane() { e2e_tmux display -p -t "$S" "$1"; }
tty_settings() { stty -g <"$(pane '#{pane_tty}')"; }
tty_settings_are() { [ "$(tty_settings)" == "$1" ]; }
tty_settings_differ() { [ "$(tty_settings)" != "$1" ]; }
screen_lacks() { ! e2e_tmux capture-pane -p -t "$S" | grep -qF -- "$1"; }

# The screen the demo's pattern gives, written out as text.
PATTERN=$E2E_FIXTURES/screen/demo_pattern.txt

# start NAME MODE CURSOR [RUNNER...]: the demo in MODE in its own 80x25
# session, through the scenario wrapper (terminal settings before and after,
# exit status), started by the RUNNER command when one is given. Waits until
# the screen shows the pattern with the cursor mark CURSOR ("hidden",
# "LINE,COLUMN" or "any").
start() {
  local name=$1 mode=$2 cursor=$3
  shift 3
  local wrapper=$E2E_TMP/$name.demo.sh
  {
    echo '#!/bin/bash'
    printf 'exec'
    printf ' %q' "$@" "$DEMO" "$mode"
    echo
  } >"$wrapper"
  chmod +x "$wrapper"
  E2E_PROGRAM=$wrapper
  e2e_session "$name" 80 25
  { cat "$PATTERN"; echo "-- cursor $cursor"; } >"$SDIR/pattern.state"
  e2e_wait_state "$name: screen shows the pattern" "$SDIR/pattern.state"
}

# end NAME STATUS: the demo has ended with STATUS, the terminal is handed
# back as it was and the demo's screen is gone.
end() {
  local name=$1 status=$2
  e2e_wait_exit "$name: demo ends" || return 1
  e2e_check_end "$name" "$status"
  if screen_lacks "TERMINAL DEMO"; then
    e2e_pass "$name: the demo's screen is gone"
  else
    e2e_fail "$name: the demo's screen is gone" "the normal screen shows TERMINAL DEMO"
  fi
  e2e_end_session
}

# 1. The orderly end after one key.
scenario_orderly() {
  start orderly pattern hidden || return
  # Line 2 holds the symbols of 1..31 and 127, line 3 letters and box pieces.
  e2e_wait_text "orderly: control-range symbols" '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂'
  e2e_wait_text "orderly: accented letters" 'ÇüéâäàåçêëèïîìÄÅ'
  e2e_wait_lines "orderly: line 25 column 80 at the bottom" 25 \
    "$(printf '%70s' '')bottom end"
  e2e_keys x
  end orderly 0
}

# 2. A terminating signal gives the terminal back and ends with the signal.
scenario_signal() {
  local signal=$1 status=$2 name=sig$1
  start "$name" wait any || return
  e2e_signal_program "$name: the demo's process" "$signal" || return
  end "$name" "$status"
}

# 3. Keys typed into the terminal arrive as PC key codes.
scenario_keys() {
  start keys keys any || return
  local count=0 key codes
  while read -r key codes; do
    if [[ $key == literal:* ]]; then
      e2e_type "${key#literal:}"
    else
      e2e_keys "$key"
    fi
    # A dropped key shows nothing; the count of the next key shows it.
    [ -z "$codes" ] && continue
    count=$((count + 1))
    e2e_wait_text "keys: $key gives $codes" "key $count: $codes" || break
  done <<'KEYS'
Up 0,72
Down 0,80
Left 0,75
Right 0,77
Home 0,71
End 0,79
PPage 0,73
NPage 0,81
IC 0,82
DC 0,83
F1 0,59
F5 0,63
F10 0,68
F11 0,133
F12 0,134
C-Left 0,115
C-Right 0,116
BTab 0,15
M-a 0,30
M-1 0,120
Escape 27,0
C-c 3,0
BSpace 8,0
Enter 13,0
literal:é 130,0
literal:€
literal:ß 225,0
KEYS
  local line22
  line22=$(e2e_tmux capture-pane -p -t "$S" | sed -n 22p)
  e2e_wait_cursor "keys: cursor shown after the key list" "22,$((${#line22} + 1))"
  e2e_keys q
  end keys 0
}

# 4. A smaller terminal shows what fits; a larger one the grid at its top left.
# The pattern's line 25 holds text, so 20 lines show lines 6 to 25 (the
# cursor, on line 12, stays in view).
scenario_resize() {
  start resize wait any || return
  local line
  while IFS= read -r line; do
    line=${line:0:60}
    printf '%s\n' "${line%"${line##*[! ]}"}"
  done < <(sed -n 6,25p "$PATTERN") >"$SDIR/small.state"
  echo "-- cursor any" >>"$SDIR/small.state"
  e2e_tmux resize-window -t "$S" -x 60 -y 20
  e2e_wait_state "resize: clipped to 60x20" "$SDIR/small.state"
  { cat "$PATTERN"; printf '\n\n\n\n\n'; echo "-- cursor any"; } >"$SDIR/large.state"
  e2e_tmux resize-window -t "$S" -x 100 -y 30
  e2e_wait_state "resize: 100x30 shows the grid" "$SDIR/large.state"
  e2e_tmux resize-window -t "$S" -x 80 -y 25
  e2e_wait_state "resize: back to 80x25" "$SDIR/pattern.state"
  kill -s TERM "$(e2e_program_pid)"
  end resize 143
}

# A job as a shell with job control runs it: the demo in a process group of
# its own, the terminal's foreground group, its parent waiting in the
# shell's group. A stop really stops such a job (the kernel discards a stop
# of an orphaned group). The demo is the child of the wrapper's process.
JOB_RUNNER='
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
tty = os.open("/dev/tty", os.O_RDWR)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(tty, os.getpgrp())
    os.close(tty)
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(pid, 0)
os.tcsetpgrp(tty, os.getpgrp())
sys.exit(128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status))
'

job_pid() {
  e2e_first_child "$(e2e_program_pid)"
}

# 5. A stop from outside gives the terminal back; continuing takes it again.
scenario_stop() {
  start stop wait any /usr/bin/python3 -c "$JOB_RUNNER" || return
  local before pid
  before=$(cat "$SDIR/stty.before")
  pid=$(job_pid)
  kill -s TSTP "$pid"
  e2e_wait_for "stop: settings restored while stopped" tty_settings_are "$before"
  e2e_wait_for "stop: normal screen while stopped" screen_lacks "TERMINAL DEMO"
  kill -s CONT "$pid"
  e2e_wait_for "stop: raw mode again" tty_settings_differ "$before"
  e2e_wait_state "stop: repainted after continue" "$SDIR/pattern.state"
  kill -s TERM "$pid"
  end stop 143
}

SCENARIOS=(
  "scenario_orderly"
  "scenario_signal TERM 143"
  "scenario_signal HUP 129"
  "scenario_signal INT 130"
  "scenario_signal QUIT 131"
  "scenario_keys"
  "scenario_resize"
  "scenario_stop"
)
e2e_run_scenarios "${SCENARIOS[@]}"
e2e_finish
