#!/usr/bin/env bash
# Every Windows kind of printer through the one interface, under wine: runs
# the table test (printer_kinds_table.cpp) in a wine prefix of the script's
# own, with what its kinds print to made here in a folder of the test's:
#   - ports of the prefix that are links: lpt7 to a file (the device's
#     paper), lpt9 to /dev/full (a device that takes no byte); lpt8 is not
#     there;
#   - the tests' print service (tests/e2e/fake_print_service.py on a free
#     127.0.0.1 port, reached by wine's spooler through CUPS_SERVER) with
#     four queues: Text_Printer and Refusing_Text get the generic text
#     driver (their pages' bytes unchanged), Office_Laser and Refusing_Laser
#     keep wine's PostScript driver (their pages drawn); the service refuses
#     the Refusing queues' jobs (HTTP 403).
# The service is stopped and the prefix's wineserver ended by their pids.
#   wine_kinds_test.sh PROGRAM.exe TEST.exe [GTEST ARGUMENTS...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cross=$here/../../cross
program=$1
test_program=$2
shift 2
scale=${TALMOREN_TEST_TIME_SCALE:-1}
command -v python3 >/dev/null || {
  echo "wine kinds test: python3 is not installed (tools/setup --cross windows)"
  exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-winkinds.XXXXXX")
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null; fi
  "$cross/wine_prefix.sh" down "$work/wine"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$cross/wine_prefix.sh" up "$work/wine" || exit 1
export TALMOREN_WINEPREFIX=$work/wine

devices=$work/wine/prefix/dosdevices
mkdir -p "$work/cases"
: >"$work/port.out"
ln -sfn "$work/port.out" "$devices/lpt7"
ln -sfn /dev/full "$devices/lpt9"
rm -f "$devices/lpt8"

python3 -B "$here/../../e2e/fake_print_service.py" ok "$work/port" "$work/service.log" \
  --printers Office_Laser,Text_Printer,Refusing_Laser,Refusing_Text --default Office_Laser \
  --refuse-jobs Refusing_Laser --refuse-jobs Refusing_Text \
  --lifetime $((600 * scale)) >"$work/service.out" 2>&1 &
service_pid=$!
for ((tries = 0; tries < 300 * scale; tries++)); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || {
  echo "wine kinds test: the print service did not start: $(cat "$work/service.out")"
  exit 1
}
CUPS_SERVER=127.0.0.1:$(cat "$work/port")
export CUPS_SERVER
# wine's spooler copies the service's queues into its registry when it is
# first loaded (here by the program's list of them); the text queues then
# get the generic text driver, as a user picks a printer's driver.
"$cross/wine_run.sh" "$program" --printers </dev/null >"$work/printers.out" 2>&1
for queue in Text_Printer Refusing_Text; do
  "$cross/wine_run.sh" reg add "HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\$queue" \
    /v "Printer Driver" /d "Generic / Text Only" /f >"$work/reg.out" 2>&1 || {
    echo "wine kinds test: the driver of $queue was not set: $(cat "$work/printers.out" "$work/reg.out")"
    exit 1
  }
done

TALMOREN_KINDS_DIR=$work "$cross/wine_run.sh" "$test_program" "$@"
