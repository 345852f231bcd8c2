#!/usr/bin/env bash
# Reports on page printers of a real print service: the script starts a
# private cupsd of its own (it needs root for that and is skipped
# otherwise), listening only on a socket in its work folder, with queues
# made from the generic PDF printer description, as a user's queue would
# be, on Letter and on A4. A small backend "capture" keeps each job's PDF
# and the options the job came with.
#
# Checked: each report is one PDF page of the queue's size, every line of it
# inside the printable area, and the text read back from it holds the
# report's lines as the printer device gets them (up to the glyph numbers
# of the filter's font); two reports of one run are
# two single pages. The options of the user's lpoptions for the queue go
# with the job, and the user's lines per inch win over the program's.
# `talmoren --printers` with no service, one queue, several queues and a
# default, and with each of LPT1, LPDEST, PRINTER and lpoptions set.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: starting a private cupsd needs root"
  exit 77
fi
GENERIC_PPD=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
e2e_require cupsd lpadmin lpstat cupsdisable cupsenable cupsreject cupsaccept pdfinfo pdftotext python3
e2e_install_program
if [ ! -f "$GENERIC_PPD" ] || [ ! -x /usr/lib/cups/filter/texttopdf ]; then
  e2e_fail "the generic PDF printer description and the text filter are installed" \
    "missing $GENERIC_PPD or texttopdf (cups-filters)"
  e2e_finish
fi

PAGE=$E2E_FIXTURES/page/page_n.prn
CYCLE_INPUT='80\r4\rN\r6\r50\r5\r40\r'

# --- the private print service --------------------------------------------------

e2e_cups_prepare filters

# The backend: each job's document is kept as FILE.job-ID, with a line
# "ID|TITLE|OPTIONS" in FILE.jobs once it is complete.
cat >"$CUPS/bin/backend/capture" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture backend of the tests"'
  exit 0
fi
file=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then
  cat "$6" >"$file.job-$1"
else
  cat >"$file.job-$1"
fi
echo "$1|$3|$5" >>"$file.jobs"
EOF
chmod 700 "$CUPS/bin/backend/capture"

e2e_cups_start

# add_queue NAME [LPADMIN OPTION...]: a queue of the generic PDF printer
# description printing to $CAPTURE/NAME.
add_queue() {
  local name=$1
  shift
  if ! lpadmin -p "$name" -E -v "capture:$CAPTURE/$name" -P "$GENERIC_PPD" "$@" \
    >"$CUPS/log/lpadmin-$name" 2>&1; then
    cat "$CUPS/log/lpadmin-$name"
    e2e_fail "queue $name made"
    e2e_finish
  fi
}
add_queue GenLetter

# --- helpers ------------------------------------------------------------------

jobs_of() {
  if [ -f "$CAPTURE/$1.jobs" ]; then wc -l <"$CAPTURE/$1.jobs"; else echo 0; fi
}
jobs_printed() { [ "$(jobs_of "$1")" -ge "$2" ]; }

# job_file QUEUE N: the document of the queue's N-th job.
job_file() {
  local line
  line=$(sed -n "${2}p" "$CAPTURE/$1.jobs")
  echo "$CAPTURE/$1.job-${line%%|*}"
}
# job_options QUEUE N: the options the N-th job came with, one a line.
job_options() { sed -n "${2}p" "$CAPTURE/$1.jobs" | cut -d'|' -f3- | tr ' ' '\n'; }

# The report's lines as the printer device gets them, trailing blanks and
# carriage returns off, blank lines left out.
sed 's/\r$//; s/ *$//' "$PAGE" | grep -v '^$' >"$E2E_TMP/page.lines"

