#!/usr/bin/env bash
# The Windows program printing through wine's spooler to the tests' own
# print service (tests/e2e/fake_print_service.py on a free 127.0.0.1 port,
# which wine's spooler reaches through CUPS_SERVER), in a wine prefix of the
# script's own, so that the printers wine copies from the service into its
# registry are seen by no other test.
#
# The service has three queues. wine names each queue's driver after the
# queue itself (its PostScript driver with the queue's description), so
# the script gives Text_Printer the generic text driver's name, as a user
# picks a printer's driver on Windows, and it takes the page's bytes
# unchanged; Office_Laser, the default, keeps wine's PostScript driver (A4
# at 300 dots an inch), as does Letter_Laser (with a description of the
# service's: Letter at 600 dots an inch), and their pages are drawn: what
# the service receives is PostScript, one page a report, whose text (read
# back by ghostscript) is the report's and whose ink lies inside the
# printable area the document declares.
#
# Checked too: a printer that is not there is Device unavailable with the
# system's words and no job; a job the service refuses (HTTP 403) is
# Device unavailable on both paths (wine's spooler reports the failed end
# of the document as an invalid handle); without a print service there is
# no printer and no default, and P is Device unavailable; --printers lists
# the printers and where P goes; a run that never prints asks the service
# nothing.
#   wine_spooler_test.sh PROGRAM.exe
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cross=$here/../../cross
fixtures=$here/../../e2e/fixtures
service_program=$here/../../e2e/fake_print_service.py
program=$1
scale=${TALMOREN_TEST_TIME_SCALE:-1}
for tool in python3 gs; do
  command -v "$tool" >/dev/null || {
    echo "wine spooler test: $tool is not installed (tools/setup --cross windows)"
    exit 1
  }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-winspool.XXXXXX")
