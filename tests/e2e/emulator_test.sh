#!/usr/bin/env bash
# The calculator's exact byte stream in an independent terminal emulator
# (pyte, without an alternate screen): every screen of the worked cycle, the
# editing keys, the key line, resizes and small terminals is compared with
# the fixtures in fixtures/screen.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_run_in_pyte emulator_replay.py
