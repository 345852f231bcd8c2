#!/usr/bin/env bash
# A PDF file as the printer (LPT1 naming a path that ends in ".pdf"): each
# report is one page of the user's paper (PAPERSIZE), as text that a PDF
# reader gives back line for line; a failed print leaves the file as it was
# and no half file beside it; a path in a missing folder is "Device
# unavailable" with the system's words.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_require pdfinfo pdftotext
e2e_install_program

PAGE=$E2E_FIXTURES/page/page_n.prn
CYCLE_INPUT='80\r4\rN\r6\r50\r5\r40\r'
# The report's lines as the printer device gets them, trailing blanks and
# carriage returns off, blank lines left out.
sed 's/\r$//; s/ *$//' "$PAGE" | grep -v '^$' >"$E2E_TMP/page.lines"

# expect_pdf NAME PDF PAGES WIDTH HEIGHT [LINES]: the pages and their size,
# and the text of each page the report's lines (LINES, else the usual page's).
expect_pdf() {
  local name=$1 pdf=$2 pages=$3 size="$4 x $5 pts" lines=${6:-$E2E_TMP/page.lines} n
  pdfinfo "$pdf" >"$E2E_TMP/$name.info" 2>&1
  e2e_expect_eq "$name: pages" "$pages" "$(sed -n 's/^Pages: *//p' "$E2E_TMP/$name.info")"
  e2e_expect_eq "$name: the sheet's size" "$size" \
    "$(sed -n 's/^Page size: *\([0-9.]* x [0-9.]* pts\).*/\1/p' "$E2E_TMP/$name.info")"
  # The type's pitch, from the first word's width: read at that pitch, each
  # character of the fixed-pitch text is one column, each blank one blank.
  local pitch
  pitch=$(pdftotext -bbox "$pdf" - 2>/dev/null | sed -n 's/.*<word xMin="\([0-9.]*\)" yMin="[0-9.]*" xMax="\([0-9.]*\)" yMax="[0-9.]*">\(.*\)<\/word>.*/\1 \2 \3/p' |
    awk 'NR == 1 { printf "%.4f", ($2 - $1) / length($3) }')
  for n in $(seq "$pages"); do
    pdftotext -fixed "$pitch" -f "$n" -l "$n" "$pdf" - 2>/dev/null | sed 's/\f//g; s/ *$//' |
      grep -v '^$' >"$E2E_TMP/$name.$n.fixed"
    # Less the margin: the columns left of the leftmost character.
    awk 'NR == FNR { match($0, /^ */); if (least == "" || RLENGTH < least) least = RLENGTH; next }
      { print substr($0, least + 1) }' "$E2E_TMP/$name.$n.fixed" "$E2E_TMP/$name.$n.fixed" \
      >"$E2E_TMP/$name.$n.lines"
    e2e_expect_file "$name: page $n is the report, line for line" "$lines" \
      "$E2E_TMP/$name.$n.lines"
  done
}

# run_batch NAME INPUT [VAR=VALUE...]: one batch run in the folder NAME.
run_batch() {
  local name=$1 input=$2
  shift 2
  e2e_run_batch "$E2E_TMP/$name" "$input" -u LPDEST -u PRINTER "$@"
}

# The files of a folder, hidden ones too.
files_of() { (cd "$1" && ls -A); }

scenario_paper() {
  local paper=$1 width=$2 height=$3 name=paper-$1
  run_batch "$name" "${CYCLE_INPUT}Px" "PAPERSIZE=$paper" "LPT1=$E2E_TMP/$name/report.pdf"
  e2e_expect_eq "$name: exit status" 0 "$E2E_BATCH_STATUS"
  e2e_expect_eq "$name: nothing on standard error" "" "$(cat "$E2E_TMP/$name.err")"
  expect_pdf "$name" "$E2E_TMP/$name/report.pdf" 1 "$width" "$height"
  e2e_expect_eq "$name: the PDF alone in the folder" "report.pdf" "$(files_of "$E2E_TMP/$name")"
}