# expect_sheet NAME PDF WIDTH HEIGHT [LINES]: one page of WIDTH x HEIGHT points,
# every word inside the generic description's printable area (a quarter
# inch at the sides, half an inch at top and bottom), and the text read back
# line for line, up to the glyph numbers the filter's font writes for the
# characters (same_text.py). LINES: the report's lines, else the usual page's.
expect_sheet() {
  local name=$1 pdf=$2 width=$3 height=$4 lines=${5:-$E2E_TMP/page.lines}
  pdfinfo "$pdf" >"$pdf.info" 2>&1
  e2e_expect_eq "$name: one page" "1" "$(sed -n 's/^Pages: *//p' "$pdf.info")"
  e2e_expect_eq "$name: the sheet's size" "$width x $height pts" \
    "$(sed -n 's/^Page size: *\([0-9.]* x [0-9.]* pts\).*/\1/p' "$pdf.info")"
  pdftotext -layout "$pdf" "$pdf.txt" 2>/dev/null
  sed 's/\f//g; s/^ *//; s/ *$//' "$pdf.txt" | grep -v '^$' >"$pdf.lines"
  sed 's/^ *//' "$lines" >"$pdf.want"
  local differs
  if differs=$(python3 "$E2E_DIR/same_text.py" "$pdf.want" "$pdf.lines"); then
    e2e_pass "$name: every line and character of the report is on the page, in order"
  else
    e2e_fail "$name: every line and character of the report is on the page, in order" "$differs"
  fi
  local outside
  pdftotext -bbox "$pdf" "$pdf.html" 2>/dev/null
  outside=$(sed -n 's/.*<word xMin="\([0-9.]*\)" yMin="\([0-9.]*\)" xMax="\([0-9.]*\)" yMax="\([0-9.]*\)">\(.*\)<\/word>.*/\1 \2 \3 \4 \5/p' \
    "$pdf.html" | awk -v w="$width" -v h="$height" \
    '$1 < 18 || $3 > w - 18 || $2 < 36 || $4 > h - 36 { print }')
  e2e_expect_eq "$name: every word inside the printable area" "" "$outside"
  local words
  words=$(grep -c '<word ' "$pdf.html")
  if [ "$words" -gt 0 ]; then
    e2e_pass "$name: the page holds words ($words)"
  else
    e2e_fail "$name: the page holds words" "none"
  fi
}

# run_batch NAME INPUT [VAR=VALUE...]: one batch run with the private
# service and a private home.
run_batch() {
  local name=$1 input=$2
  shift 2
  e2e_run_batch "$E2E_TMP/$name" "$input" -u LPDEST -u PRINTER "HOME=$HOME_DIR" "$@"
}

# --- talmoren --printers -----------------------------------------------------------

# expect_printers NAME STATUS EXPECTED [VAR=VALUE...]: the report of
# --printers on standard output, nothing on standard error, and its status.
expect_printers() {
  local name=$1 want_status=$2 want=$3 status=0
  shift 3
  env -u LPT1 -u LPDEST -u PRINTER "HOME=$HOME_DIR" "$@" "$E2E_PROGRAM" --printers \
    >"$E2E_TMP/$name.out" 2>"$E2E_TMP/$name.err" || status=$?
  e2e_expect_eq "$name: the report" "$want" "$(cat "$E2E_TMP/$name.out")"
  e2e_expect_eq "$name: nothing on standard error" "" "$(cat "$E2E_TMP/$name.err")"
  e2e_expect_eq "$name: exit status" "$want_status" "$status"
}

# Whether the machine has a first parallel printer (only looked at).
PDF_WAY="Without a printer, LPT1=report.pdf prints each report to a PDF file."
if [ -e /dev/lp0 ]; then
  LP0_STATUS=0 LP0_WORDS="" LP0_NO_SERVICE=""
else
  LP0_STATUS=1 LP0_WORDS="; it is not there" LP0_NO_SERVICE="
$PDF_WAY"
fi

