#!/usr/bin/env bash
# Measurements of the real terminal side (not a test): the CPU time used
# while it waits 10 s for a key, and the bytes sent to the terminal for one
# typed character. Runs the demo program inside a private tmux server, with
# the end-to-end helpers' work folder and clean-up.
#   bench/terminal_bench.sh [build folder]   (default: $TALMOREN_BUILD or ./build)
set -u

SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-${TALMOREN_BUILD:-build}}" 2>/dev/null && pwd) || {
  echo "no build folder ${1:-${TALMOREN_BUILD:-build}}" >&2
  exit 1
}
DEMO=$BUILD/terminal_demo
[[ -x $DEMO ]] || { echo "$DEMO not built (target terminal_demo)" >&2; exit 1; }

export TALMOREN_SOURCE=$SOURCE
# shellcheck source=tests/e2e/lib.sh
source "$SOURCE/tests/e2e/lib.sh"
e2e_require tmux
e2e_tmux_server
WORK=$E2E_TMP

# painted SESSION: true when the session's screen shows the demo's last
# painted text.
painted() {
  e2e_tmux capture-pane -p -t "$1" | grep -q "bottom end"
}

# 1. CPU while waiting: the demo waits for a key; the key comes after 10 s.
e2e_tmux new-session -d -x 80 -y 25 -s wait "$DEMO bench-wait $WORK/cpu"
e2e_poll 10 painted wait || { echo "timed out waiting for the pattern in wait" >&2; exit 1; }
sleep 10  # the measured interval itself
e2e_tmux send-keys -t wait x
e2e_poll 10 test -s "$WORK/cpu" || { echo "timed out waiting for $WORK/cpu" >&2; exit 1; }
cpu=$(cat "$WORK/cpu")

# 2. Bytes for one typed character at the cursor.
e2e_tmux new-session -d -x 80 -y 25 -s bytes "$DEMO bench-bytes $WORK/bytes"
e2e_poll 10 test -s "$WORK/bytes" || { echo "timed out waiting for $WORK/bytes" >&2; exit 1; }
read -r shown hidden <"$WORK/bytes"

echo "CPU seconds while waiting 10 s for a key: $cpu (target at most 0.05)"
echo "bytes for one character at the cursor, cursor shown: $shown (target at most 2)"
echo "bytes for one character, cursor hidden: $hidden"
