#!/usr/bin/env bash
# The orderly end on a terminal, byte for byte: after X nothing at all
# reaches the normal screen once the alternate screen is left.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_run_in_pyte hand_back.py