# Two reports of one run: the file holds both, a page each. A bare name is
# made in the working folder with the user's umask.
scenario_two_reports() {
  local name=two-reports
  mkdir -p "$E2E_TMP/$name"
  (umask 027 && run_batch "$name" "${CYCLE_INPUT}Pa${CYCLE_INPUT}Px" PAPERSIZE=a4 LPT1=both.pdf &&
    echo "$E2E_BATCH_STATUS" >"$E2E_TMP/$name.status")
  e2e_expect_eq "$name: exit status" 0 "$(cat "$E2E_TMP/$name.status")"
  expect_pdf "$name" "$E2E_TMP/$name/both.pdf" 2 595.276 841.89
  e2e_expect_eq "$name: made with the user's umask" 640 "$(stat -c %a "$E2E_TMP/$name/both.pdf")"
}

# A report whose line reaches column 80 has a line more than 66 (the break
# at column 80 and the line's own end): each report is still one sheet with
# every line on it, whatever the paper.
WIDE_INPUT='80\r4\rN\r6\r50\r12345678\r40\r'
scenario_wide_report() {
  local paper=$1 width=$2 height=$3 name=wide-$1
  mkdir -p "$E2E_TMP/$name"
  : >"$E2E_TMP/$name/wide.prn"
  run_batch "$name" "${WIDE_INPUT}Px" "LPT1=$E2E_TMP/$name/wide.prn"
  e2e_expect_eq "$name: the page has 67 lines" 67 "$(grep -c '' "$E2E_TMP/$name/wide.prn")"
  sed 's/\r$//; s/ *$//' "$E2E_TMP/$name/wide.prn" | grep -v '^$' >"$E2E_TMP/$name.lines"
  run_batch "$name" "${WIDE_INPUT}Pa${WIDE_INPUT}Px" "PAPERSIZE=$paper" "LPT1=$E2E_TMP/$name/wide.pdf"
  e2e_expect_eq "$name: exit status" 0 "$E2E_BATCH_STATUS"
  expect_pdf "$name" "$E2E_TMP/$name/wide.pdf" 2 "$width" "$height" "$E2E_TMP/$name.lines"
}

# The write fails (a file size limit): the old file stays as it was, and
# nothing is left beside it.
scenario_failed_write() {
  local name=failed-write dir=$E2E_TMP/failed-write
  mkdir -p "$dir"
  echo "the old report" >"$dir/report.pdf"
  (trap '' XFSZ && ulimit -f 1 && run_batch "$name" "${CYCLE_INPUT}Px" PAPERSIZE=a4 \
    "LPT1=$dir/report.pdf" && echo "$E2E_BATCH_STATUS" >"$E2E_TMP/$name.status")
  e2e_expect_eq "$name: exit status" 1 "$(cat "$E2E_TMP/$name.status")"
  if grep -qF "Device I/O error in module TALMOREN at address " "$E2E_TMP/$name.out"; then
    e2e_pass "$name: the report line"
  else
    e2e_fail "$name: the report line" "$(tail -n 3 "$E2E_TMP/$name.out")"
  fi
  e2e_expect_eq "$name: the printer and the reason on standard error" \
    "talmoren: printer $dir/report.pdf: File too large" "$(cat "$E2E_TMP/$name.err")"
  e2e_expect_eq "$name: the old file as it was" "the old report" "$(cat "$dir/report.pdf")"
  e2e_expect_eq "$name: no half file beside it" "report.pdf" "$(files_of "$dir")"
}

scenario_missing_folder() {
  local name=missing-folder
  run_batch "$name" "${CYCLE_INPUT}Px" PAPERSIZE=a4 "LPT1=$E2E_TMP/$name/no/report.pdf"
  e2e_expect_eq "$name: exit status" 1 "$E2E_BATCH_STATUS"
  if grep -qF "Device unavailable in module TALMOREN at address " "$E2E_TMP/$name.out"; then
    e2e_pass "$name: the report line"
  else
    e2e_fail "$name: the report line" "$(tail -n 3 "$E2E_TMP/$name.out")"
  fi
  e2e_expect_eq "$name: the printer and the system's words on standard error" \
    "talmoren: printer $E2E_TMP/$name/no/report.pdf: No such file or directory" \
    "$(cat "$E2E_TMP/$name.err")"
  e2e_expect_eq "$name: nothing made" "" "$(files_of "$E2E_TMP/$name")"
}

e2e_run_scenarios "scenario_paper a4 595.276 841.89" "scenario_paper letter 612 792" \
  scenario_two_reports "scenario_wide_report letter 612 792" "scenario_wide_report a5 419.528 595.276" \
  scenario_failed_write scenario_missing_folder
e2e_finish