scenario_printers_no_service() {
  expect_printers printers-no-service "$LP0_STATUS" \
    "Print service: $CUPS/nowhere.sock: the print service is not running (No such file or directory)
P prints to /dev/lp0: no print service answers$LP0_WORDS.$LP0_NO_SERVICE" "CUPS_SERVER=$CUPS/nowhere.sock"
  expect_printers printers-no-service-queue 1 \
    "Print service: $CUPS/nowhere.sock: the print service is not running (No such file or directory)
P prints to the queue \"GenLetter\": LPT1 names it; the print service has no such queue.
$PDF_WAY" \
    "CUPS_SERVER=$CUPS/nowhere.sock" LPT1=GenLetter
}

scenario_printers_one_queue() {
  expect_printers printers-one-queue "$LP0_STATUS" "Destinations of the print service at $SOCKET:
    GenLetter  idle, accepting jobs
P prints to /dev/lp0: the print service has no default$LP0_WORDS."
  expect_printers printers-one-queue-lpt1 0 "Destinations of the print service at $SOCKET:
  * GenLetter  idle, accepting jobs
P prints to the queue \"GenLetter\": LPT1 names it." LPT1=GenLetter
  # A queue that would refuse the page: what to do, and status 1.
  cupsdisable GenLetter
  cupsreject GenLetter
  expect_printers printers-refusing 1 "Destinations of the print service at $SOCKET:
  * GenLetter  stopped, not accepting jobs
P prints to the queue \"GenLetter\": LPT1 names it; it is stopped (cupsenable GenLetter starts \
it); it is not accepting jobs (cupsaccept GenLetter lets it take them)." LPT1=GenLetter
  cupsenable GenLetter
  cupsaccept GenLetter
}

scenario_printers_several() {
  local listing="Destinations of the print service at $SOCKET:"
  expect_printers printers-default 0 "$listing
  * GenA4      idle, accepting jobs, the service's default
    GenLetter  idle, accepting jobs
P prints to the queue \"GenA4\": the print service's default (lpadmin -d)."
  local variable
  for variable in LPDEST PRINTER; do
    expect_printers "printers-$variable" 0 "$listing
    GenA4      idle, accepting jobs, the service's default
  * GenLetter  idle, accepting jobs
P prints to the queue \"GenLetter\": $variable names it." "$variable=GenLetter"
  done
  expect_printers printers-LPT1-pdf 0 "$listing
    GenA4      idle, accepting jobs, the service's default
    GenLetter  idle, accepting jobs
P prints to the PDF file report.pdf: LPT1 names it." LPT1=report.pdf LPDEST=GenLetter
  expect_printers printers-unknown 1 "$listing
    GenA4      idle, accepting jobs, the service's default
    GenLetter  idle, accepting jobs
P prints to the queue \"No_Such_Queue\": LPDEST names it; the print service has no such queue." \
    LPDEST=No_Such_Queue
  echo "Default GenLetter" >"$HOME_DIR/.cups/lpoptions"
  expect_printers printers-lpoptions 0 "$listing
    GenA4      idle, accepting jobs, the service's default
  * GenLetter  idle, accepting jobs
P prints to the queue \"GenLetter\": your default (lpoptions -d)."
  rm -f "$HOME_DIR/.cups/lpoptions"
}

# --- one report, one sheet ------------------------------------------------------

# scenario_sheet QUEUE WIDTH HEIGHT: two reports of one run, two single
# pages of the queue's sheet.
scenario_sheet() {
  local queue=$1 width=$2 height=$3
  run_batch "$queue" "${CYCLE_INPUT}Pa${CYCLE_INPUT}Px" "LPT1=$queue"
  e2e_expect_eq "$queue: exit status" 0 "$E2E_BATCH_STATUS"
  e2e_expect_eq "$queue: nothing on standard error" "" "$(cat "$E2E_TMP/$queue.err")"
  if e2e_wait_for "$queue: two reports, two jobs" jobs_printed "$queue" 2; then
    expect_sheet "$queue: report 1" "$(job_file "$queue" 1)" "$width" "$height"
    expect_sheet "$queue: report 2" "$(job_file "$queue" 2)" "$width" "$height"
  fi
}