service_pid=
stop_service() {
  [ -n "$service_pid" ] || return 0
  kill "$service_pid" 2>/dev/null
  wait "$service_pid" 2>/dev/null
  service_pid=
}
cleanup() {
  stop_service
  "$cross/wine_prefix.sh" down "$work/wine"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$cross/wine_prefix.sh" up "$work/wine" || exit 1
export TALMOREN_WINEPREFIX=$work/wine

# shellcheck source=tests/cross/wine_checks.sh
source "$cross/wine_checks.sh"

# Letter_Laser's description: a PostScript printer of US Letter at 600 dots
# an inch that cannot print the outer half inch at the top and bottom.
cat >"$work/letter.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LETTER.PPD"
*Manufacturer: "Tests"
*Product: "(Letter Laser)"
*ModelName: "Letter Laser"
*ShortNickName: "Letter Laser"
*NickName: "Letter Laser"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*TTRasterizer: Type42
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "18 36 594 756"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*DefaultResolution: 600dpi
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
PPD

# start_service MODE: the service with its three queues (Office_Laser and
# Text_Printer without a description, so wine gives them its generic one
# of A4 at 300 dots an inch), answering pages as MODE says (the one before
# it stopped); sets CUPS_SERVER.
start_service() {
  local tries
  stop_service
  rm -f "$work/port"
  python3 -B "$service_program" "$1" "$work/port" "$work/log" \
    --printers Office_Laser,Text_Printer,Letter_Laser --ppd "Letter_Laser=$work/letter.ppd" \
    --default Office_Laser --lifetime $((600 * scale)) >"$work/service.out" 2>&1 &
  service_pid=$!
  for ((tries = 0; tries < 300 * scale; tries++)); do
    [ -s "$work/port" ] && break
    sleep 0.1
  done
  [ -s "$work/port" ] || {
    echo "FAILED: the print service did not start: $(cat "$work/service.out")"
    exit 1
  }
  CUPS_SERVER=127.0.0.1:$(cat "$work/port")
  export CUPS_SERVER
}
# Every page answered, until the last scenario.
start_service ok

# A fresh log and document file for the next scenario.
fresh_log() {
  : >"$work/log"
  rm -f "$work/log.doc"
}
# run NAME INPUT [VAR=VALUE...]: the program on INPUT (a printf format),
# LPT1 unset unless a VAR sets it; NAME.out, NAME.err, NAME.status.
run() {
  local name=$1 input=$2
  shift 2
  # shellcheck disable=SC2059  # the input is a printf format
  printf "$input" | env -u LPT1 "$@" "$cross/wine_run.sh" "$program" >"$work/$name.out" \
    2>"$work/$name.err"
  echo "$?" >"$work/$name.status"
}
# list NAME [VAR=VALUE...]: talmoren --printers, the same way.
list() {
  local name=$1
  shift
  env -u LPT1 "$@" "$cross/wine_run.sh" "$program" --printers </dev/null >"$work/$name.out" \
    2>"$work/$name.err"
  echo "$?" >"$work/$name.status"
}
jobs_in_log() { grep -c '^Create-Job' "$work/log"; }
# The text of pages, line by line without the blanks around it, empty
# lines left out: of a page's bytes, and of PostScript as ghostscript
# reads it.
page_text() { tr -d '\r' <"$1" | sed 's/^ *//; s/ *$//' | grep -v '^$'; }
drawn_text() {
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- "$1" 2>&1 | tr -d '\r' |
    sed 's/^ *//; s/ *$//' | grep -v '^$'
}
CYCLE='80\n4\nN\n6\n50\n5\n40\n'
# The report's longest line reaches column 80: 67 lines or more.
WIDE_CYCLE='80\n4\nN\n6\n50\n12345678\n40\n'

# --- the printers wine finds -------------------------------------------------
fresh_log
list list
check "--printers: status" "$(cat "$work/list.status")" 0
check "--printers: the printers and the default" "$(tr -d '\r' <"$work/list.out")" \
  "P prints to: the printer Office_Laser (the default)
Printers:
  Letter_Laser
  Office_Laser (the default)
  Text_Printer"
"$cross/wine_run.sh" reg add 'HKLM\System\CurrentControlSet\Control\Print\Printers\Text_Printer' \
  /v "Printer Driver" /d "Generic / Text Only" /f >"$work/reg.out" 2>&1
check "Text_Printer's driver set" "$?" 0

# --- a run that never prints -------------------------------------------------
fresh_log
run no_print "${CYCLE}x"
check "no print: status" "$(cat "$work/no_print.status")" 0
check "no print: the service is not asked" "$(cat "$work/log")" ""

# --- the text printer by name: the bytes unchanged ---------------------------
fresh_log
run raw "${CYCLE}px" LPT1=Text_Printer
check "text printer: status" "$(cat "$work/raw.status")" 0
same_file "text printer: output" "$work/raw.out" "$fixtures/batch/print_n.out"
same_file "text printer: the page's bytes" "$work/log.doc" "$fixtures/page/page_n.prn"
check "text printer: one job there" "$(grep '^Create-Job' "$work/log")" \
  "Create-Job job=0 printer=Text_Printer"
# The two reports of the next scenario as bytes: what their drawing must say.
fresh_log
run raw_two "${CYCLE}pr\n${WIDE_CYCLE}px" LPT1=Text_Printer
cp "$work/log.doc" "$work/two.prn" 2>/dev/null || : >"$work/two.prn"
check "text printer, two reports: two jobs" "$(jobs_in_log)" 2
lines=$(grep -c $'\n' "$work/two.prn")
checks=$((checks + 1))
if [ "$lines" -gt $((66 + 66)) ]; then echo "ok: the wide report has more than 66 lines"; else
  echo "FAILED: the two reports have $lines lines, not more than 132"
  failures=$((failures + 1))
fi

# --- the default printer: the page drawn, one sheet a report -----------------
fresh_log
run drawn "${CYCLE}px"
check "default printer: status" "$(cat "$work/drawn.status")" 0
same_file "default printer: output" "$work/drawn.out" "$fixtures/batch/print_n.out"
check "default printer: one job there" "$(grep '^Create-Job' "$work/log")" \
  "Create-Job job=0 printer=Office_Laser"
check "default printer: PostScript" "$(head -c 10 "$work/log.doc" 2>/dev/null)" "%!PS-Adobe"
check "default printer: one sheet" "$(grep -c '^%%Page:' "$work/log.doc")" 1
check "default printer: the text read back" "$(drawn_text "$work/log.doc")" \
  "$(page_text "$fixtures/page/page_n.prn")"

# drawn_checks LABEL SHEETS: the document of the last scenario holds SHEETS
# pages drawn, the text of two.prn's reports, and ink inside the printable
# area it declares (in points; a glyph may reach a hair beyond its cell, so
# half a point beyond the area is still inside).
drawn_checks() {
  local label=$1 sheets=$2 declared left bottom right top
  check "$label: a job each" "$(jobs_in_log)" "$sheets"
  check "$label: a sheet each" "$(grep -c '^%%Page:' "$work/log.doc")" "$sheets"
  check "$label: the text read back" "$(drawn_text "$work/log.doc")" "$(page_text "$work/two.prn")"
  declared=$(grep -m 1 '^%%BoundingBox:' "$work/log.doc")
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "$work/log.doc" 2>&1 |
    grep '^%%HiResBoundingBox:' >"$work/ink"
  check "$label: sheets of ink" "$(wc -l <"$work/ink")" "$sheets"
  while read -r _ left bottom right top; do
    checks=$((checks + 1))
    if awk -v area="$declared" -v ink="$left $bottom $right $top" 'BEGIN {
      split(area, a, " "); split(ink, i, " ")
      exit !(i[1] >= a[2] - 0.5 && i[2] >= a[3] - 0.5 && i[3] <= a[4] + 0.5 && i[4] <= a[5] + 0.5)
    }'; then
      echo "ok: $label: ink $left $bottom $right $top inside ${declared#* }"
    else
      echo "FAILED: $label: ink $left $bottom $right $top outside ${declared#* }"
      failures=$((failures + 1))
    fi
  done <"$work/ink"
}

