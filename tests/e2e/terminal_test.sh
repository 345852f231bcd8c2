#!/usr/bin/env bash
# The real terminal side, end to end: the demo program runs inside tmux at
# 80x25; the screen it shows is compared line for line with what its model
# holds (code page 437 glyphs included), keys typed into tmux come back as PC
# key codes, resizes repaint, and the terminal's settings are the same after
# the orderly end, after SIGTERM and after a stop from outside.
set -uo pipefail

BUILD=${TALMOREN_BUILD:?TALMOREN_BUILD must name the build folder}
DEMO=$BUILD/terminal_demo
[[ -x $DEMO ]] || { echo "FAIL: $DEMO not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is needed for this test"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
WORK=$(mktemp -d)
SOCKET=talmoren-term-$$-$RANDOM
tm() { tmux -L "$SOCKET" -u "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Polls until the command succeeds or the time runs out (seconds).
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= end)); then
      fail "timed out waiting for $what"
      return 1
    fi
    sleep 0.05
  done
}

capture() { tm capture-pane -p -t "$1"; }
screen_matches() { capture "$1" >"$WORK/$1.screen" && cmp -s "$2" "$WORK/$1.screen"; }
screen_has() { capture "$1" | grep -qF -- "$2"; }
screen_lacks() { ! capture "$1" | grep -qF -- "$2"; }
file_ready() { [[ -s $1 ]]; }
pane() { tm display -p -t "$1" "$2"; }
tty_settings() { stty -g <"$(pane "$1" '#{pane_tty}')"; }
tty_settings_are() { [[ $(tty_settings "$1") == "$2" ]]; }
tty_settings_differ() { [[ $(tty_settings "$1") != "$2" ]]; }

# Starts the demo in its own 80x25 session. The wrapper records the pane's
# terminal settings before and after, and the demo's exit status.
start() {
  local name=$1 mode=$2
  cat >"$WORK/$name.sh" <<SCRIPT
stty -g > "$WORK/$name.before"
sh -c 'echo \$\$ > "$WORK/$name.pid"; exec "$DEMO" $mode --expect "$WORK/$name.expect"'
echo \$? > "$WORK/$name.status"
stty -g > "$WORK/$name.after"
echo "demo ended"
exec sleep 600
SCRIPT
  tm new-session -d -x 80 -y 25 -s "$name" -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 "bash $WORK/$name.sh"
  wait_for 10 "$name: pattern written" file_ready "$WORK/$name.expect" &&
    wait_for 10 "$name: screen shows the pattern" screen_matches "$name" "$WORK/$name.expect" ||
    { diff "$WORK/$name.expect" "$WORK/$name.screen"; return 1; }
}

# After the end: settings as before, the alternate screen left.
check_end() {
  local name=$1 status=$2
  wait_for 10 "$name: demo ends" file_ready "$WORK/$name.after" || return 1
  [[ $(cat "$WORK/$name.status") == "$status" ]] ||
    fail "$name: exit status $(cat "$WORK/$name.status"), expected $status"
  cmp -s "$WORK/$name.before" "$WORK/$name.after" ||
    fail "$name: terminal settings changed: $(cat "$WORK/$name.before") -> $(cat "$WORK/$name.after")"
  wait_for 10 "$name: normal screen back" screen_has "$name" "demo ended"
  screen_lacks "$name" "TERMINAL DEMO" || fail "$name: the demo's screen is still shown"
  [[ $(pane "$name" '#{cursor_flag}') == 1 ]] || fail "$name: cursor not shown after the end"
}

# 1. The orderly end after one key.
if start orderly pattern; then
  [[ $(pane orderly '#{cursor_flag}') == 0 ]] || fail "orderly: cursor shown while idle"
  # Line 2 holds the symbols of 1..31 and 127, line 3 letters and box pieces.
  grep -qF '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂' "$WORK/orderly.screen" ||
    fail "orderly: control-range symbols missing"
  grep -qF 'ÇüéâäàåçêëèïîìÄÅ' "$WORK/orderly.screen" || fail "orderly: accented letters missing"
  [[ $(sed -n 25p "$WORK/orderly.screen") == *"bottom end" ]] ||
    fail "orderly: line 25 column 80 not at the bottom"
  tm send-keys -t orderly x
  check_end orderly 0
fi

# 2. A terminating signal gives the terminal back and ends with the signal.
for signal in TERM:143 HUP:129 INT:130 QUIT:131; do
  name=sig${signal%:*}
  if start "$name" wait; then
    kill -"${signal%:*}" "$(cat "$WORK/$name.pid")"
    check_end "$name" "${signal#*:}"
  fi
done

# 3. Keys typed into the terminal arrive as PC key codes.
if start keys keys; then
  count=0
  while read -r key codes; do
    if [[ $key == literal:* ]]; then
      tm send-keys -t keys -l "${key#literal:}"
    else
      tm send-keys -t keys "$key"
    fi
    # A dropped key shows nothing; the count of the next key shows it.
    [[ -z $codes ]] && continue
    count=$((count + 1))
    wait_for 5 "keys: $key gives $codes" screen_has keys "key $count: $codes" ||
      { capture keys | sed -n 22p; break; }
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
  [[ $(pane keys '#{cursor_flag}') == 1 ]] || fail "keys: cursor not shown while waiting"
  line22=$(capture keys | sed -n 22p)
  [[ $(pane keys '#{cursor_y}') == 21 && $(pane keys '#{cursor_x}') == "${#line22}" ]] ||
    fail "keys: cursor not after the key list"
  tm send-keys -t keys q
  check_end keys 0
fi

# 4. A smaller terminal shows what fits; a larger one the grid at its top left.
if start resize wait; then
  while IFS= read -r line; do
    line=${line:0:60}
    printf '%s\n' "${line%"${line##*[! ]}"}"
  done < <(head -n 20 "$WORK/resize.expect") >"$WORK/resize.small"
  tm resize-window -t resize -x 60 -y 20
  wait_for 10 "resize: clipped to 60x20" screen_matches resize "$WORK/resize.small" ||
    diff "$WORK/resize.small" "$WORK/resize.screen"
  { cat "$WORK/resize.expect"; printf '\n\n\n\n\n'; } >"$WORK/resize.large"
  tm resize-window -t resize -x 100 -y 30
  wait_for 10 "resize: 100x30 shows the grid" screen_matches resize "$WORK/resize.large" ||
    diff "$WORK/resize.large" "$WORK/resize.screen"
  tm resize-window -t resize -x 80 -y 25
  wait_for 10 "resize: back to 80x25" screen_matches resize "$WORK/resize.expect"
  kill -TERM "$(cat "$WORK/resize.pid")"
  check_end resize 143
fi

# 5. A stop from outside gives the terminal back; continuing takes it again.
if start stop wait; then
  before=$(cat "$WORK/stop.before")
  pid=$(cat "$WORK/stop.pid")
  kill -TSTP "$pid"
  wait_for 10 "stop: settings restored while stopped" tty_settings_are stop "$before"
  wait_for 10 "stop: normal screen while stopped" screen_lacks stop "TERMINAL DEMO"
  kill -CONT "$pid"
  wait_for 10 "stop: raw mode again" tty_settings_differ stop "$before"
  wait_for 10 "stop: repainted after continue" screen_matches stop "$WORK/stop.expect"
  kill -TERM "$pid"
  check_end stop 143
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "terminal end-to-end: all checks passed"
