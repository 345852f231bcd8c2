#!/usr/bin/env bash
# A terminal in an 8-bit locale (ISO-8859-1), emulated by pyte reading every
# byte as one Latin-1 character: typed characters are shown again as their
# own bytes, every glyph goes out in the set or as a question mark, and the
# Linux console's sequences change nothing of that. tmux reads what its
# panes write as UTF-8 only, so it cannot stand for such a terminal.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Debian's own Python has the python3-pyte module.
PYTHON=/usr/bin/python3
if ! "$PYTHON" -c 'import pyte' 2>/dev/null; then
  echo "python3-pyte is missing (tools/setup --test installs it)"
  exit 1
fi
DEMO=${TALMOREN_BUILD:?TALMOREN_BUILD must name the build folder}/terminal_demo
e2e_install_program
"$PYTHON" "$E2E_DIR/eight_bit.py" "$E2E_PROGRAM" "$DEMO" "$E2E_FIXTURES/screen" "$((E2E_TIMEOUT * 2))"