fresh_log
run drawn_two "${CYCLE}pr\n${WIDE_CYCLE}px" LPT1=Office_Laser
check "two reports drawn: status" "$(cat "$work/drawn_two.status")" 0
drawn_checks "two reports drawn on A4" 2
check "A4: the printable area wine's description gives" \
  "$(grep -m 1 '^%%BoundingBox:' "$work/log.doc")" "%%BoundingBox: 18 18 576 823"

fresh_log
run letter_two "${CYCLE}pr\n${WIDE_CYCLE}px" LPT1=Letter_Laser
check "two reports drawn on Letter: status" "$(cat "$work/letter_two.status")" 0
drawn_checks "two reports drawn on Letter" 2
check "Letter: the printable area of its description" \
  "$(grep -m 1 '^%%BoundingBox:' "$work/log.doc")" "%%BoundingBox: 18 36 594 756"

# --- a printer that is not there ----------------------------------------------
fresh_log
run missing "${CYCLE}px" LPT1=Nowhere
check "missing printer: status" "$(cat "$work/missing.status")" 1
check "missing printer: the reason" "$(cat "$work/missing.err")" \
  "talmoren: printer Nowhere: Invalid printer name"
check "missing printer: the report" "$(grep -c '^Device unavailable' "$work/missing.out")" 1
check "missing printer: no job" "$(jobs_in_log)" 0

# --- --printers with LPT1 ----------------------------------------------------
list list_named LPT1=Text_Printer
check "--printers, a named printer: status" "$(cat "$work/list_named.status")" 0
check "--printers, a named printer" "$(head -n 1 "$work/list_named.out" | tr -d '\r')" \
  "P prints to: the printer Text_Printer (LPT1 names it)"
list list_missing LPT1=Nowhere
check "--printers, a missing printer: status" "$(cat "$work/list_missing.status")" 1
check "--printers, a missing printer" "$(head -n 1 "$work/list_missing.out" | tr -d '\r')" \
  "P prints to: nothing (no printer Nowhere, which LPT1 names)"

# --- a job the service refuses (HTTP 403): the same fault on both paths ----
start_service forbidden
for printer in Office_Laser Text_Printer; do
  fresh_log
  run "refused_$printer" "${CYCLE}px" "LPT1=$printer"
  check "$printer, job refused: status" "$(cat "$work/refused_$printer.status")" 1
  check "$printer, job refused: the report" \
    "$(grep -c '^Device unavailable' "$work/refused_$printer.out")" 1
  check "$printer, job refused: the printer named with the system's words" \
    "$(grep -c "^talmoren: printer $printer: [A-Z]" "$work/refused_$printer.err")" 1
  check "$printer, job refused: the job asked for there" \
    "$(grep -q "^Create-Job job=0 printer=$printer\$" "$work/log" && echo yes)" yes
done

# --- no print service: no printer, so no default ----------------------------
# The service gone, its port is closed: wine's spooler finds no queue and
# takes the printers it had copied from it away.
stop_service
list list_none
# Seen once on 2 busy cores: a --printers run right after the service went
# away wrote nothing at all with status 1. What wine said is shown, and the
# run is made once more; a program that writes nothing fails both times.
if [ ! -s "$work/list_none.out" ]; then
  echo "note: --printers wrote nothing (status $(cat "$work/list_none.status")); its standard error:"
  cat "$work/list_none.err"
  list list_none
fi
check "no service: --printers status" "$(cat "$work/list_none.status")" 1
check "no service: --printers" "$(tr -d '\r' <"$work/list_none.out")" \
  "P prints to: nothing (LPT1 is not set and there is no default printer)
Printers: none"
run no_default "${CYCLE}px"
check "no service: status" "$(cat "$work/no_default.status")" 1
check "no service: the report" "$(grep -c '^Device unavailable' "$work/no_default.out")" 1
check "no service: the reason" "$(cut -d'(' -f1 "$work/no_default.err")" \
  "talmoren: printer LPT1: no default printer "

echo "windows spooler: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
