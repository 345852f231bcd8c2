#!/usr/bin/env bash
# The calculator on terminals of other kinds, each told by TERM and its
# terminfo entry, replayed in pyte acting as a terminal without background
# colour erase: every cell on the screen's own background, no sequence the
# entry lacks, the cursor shape handed back by the entry's reset.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_run_in_pyte capabilities.py
