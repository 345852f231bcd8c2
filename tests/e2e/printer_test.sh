#!/usr/bin/env bash
# The printer end to end: the program runs inside tmux at 80x25 with LPT1
# naming a pseudo-terminal that stands for the printer; a small reader on its
# other side keeps every byte the printer receives. A worked cycle printed
# twice in one run gives two 66-line pages with CR LF line ends, one after
# the other; a printer that is out of paper or missing ends the program with
# the fault report on the screen and nothing printed.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_tmux

SCREENS=$E2E_FIXTURES/screen
PAGE=$E2E_FIXTURES/page/page_n.prn
ANSWERS_N=(80 4 N 6 50 5 40)
AFTER_MENU="HIT 'X' TO EXIT or ANY KEY TO REDO"

# A worked cycle from its first question to the key menu.
worked_cycle() {
  e2e_wait_state "$1: first question" "$SCREENS/first_question.txt" || return 1
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "$1: results and key menu" "$SCREENS/cycle_n.txt"
}

# Two reports in one run reach the printer unchanged, one after the other.
scenario_two_pages() {
  e2e_start_printer two
  e2e_session two 80 25 "LPT1=$E2E_PRINTER_DEVICE"
  local page_size
  page_size=$(stat -c %s "$PAGE")
  cat "$PAGE" "$PAGE" >"$SDIR/two-pages"
  if worked_cycle "two: first cycle"; then
    e2e_keys p
    e2e_wait_state "two: first report, after-report menu" "$SCREENS/after_report.txt"
    e2e_wait_printer_bytes "$E2E_PRINTER_OUT" "$page_size"
    e2e_expect_file "two: the first page" "$PAGE" "$E2E_PRINTER_OUT"
    e2e_keys p # any key but X: a new cycle
    if worked_cycle "two: second cycle"; then
      e2e_keys P
      e2e_wait_state "two: second report, after-report menu" "$SCREENS/after_report.txt"
      e2e_wait_printer_bytes "$E2E_PRINTER_OUT" "$((2 * page_size))"
      e2e_expect_file "two: both pages, one after the other" "$SDIR/two-pages" \
        "$E2E_PRINTER_OUT"
      e2e_keys x
      e2e_wait_exit "two: x ends the program"
      e2e_check_end two 0
    fi
  fi
  e2e_end_session
}

# scenario_fault NAME LPT1 MESSAGE: a faulty printer: the report line on the
# screen, no after-report menu, the key wait, then the end.
scenario_fault() {
  local name=$1 lpt1=$2 message=$3
  e2e_session "$name" 80 25 "LPT1=$lpt1"
  if worked_cycle "$name"; then
    e2e_keys p
    e2e_wait_text "$name: fault report" "$message in module TALMOREN at address "
    e2e_wait_text "$name: key wait" "Hit any key to return to system"
    if e2e_pane_state | grep -qF -- "$AFTER_MENU"; then
      e2e_fail "$name: no after-report menu" "the after-report menu was shown"
    else
      e2e_pass "$name: no after-report menu"
    fi
    # Keys typed during the pause before the wait are discarded: type until
    # one is taken.
    e2e_wait_exit "$name: a key after the pause ends the program" a
    e2e_check_end "$name" 1
  fi
  e2e_end_session
}

scenario_two_pages
# /dev/full stands for a printer without paper; a missing path for none.
if [ -w /dev/full ]; then
  scenario_fault full /dev/full "Out of paper"
fi
missing=$E2E_TMP/no-such-printer
scenario_fault missing "$missing" "Device unavailable"
if [ -e "$missing" ]; then
  e2e_fail "missing: the printer path is not created"
else
  e2e_pass "missing: the printer path is not created"
fi
e2e_finish
