#!/usr/bin/env bash
# A script of the kind the end-to-end tests are, for hygiene_test.sh: it
# starts what they start (a private tmux server with the program at its
# first question, the pseudo-terminal printer in the background) and a
# process that leaves the script's tree at once, as a daemon does; then it
# writes its work folder's path (its mark) to READY_FILE and waits to be
# ended, in short steps so that a signal is acted on at once.
#   left_behind.sh READY_FILE
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_tmux
e2e_start_printer left
e2e_session left 80 25 "LPT1=$E2E_PRINTER_DEVICE"
e2e_wait_text "the program shows its first question" "WIND SPEED" >/dev/null || exit 1
setsid -f sleep 300 </dev/null >/dev/null 2>&1
echo "$E2E_TMP" >"$1.part"
mv "$1.part" "$1"
e2e_poll 300 false