# scenario_wide_sheet QUEUE WIDTH HEIGHT: a report with a line that reaches
# column 80 is 67 lines (the break at column 80 and the line's own end):
# still one sheet of the queue's size, every line on it.
WIDE_INPUT='80\r4\rN\r6\r50\r12345678\r40\r'
scenario_wide_sheet() {
  local queue=$1 width=$2 height=$3 name=wide-$1 before
  mkdir -p "$E2E_TMP/$name"
  : >"$E2E_TMP/$name/wide.prn"
  run_batch "$name" "${WIDE_INPUT}Px" "LPT1=$E2E_TMP/$name/wide.prn"
  e2e_expect_eq "$name: the page has 67 lines" 67 "$(grep -c '' "$E2E_TMP/$name/wide.prn")"
  sed 's/\r$//; s/ *$//' "$E2E_TMP/$name/wide.prn" | grep -v '^$' >"$E2E_TMP/$name.lines"
  before=$(jobs_of "$queue")
  run_batch "$name" "${WIDE_INPUT}Px" "LPT1=$queue"
  e2e_expect_eq "$name: exit status" 0 "$E2E_BATCH_STATUS"
  if e2e_wait_for "$name: the report is printed" jobs_printed "$queue" $((before + 1)); then
    expect_sheet "$name" "$(job_file "$queue" $((before + 1)))" "$width" "$height" \
      "$E2E_TMP/$name.lines"
  fi
}

# --- the user's options -----------------------------------------------------------

# The user's lpoptions for the queue go with the job; their lines per inch
# stand, the program's characters per inch and margins where they set none.
scenario_lpoptions() {
  local name=lpoptions before
  before=$(jobs_of GenLetter)
  echo "Dest GenLetter lpi=7 number-up=1 page-border=single" >"$HOME_DIR/.cups/lpoptions"
  run_batch "$name" "${CYCLE_INPUT}Px" LPT1=GenLetter
  e2e_expect_eq "$name: exit status" 0 "$E2E_BATCH_STATUS"
  if e2e_wait_for "$name: the report is printed" jobs_printed GenLetter $((before + 1)); then
    job_options GenLetter $((before + 1)) >"$E2E_TMP/$name.options"
    local option
    for option in lpi=7 page-border=single cpi=10 page-top=36; do
      if grep -qx "$option" "$E2E_TMP/$name.options"; then
        e2e_pass "$name: $option in the job's options"
      else
        e2e_fail "$name: $option in the job's options" "$(tr '\n' ' ' <"$E2E_TMP/$name.options")"
      fi
    done
    expect_sheet "$name" "$(job_file GenLetter $((before + 1)))" 612 792
  fi
  echo "Dest GenA4 cpi=12" >"$HOME_DIR/.cups/lpoptions"
  before=$(jobs_of GenA4)
  run_batch "$name-cpi" "${CYCLE_INPUT}Px" LPT1=GenA4
  if e2e_wait_for "$name: cpi: the report is printed" jobs_printed GenA4 $((before + 1)); then
    job_options GenA4 $((before + 1)) >"$E2E_TMP/$name-cpi.options"
    for option in cpi=12 lpi=6.18; do
      if grep -qx "$option" "$E2E_TMP/$name-cpi.options"; then
        e2e_pass "$name: cpi: $option in the job's options"
      else
        e2e_fail "$name: cpi: $option in the job's options" \
          "$(tr '\n' ' ' <"$E2E_TMP/$name-cpi.options")"
      fi
    done
  fi
  rm -f "$HOME_DIR/.cups/lpoptions"
}

e2e_run_scenarios scenario_printers_no_service scenario_printers_one_queue
add_queue GenA4 -o PageSize=A4
lpadmin -d GenA4
e2e_run_scenarios scenario_printers_several
e2e_run_scenarios "scenario_sheet GenLetter 612 792" "scenario_sheet GenA4 595 842" \
  "scenario_wide_sheet GenLetter 612 792" "scenario_wide_sheet GenA4 595 842" scenario_lpoptions
e2e_finish
