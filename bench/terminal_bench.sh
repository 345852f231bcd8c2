#!/usr/bin/env bash
# Measurements of the real terminal side (not a test): the CPU time used
# while it waits 10 s for a key, and the bytes sent to the terminal for one
# typed character. Runs the demo program inside a private tmux server.
#   bench/terminal_bench.sh [build folder]   (default: $TALMOREN_BUILD or ./build)
set -euo pipefail

BUILD=${1:-${TALMOREN_BUILD:-build}}
DEMO=$BUILD/terminal_demo
[[ -x $DEMO ]] || { echo "$DEMO not built (target terminal_demo)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
WORK=$(mktemp -d)
SOCKET=talmoren-bench-$$
tm() { tmux -L "$SOCKET" -u "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$WORK"' EXIT

wait_file() {
  local end=$((SECONDS + $2))
  until [[ -s $1 ]]; do
    ((SECONDS < end)) || { echo "timed out waiting for $1" >&2; exit 1; }
    sleep 0.05
  done
}

# Waits until the session's screen shows the demo's last painted text.
wait_painted() {
  local end=$((SECONDS + $2))
  until tm capture-pane -p -t "$1" | grep -q "bottom end"; do
    ((SECONDS < end)) || { echo "timed out waiting for the pattern in $1" >&2; exit 1; }
    sleep 0.05
  done
}

# 1. CPU while waiting: the demo waits for a key; the key comes after 10 s.
tm new-session -d -x 80 -y 25 -s wait "$DEMO bench-wait $WORK/cpu"
wait_painted wait 10
sleep 10
tm send-keys -t wait x
wait_file "$WORK/cpu" 10
cpu=$(cat "$WORK/cpu")

# 2. Bytes for one typed character at the cursor.
tm new-session -d -x 80 -y 25 -s bytes "$DEMO bench-bytes $WORK/bytes"
wait_file "$WORK/bytes" 10
read -r shown hidden <"$WORK/bytes"

echo "CPU seconds while waiting 10 s for a key: $cpu (target at most 0.05)"
echo "bytes for one character at the cursor, cursor shown: $shown (target at most 2)"
echo "bytes for one character, cursor hidden: $hidden"
