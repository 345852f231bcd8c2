#!/usr/bin/env bash
# The editing keys typed in st, urxvt and xterm under a virtual X server by
# xdotool, the screens read back from the program's byte stream in pyte.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_require Xvfb xdotool st urxvt xterm
e2e_have_pyte || exit 1
e2e_install_program
"$E2E_PYTHON" "$E2E_DIR/x_terminals.py" "$E2E_PROGRAM" "$E2E_TIMEOUT"
