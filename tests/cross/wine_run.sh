#!/usr/bin/env bash
# Runs a Windows program under wine: the emulator of the Windows build.
#   wine_run.sh PROGRAM.exe [ARGUMENTS...]
# In the wine prefix that TALMOREN_WINEPREFIX names (made by wine_prefix.sh
# up for a whole test run, and shared by its programs), else in a prefix
# made for this one run and removed after it. Standard streams pass through
# as they are; the status is the program's. wine's own messages are off.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
if [ -n "${TALMOREN_WINEPREFIX:-}" ] && [ -d "$TALMOREN_WINEPREFIX/prefix" ]; then
  export WINEPREFIX=$TALMOREN_WINEPREFIX/prefix
  exec "$WINELOADER" "$@"
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-wine.XXXXXX")
trap '"$here/wine_prefix.sh" down "$dir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$here/wine_prefix.sh" up "$dir" || exit 1
WINEPREFIX=$dir/prefix "$WINELOADER" "$@"
