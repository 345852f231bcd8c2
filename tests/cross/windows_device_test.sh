#!/usr/bin/env bash
# The Windows program printing to a device that LPT1 names, under wine: LPT1,
# LPT1:, PRN, COM1 and a share \\server\printer are opened as that device and
# get the page's bytes, those of the Linux program's device; a device that
# is not there, or a share that is a folder, is Device unavailable with the
# system's words; `talmoren --printers` says whether the device opens.
#   windows_device_test.sh PROGRAM.exe
# Runs in a wine prefix of its own, whose devices (dosdevices/lpt1, com1,
# unc/server/...) are links to files, a FIFO and a folder of the test's
# temporary folder: no device of this machine is ever opened.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixtures=$here/../e2e/fixtures
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-windevice.XXXXXX")
reader=
cleanup() {
  if [ -n "$reader" ]; then kill "$reader" 2>/dev/null && wait "$reader" 2>/dev/null; fi
  "$here/wine_prefix.sh" down "$work/wine"
  rm -rf "$work"
}
trap cleanup EXIT
"$here/wine_prefix.sh" up "$work/wine" || exit 1
export TALMOREN_WINEPREFIX=$work/wine
devices=$work/wine/prefix/dosdevices
run() { "$here/wine_run.sh" "$program" "$@"; }

# shellcheck source=tests/cross/wine_checks.sh
source "$here/wine_checks.sh"
has_report() {
  checks=$((checks + 1))
  if grep -q "$2" "$work/out"; then echo "ok: $1"; else
    echo "FAILED: $1: no $2 report"
    failures=$((failures + 1))
  fi
}
printf '80\n4\nN\n6\n50\n5\n40\npx' >"$work/cycle.in"

# The ports as wine finds them: links in the prefix's device folder.
ln -sfn "$work/lpt1.out" "$devices/lpt1"
mkfifo "$work/com1.fifo"
ln -sfn "$work/com1.fifo" "$devices/com1"
mkdir -p "$devices/unc/server" "$work/share"
: >"$work/printer.out"
ln -sfn "$work/printer.out" "$devices/unc/server/printer"
ln -sfn "$work/share" "$devices/unc/server/share"
rm -f "$devices/lpt2"

# A printer port by each of its names. (wine writes a port that is a file
# from its start at each opening, so the file is emptied before each run.)
for name in LPT1 lpt1: PRN; do
  : >"$work/lpt1.out"
  LPT1=$name run <"$work/cycle.in" | cat >"$work/out"
  check "$name: status" "${PIPESTATUS[0]}" 0
  same_file "$name: output" "$work/out" "$fixtures/batch/print_n.out"
  same_file "$name: the port's bytes" "$work/lpt1.out" "$fixtures/page/page_n.prn"
done

# A serial port whose other end reads the page as it comes.
cat "$work/com1.fifo" >"$work/com1.out" &
reader=$!
LPT1=COM1 run <"$work/cycle.in" | cat >"$work/out"
check "COM1: status" "${PIPESTATUS[0]}" 0
# The reader is still waiting for a writer when the program never opened
# the port: this opening lets it end.
if kill -0 "$reader" 2>/dev/null && [ ! -s "$work/com1.out" ]; then : >"$work/com1.fifo"; fi
wait "$reader"
reader=
same_file "COM1: the line's bytes" "$work/com1.out" "$fixtures/page/page_n.prn"

# A shared printer, by its UNC name.
LPT1='\\server\printer' run <"$work/cycle.in" | cat >"$work/out"
check "share: status" "${PIPESTATUS[0]}" 0
same_file "share: the printer's bytes" "$work/printer.out" "$fixtures/page/page_n.prn"

# A port that is not there, and a share that is a folder: Device
# unavailable at the first byte, with the system's words.
LPT1=LPT2 run <"$work/cycle.in" >"$work/out" 2>"$work/err"
check "missing port: status" "$?" 1
has_report "missing port" "Device unavailable"
check "missing port: the reason" "$(cat "$work/err")" "talmoren: printer LPT2: File not found"
LPT1='\\server\share' run <"$work/cycle.in" >"$work/out" 2>"$work/err"
check "share that is a folder: status" "$?" 1
has_report "share that is a folder" "Device unavailable"
check "share that is a folder: the reason" "$(cat "$work/err")" \
  "talmoren: printer \\x5C\\x5Cserver\\x5Cshare: Access denied"

# Where P goes.
LPT1=lpt1: run --printers >"$work/out" </dev/null
check "--printers, a port: status" "$?" 0
check "--printers, a port" "$(cat "$work/out")" $'P prints to: the device lpt1: (LPT1 names it)\r'
LPT1=LPT2 run --printers >"$work/out" </dev/null
check "--printers, a missing port: status" "$?" 1
check "--printers, a missing port" "$(cat "$work/out")" \
  $'P prints to: nothing (LPT1 names the device LPT2, which cannot be opened: File not found)\r'

echo "windows devices: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
