#!/usr/bin/env bash
# A terminal in an 8-bit locale (ISO-8859-1), emulated by pyte reading every
# byte as one Latin-1 character: typed characters are shown again as their
# own bytes, every glyph goes out in the set or as a question mark, and the
# Linux console's sequences change nothing of that. tmux reads what its
# panes write as UTF-8 only, so it cannot stand for such a terminal.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${TALMOREN_BUILD:?TALMOREN_BUILD must name the build folder (its terminal_demo is run)}"
e2e_run_in_pyte eight_bit.py
