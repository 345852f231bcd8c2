#!/usr/bin/env bash
# The Windows program printing to a PDF file (LPT1 naming a path that ends
# in .pdf), under wine: each report one sheet of the user's paper (the
# locale's paper setting, PAPERSIZE first), its text the report's lines and
# placed as the Linux program places them; an unknown paper and a missing
# folder are Device unavailable with the reason, and nothing is made.
#   windows_pdf_test.sh PROGRAM.exe [LINUX_PROGRAM]
# Runs in a wine prefix of its own, whose user's paper setting it changes.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixtures=$here/../e2e/fixtures
program=$1
reference=${2:-}
[ -z "$reference" ] || reference=$(realpath "$reference" 2>/dev/null || true)
for tool in pdfinfo pdftotext; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (poppler-utils)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-winpdf.XXXXXX")
cleanup() {
  "$here/wine_prefix.sh" down "$work/wine"
  rm -rf "$work"
}
trap cleanup EXIT
"$here/wine_prefix.sh" up "$work/wine" || exit 1
export TALMOREN_WINEPREFIX=$work/wine
run() { "$here/wine_run.sh" "$program" "$@"; }
# The user's paper setting, as the region settings keep it.
set_paper() {
  WINEPREFIX=$work/wine/prefix WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64 \
    WINESERVER=/usr/lib/wine/wineserver64 /usr/lib/wine/wine64 reg add \
    'HKCU\Control Panel\International' /v iPaperSize /t REG_SZ /d "$1" /f >/dev/null 2>&1
}

# shellcheck source=tests/cross/wine_checks.sh
source "$here/wine_checks.sh"

cycle='80\r4\rN\r6\r50\r5\r40\r'
wide='80\r4\rN\r6\r50\r12345678\r40\r'
# The report's lines, trailing blanks and carriage returns off, blank lines
# left out; and those of a PDF's page as a reader lays them out.
sed 's/\r$//; s/ *$//' "$fixtures/page/page_n.prn" | grep -v '^$' >"$work/page.lines"
# Read at the type's pitch (from the first word's width), each character of
# the fixed-pitch text is one column and each blank one blank; the columns
# left of the leftmost character are the margin.
page_lines() {
  local pitch
  pitch=$(pdftotext -bbox "$1" - 2>/dev/null |
    sed -n 's/.*<word xMin="\([0-9.]*\)" yMin="[0-9.]*" xMax="\([0-9.]*\)" yMax="[0-9.]*">\(.*\)<\/word>.*/\1 \2 \3/p' |
    awk 'NR == 1 { printf "%.4f", ($2 - $1) / length($3) }')
  pdftotext -fixed "$pitch" -f "$2" -l "$2" "$1" - 2>/dev/null | sed 's/\f//g; s/ *$//' |
    grep -v '^$' >"$work/fixed.lines"
  awk 'NR == FNR { match($0, /^ */); if (least == "" || RLENGTH < least) least = RLENGTH; next }
    { print substr($0, least + 1) }' "$work/fixed.lines" "$work/fixed.lines"
}
# expect_pdf NAME PDF PAGES SIZE: the pages, their size, each page the report.
expect_pdf() {
  local n
  pdfinfo "$2" >"$work/info" 2>&1
  check "$1: pages" "$(sed -n 's/^Pages: *//p' "$work/info")" "$3"
  check "$1: the sheet's size" "$(sed -n 's/^Page size: *\([0-9.]* x [0-9.]* pts\).*/\1/p' "$work/info")" "$4"
  for n in $(seq "$3"); do
    page_lines "$2" "$n" >"$work/got.lines"
    same_file "$1: page $n is the report" "$work/got.lines" "$work/page.lines"
  done
}
# print NAME INPUT [VAR=VALUE...]: one run in the folder NAME with LPT1 set
# to NAME/report.pdf; the status in $status.
print() {
  local name=$1 input=$2
  shift 2
  mkdir -p "$work/$name"
  # shellcheck disable=SC2059  # the input is a printf format
  printf "${input}x" | env "LPT1=$work/$name/report.pdf" "$@" "$here/wine_run.sh" "$program" \
    >"$work/$name.out" 2>"$work/$name.err"
  status=$?
}

# The locale's paper: wine's user locale here (en-US) has Letter.
print letter "${cycle}P"
check "letter: status" "$status" 0
same_file "letter: output" "$work/letter.out" "$fixtures/batch/print_n.out"
expect_pdf letter "$work/letter/report.pdf" 1 "612 x 792 pts"
check "letter: the PDF alone in the folder" "$(ls -A "$work/letter")" report.pdf

# The user's paper set to A4 (9): two reports of one run, a sheet each,
# over an older file of that name.
set_paper 9
mkdir -p "$work/a4"
echo old >"$work/a4/report.pdf"
print a4 "${cycle}Pa${cycle}P"
check "a4, two reports: status" "$status" 0
expect_pdf "a4, two reports" "$work/a4/report.pdf" 2 "595.276 x 841.89 pts"

