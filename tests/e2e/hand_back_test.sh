#!/usr/bin/env bash
# The orderly end on a terminal, byte for byte: after X nothing at all
# reaches the normal screen once the alternate screen is left.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Debian's own Python has the python3-pyte module.
PYTHON=/usr/bin/python3
if ! "$PYTHON" -c 'import pyte' 2>/dev/null; then
  echo "python3-pyte is missing (tools/setup --test installs it)"
  exit 1
fi
e2e_install_program
"$PYTHON" "$E2E_DIR/hand_back.py" "$E2E_PROGRAM" "$E2E_FIXTURES/screen" "$((E2E_TIMEOUT * 2))"