# A symbolic link is written through: the file it names gets the PDF.
mkdir -p "$work/link"
echo old >"$work/link/target.pdf"
ln -s target.pdf "$work/link/report.pdf"
print link "${cycle}P"
check "link: status" "$status" 0
check "link: still the link" "$(readlink "$work/link/report.pdf")" target.pdf
check "link: the file it names is the PDF" "$(head -c 5 "$work/link/target.pdf")" "%PDF-"
check "link: nothing beside them" "$(find "$work/link" -mindepth 1 | wc -l)" 2

# PAPERSIZE before the locale's; a line that reaches column 80 makes the
# report a line longer, still one sheet.
print a5 "${wide}P" PAPERSIZE=A5
check "PAPERSIZE a5: status" "$status" 0
pdfinfo "$work/a5/report.pdf" >"$work/info" 2>&1
check "PAPERSIZE a5: one sheet" "$(sed -n 's/^Pages: *//p' "$work/info")" 1
check "PAPERSIZE a5: its size" "$(sed -n 's/^Page size: *\([0-9.]* x [0-9.]* pts\).*/\1/p' "$work/info")" \
  "419.528 x 595.276 pts"
check "PAPERSIZE a5: its first and last lines on it" \
  "$(page_lines "$work/a5/report.pdf" 1 | sed -n '1p; $p')" \
  "$(sed -n '1p; $p' "$work/page.lines")"

# Failures: Device unavailable with the reason, nothing made.
print unknown "${cycle}P" PAPERSIZE=b12
check "unknown paper: status" "$status" 1
check "unknown paper: the report" "$(grep -c 'Device unavailable' "$work/unknown.out")" 1
check "unknown paper: the reason" "$(cat "$work/unknown.err")" \
  "talmoren: printer $work/unknown/report.pdf: unknown paper size \"b12\""
check "unknown paper: nothing made" "$(ls -A "$work/unknown")" ""
mkdir -p "$work/missing"
# shellcheck disable=SC2059  # the input is a printf format
printf "${cycle}Px" >"$work/missing.in"
LPT1=$work/missing/no/report.pdf run <"$work/missing.in" >"$work/missing.out" 2>"$work/missing.err"
check "missing folder: status" "$?" 1
check "missing folder: the reason" "$(cat "$work/missing.err")" \
  "talmoren: printer $work/missing/no/report.pdf: Path not found"
check "missing folder: nothing made" "$(ls -A "$work/missing")" ""

# A folder of the PDF's name: the page cannot take its name, so it fails
# with the system's words, and the new file made for it is gone.
mkdir -p "$work/folder/report.pdf"
print folder "${cycle}P"
check "a folder in the way: status" "$status" 1
check "a folder in the way: the report" "$(grep -c 'Permission denied' "$work/folder.out")" 1
check "a folder in the way: the reason" "$(cat "$work/folder.err")" \
  "talmoren: printer $work/folder/report.pdf: Access denied"
check "a folder in the way: nothing left beside it" "$(ls -A "$work/folder")" report.pdf
check "a folder in the way: the folder as it was" "$(ls -A "$work/folder/report.pdf")" ""

# Where P goes.
LPT1=$work/r.pdf run --printers >"$work/out" </dev/null
check "--printers: status" "$?" 0
check "--printers" "$(cat "$work/out")" \
  "P prints to: the PDF file $work/r.pdf (LPT1 names it), each report a sheet of a4 paper"$'\r'
LPT1=$work/r.pdf PAPERSIZE=b12 run --printers >"$work/out" </dev/null
check "--printers, an unknown paper: status" "$?" 1

# The sheets as the Linux program draws them: every word at the same place.
# same_as_linux NAME INPUT PAPER: NAME/report.pdf against the Linux
# program's PDF of that input on that paper.
same_as_linux() {
  # shellcheck disable=SC2059  # the input is a printf format
  printf "$2x" >"$work/$1.in"
  (cd "$work/$1" && LPT1=linux.pdf PAPERSIZE=$3 "$reference" <"$work/$1.in" >/dev/null)
  pdftotext -bbox "$work/$1/linux.pdf" - | grep '<word' >"$work/linux.words"
  pdftotext -bbox "$work/$1/report.pdf" - | grep '<word' >"$work/windows.words"
  same_file "$1: the Linux program's sheet, word for word and place for place" \
    "$work/windows.words" "$work/linux.words"
}
if [ -n "$reference" ] && [ -x "$reference" ]; then
  same_as_linux letter "${cycle}P" letter
  same_as_linux a5 "${wide}P" a5
else
  echo "(the Linux program is not at hand: its sheets are not compared)"
fi

echo "windows pdf: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
