#!/usr/bin/env bash
# The calculator in a real terminal: the installed program runs in a private
# tmux server, keys are typed as a user types them, and each screen is
# compared line for line (with the cursor mark) against the fixtures in
# fixtures/screen. Every scenario also checks the exit status and that the
# terminal is handed back as it was.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_tmux

SCREENS=$E2E_FIXTURES/screen
ANSWERS_N=(80 4 N 6 50 5 40)
ANSWERS_Y=(80 4 Y 6 50 5 40)
KEY_LINE="1       2       3       4       5       6       7       8       9       10"

# fit_state SOURCE WIDTH HEIGHT DEST: an 80x25 state file as a terminal of
# another size shows it: the grid at the top left, cut at the right and the
# bottom, blank beyond it.
fit_state() {
  local width=$2 height=$3
  {
    head -n 25 "$1" | cut -c "1-$width" | head -n "$height"
    local n
    for ((n = 25; n < height; n++)); do echo; done
    tail -n 1 "$1"
  } | sed 's/ *$//' >"$4"
}

# state_file DEST CURSOR LINE...: an 80x25 state file from its lines.
state_file() {
  local dest=$1 cursor=$2
  shift 2
  {
    printf '%s\n' "$@"
    local n
    for ((n = $#; n < 25; n++)); do echo; done
    echo "-- cursor $cursor"
  } >"$dest"
}

# normal_screen NAME FIRST_LINE: after the end, the shell's screen shows the
# given first line (the repeated report or nothing) and is otherwise blank.
normal_screen() {
  e2e_wait_lines "$1: normal screen after the end" 1 "$2" "" ""
}

# --- scenarios ------------------------------------------------------------------

scenario_worked_cycles() {
  e2e_session cycles 80 25
  e2e_wait_state "cycles: banner and first question" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "cycles: non-tubular results and key menu" "$SCREENS/cycle_n.txt"
  e2e_keys F1
  e2e_wait_state "cycles: an extended key starts a new cycle" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_Y[@]}"
  e2e_wait_state "cycles: tubular results and key menu" "$SCREENS/cycle_y.txt"
  e2e_keys x
  e2e_wait_exit "cycles: lower-case x ends the program"
  e2e_check_end cycles 0
  normal_screen cycles ""
  e2e_end_session
}

scenario_refusals() {
  e2e_session refusals 80 25
  e2e_wait_state "refusals: first question" "$SCREENS/first_question.txt"
  e2e_answer "1,000"
  e2e_wait_lines "refusals: a comma is refused" 3 "$(e2e_prompt 0 1,000)" "" "Redo from start" \
    "$(e2e_prompt 0 '')"
  e2e_answer "12.5%" "1E39"
  e2e_wait_state "refusals: type mismatch and overflow, asked again" "$SCREENS/refusals.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "refusals: the cycle goes on and the screen scrolls" \
    "$SCREENS/refusals_cycle.txt"
  e2e_keys X
  e2e_wait_exit "refusals: X ends the program"
  e2e_check_end refusals 0
  e2e_end_session
}

scenario_restart() {
  e2e_session restart 80 25
  e2e_wait_state "restart: first question" "$SCREENS/first_question.txt"
  # The last answer waits on the screen before Enter, so the cleared screen
  # that follows cannot be the one from before.
  e2e_answer 80 4 N 6 -1 5
  e2e_type 40
  e2e_wait_lines "restart: negative height answered" 7 "$(e2e_prompt 4 -1)" "$(e2e_prompt 5 5)" \
    "$(e2e_prompt 6 40)"
  e2e_keys Enter
  e2e_wait_state "restart: a negative height clears and asks again" \
    "$SCREENS/first_question.txt"
  e2e_answer 80 4 N 6 50 5
  e2e_type 0
  e2e_wait_lines "restart: guy distance of 0 answered" 9 "$(e2e_prompt 6 0)"
  e2e_keys Enter
  e2e_wait_state "restart: a guy distance of 0 clears and asks again" \
    "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "restart: a full cycle afterwards" "$SCREENS/cycle_n.txt"
  e2e_keys x
  e2e_wait_exit "restart: x ends the program"
  e2e_check_end restart 0
  e2e_end_session
}

# Editing keys on every answer; the answers end up as those of the worked
# cycle, so the results must be its results.
scenario_edited_answers() {
  e2e_session edit 80 25
  e2e_wait_state "edit: first question" "$SCREENS/first_question.txt"

  e2e_type 0
  e2e_wait_cursor "edit: typed character, cursor after it" 3,46
  e2e_wait_cursor_shape "edit: underline cursor in overwrite mode" underline
  e2e_keys Home
  e2e_wait_cursor "edit: Home goes to the start" 3,45
  e2e_keys IC
  e2e_type 8
  e2e_wait_lines "edit: Ins then a character inserts" 3 "$(e2e_prompt 0 80)"
  e2e_wait_cursor "edit: cursor stays mid-line after the insert" 3,46
  e2e_wait_cursor_shape "edit: block cursor in insert mode" block
  e2e_keys Enter
  e2e_wait_lines "edit: Enter mid-line takes the whole text" 3 "$(e2e_prompt 0 80)" "$(e2e_prompt 1 '')"

  e2e_type 49
  e2e_keys Left DC
  e2e_wait_lines "edit: Left then Del deletes under the cursor" 4 "$(e2e_prompt 1 4)"
  e2e_wait_cursor "edit: cursor after Del" 4,46
  e2e_wait_cursor_shape "edit: a new answer starts in overwrite mode" underline
  e2e_keys Enter

  e2e_type XYZ
  e2e_wait_lines "edit: typed text before Esc" 5 "$(e2e_prompt 2 XYZ)"
  e2e_keys Escape
  e2e_wait_lines "edit: Esc erases the line" 5 "$(e2e_prompt 2 '')"
  e2e_wait_cursor "edit: cursor at the start after Esc" 5,45
  e2e_answer N

  e2e_type 56
  e2e_keys C-Left
  e2e_wait_cursor "edit: Ctrl-Left goes to the start of the word" 6,45
  e2e_keys DC
  e2e_wait_lines "edit: Del at the start" 6 "$(e2e_prompt 3 6)"
  e2e_keys Enter

  e2e_type 5
  e2e_keys F1 Up
  e2e_wait_bells "edit: Up rings the bell" 1
  e2e_type 0
  e2e_wait_lines "edit: F1 and Up leave the text" 7 "$(e2e_prompt 4 50)"
  e2e_keys PPage
  e2e_wait_bells "edit: F1 gave no bell, PgUp rings it" 2
  e2e_keys Enter

  e2e_type "5 9"
  e2e_keys Home C-Right
  e2e_wait_cursor "edit: Ctrl-Right stops at the next word" 8,47
  e2e_keys DC BSpace
  e2e_wait_lines "edit: Del and Backspace" 8 "$(e2e_prompt 5 5)"
  e2e_wait_cursor "edit: cursor after Backspace" 8,46
  e2e_keys Enter

  e2e_type 4
  e2e_keys Home
  e2e_wait_cursor "edit: Home on the last answer" 9,45
  e2e_keys End
  e2e_wait_cursor "edit: End goes past the last character" 9,46
  e2e_type 0
  e2e_wait_lines "edit: typed after End" 9 "$(e2e_prompt 6 40)"
  e2e_keys Enter
  e2e_wait_state "edit: results of the edited answers" "$SCREENS/cycle_n.txt"
  e2e_keys x
  e2e_wait_exit "edit: x ends the program"
  e2e_check_end edit 0
  e2e_end_session
}

scenario_key_line() {
  e2e_session keyline 80 25
  e2e_wait_state "keyline: first question" "$SCREENS/first_question.txt"
  e2e_keys C-t
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "keyline: Ctrl-T changes nothing before the next clear" "$SCREENS/cycle_n.txt"
  e2e_keys C-c
  e2e_wait_state "keyline: Ctrl-C at the key menu is a key like any other" \
    "$SCREENS/first_question_keyline.txt"
  e2e_type 8
  e2e_keys C-t
  e2e_type 0
  e2e_keys Enter
  e2e_answer 4 N 6 50 5 40
  e2e_wait_lines "keyline: Ctrl-T inside an answer types nothing" 3 "$(e2e_prompt 0 80)"
  e2e_wait_lines "keyline: the key line stays during the cycle" 25 "$KEY_LINE"
  e2e_keys Escape
  e2e_wait_state "keyline: turned off at the next clear" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "keyline: results again" "$SCREENS/cycle_n.txt"
  e2e_keys x
  e2e_wait_exit "keyline: x ends the program"
  e2e_check_end keyline 0
  e2e_end_session
}

scenario_fault() {
  e2e_session fault 80 25
  e2e_wait_state "fault: first question" "$SCREENS/first_question.txt"
  e2e_answer 100 10 N 5 0 10 50
  e2e_wait_state "fault: a tower height of 0 divides by zero" "$SCREENS/fault.txt"
  e2e_wait_exit "fault: a key after the pause ends the program" a
  e2e_check_end fault 1
  normal_screen fault "Division by zero in module TALMOREN at address 1A2F:0262"
  e2e_end_session
}

scenario_break() {
  e2e_session break 80 25
  e2e_wait_state "break: first question" "$SCREENS/first_question.txt"
  e2e_type 12
  e2e_wait_lines "break: typed 12" 3 "$(e2e_prompt 0 12)"
  e2e_keys C-c
  e2e_wait_state "break: Ctrl-C shows the break and waits for a key" "$SCREENS/break.txt"
  e2e_wait_exit "break: a key after the pause ends the program" a
  e2e_check_end break 130
  normal_screen break "*Break*"
  e2e_end_session
}

# The console's own output fills column 80 before it goes on below: after a
# 33-character answer the break text starts at column 78.
scenario_break_wrap() {
  e2e_session breakwrap 80 25
  e2e_wait_state "breakwrap: first question" "$SCREENS/first_question.txt"
  local answer=123456789012345678901234567890123
  e2e_type "$answer"
  e2e_wait_lines "breakwrap: typed 33 characters" 3 "$(e2e_prompt 0 "$answer")"
  e2e_keys C-c
  e2e_wait_lines "breakwrap: *Br ends the line, eak* starts the next" 3 \
    "$(e2e_prompt 0 "$answer")*Br" "eak*" "Hit any key to return to system" ""
  e2e_wait_exit "breakwrap: a key after the pause ends the program" a
  e2e_check_end breakwrap 130
  e2e_end_session
}

scenario_after_report() {
  e2e_start_printer report
  e2e_session report 80 25 "LPT1=$E2E_PRINTER_DEVICE"
  e2e_wait_state "report: first question" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "report: key menu" "$SCREENS/cycle_n.txt"
  e2e_keys p
  e2e_wait_state "report: lower-case p prints and shows the after-report menu" \
    "$SCREENS/after_report.txt"
  e2e_wait_printer_bytes "$E2E_PRINTER_OUT" "$(stat -c %s "$E2E_FIXTURES/page/page_n.prn")"
  e2e_expect_file "report: the printed page" "$E2E_FIXTURES/page/page_n.prn" "$E2E_PRINTER_OUT"
  e2e_keys X
  e2e_wait_exit "report: X at the after-report menu ends the program"
  e2e_check_end report 0
  normal_screen report ""
  e2e_end_session
}

# Control characters typed into an answer show their code page 437 glyphs,
# and so do typed characters of the upper half.
scenario_glyphs() {
  e2e_session glyphs 80 25
  e2e_wait_state "glyphs: first question" "$SCREENS/first_question.txt"
  e2e_answer 80 4
  e2e_keys C-a C-d C-o C-p C-q C-s C-v C-w C-x C-y C-z
  e2e_type "é£½"
  local shown="☺♦☼►◄‼▬↨↑↓→é£½"
  e2e_wait_lines "glyphs: control characters as glyphs" 5 "$(e2e_prompt 2 "$shown")"
  e2e_wait_cursor "glyphs: cursor after 14 characters" 5,59
  e2e_keys Enter
  e2e_answer 6 50 5 40
  e2e_wait_lines "glyphs: the answer counts as not tubular" 5 "$(e2e_prompt 2 "$shown")" \
    "$(e2e_prompt 3 6)" "$(e2e_prompt 4 50)" "$(e2e_prompt 5 5)" "$(e2e_prompt 6 40)" "" "" \
    "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS."
  e2e_keys x
  e2e_wait_exit "glyphs: x ends the program"
  e2e_check_end glyphs 0
  e2e_end_session
}

# Answers at the right edge and past it: a line filled to column 80, a long
# answer ended with the cursor moved back onto its first line, and the
# 255-character limit.
scenario_long_answers() {
  e2e_session long 80 25
  e2e_wait_state "long: first question" "$SCREENS/first_question.txt"
  e2e_answer 80 4
  local fill zeros blanks
  fill=$(printf 'N%.0s' {1..36})
  zeros=$(printf '0%.0s' {1..39})
  blanks=$(printf ' %.0s' {1..253})
  e2e_type "$fill"
  e2e_wait_lines "long: an answer up to column 80" 5 "$(e2e_prompt 2 "$fill")" ""
  e2e_wait_cursor "long: the cursor mark waits at column 1 below" 6,1
  e2e_keys Enter
  e2e_wait_lines "long: Enter there leaves the line below blank" 5 "$(e2e_prompt 2 "$fill")" "" \
    "$(e2e_prompt 3 '')"

  e2e_type "${zeros}6"
  e2e_wait_lines "long: 40 characters run onto the next line" 7 "$(e2e_prompt 3 "${zeros:0:36}")" \
    "0006"
  e2e_keys Left Left Left Left Left
  e2e_wait_cursor "long: Left goes back to column 80 of the line above" 7,80
  e2e_keys Enter
  e2e_wait_lines "long: the line end starts from the line of the cursor" 7 \
    "$(e2e_prompt 3 "${zeros:0:36}")" "$(e2e_prompt 4 '')"

  e2e_type "50$blanks"
  e2e_wait_cursor "long: 255 characters are taken" 11,60
  e2e_type 9
  e2e_wait_bells "long: the 256th character rings the bell" 1
  e2e_keys Enter
  e2e_wait_lines "long: the full answer is read" 8 "$(e2e_prompt 4 50)" "" "" "" "$(e2e_prompt 5 '')"
  e2e_answer 5 40
  e2e_wait_lines "long: results of the long answers" 12 "$(e2e_prompt 5 5)" "$(e2e_prompt 6 40)" "" "" \
    "${E2E_RESULTS_N[@]}" "" \
    "HIT 'P' TO PRINT ---'X' TO EXIT or ANY KEY TO REDO" "" ""
  e2e_keys x
  e2e_wait_exit "long: x ends the program"
  e2e_check_end long 0
  e2e_end_session
}

scenario_resize() {
  e2e_session resize 80 25
  e2e_wait_state "resize: first question" "$SCREENS/first_question.txt"
  e2e_answer 80 4
  e2e_type N
  local before=$SDIR/before.txt fitted=$SDIR/fitted.txt
  state_file "$before" 5,46 \
    "TALMOREN GUYED TOWER CALCULATOR - WRITTEN BY THE AUTHORS OF TALMOREN" "" \
    "$(e2e_prompt 0 80)" "$(e2e_prompt 1 4)" "$(e2e_prompt 2 N)"
  e2e_wait_state "resize: answer being typed" "$before"
  e2e_tmux resize-window -t "$S" -x 100 -y 30
  fit_state "$before" 100 30 "$fitted"
  e2e_wait_state "resize: larger terminal shows the same screen" "$fitted"
  e2e_tmux resize-window -t "$S" -x 60 -y 20
  fit_state "$before" 60 20 "$fitted"
  e2e_wait_state "resize: smaller terminal shows its top left part" "$fitted"
  e2e_tmux resize-window -t "$S" -x 80 -y 25
  e2e_wait_state "resize: back to 80x25" "$before"
  e2e_keys Enter
  e2e_answer 6 50 5 40
  e2e_wait_state "resize: the cycle ends as usual" "$SCREENS/cycle_n.txt"
  e2e_keys x
  e2e_wait_exit "resize: x ends the program"
  e2e_check_end resize 0
  e2e_end_session
}

# A signal from outside at a question: the terminal is handed back and the
# program ends with that signal.
scenario_signal() {
  local signal=$1 status=$2
  e2e_session "signal_$signal" 80 25
  e2e_wait_state "$signal: first question" "$SCREENS/first_question.txt"
  e2e_signal_program "$signal" "$signal" || return
  e2e_wait_exit "$signal: the program ends"
  e2e_check_end "signal_$signal" "$status"
  e2e_end_session
}

# Signals that were ignored when the program started stay ignored (as under
# nohup): SIGHUP and SIGINT change nothing, the cycle goes on to its end.
scenario_ignored_signals() {
  printf '#!/bin/sh\ntrap "" HUP INT\nexec %q\n' "$E2E_PROGRAM" >"$E2E_TMP/ignoring.sh"
  chmod +x "$E2E_TMP/ignoring.sh"
  local program=$E2E_PROGRAM
  E2E_PROGRAM=$E2E_TMP/ignoring.sh
  e2e_session ignored 80 25
  E2E_PROGRAM=$program
  e2e_wait_state "ignored: first question" "$SCREENS/first_question.txt"
  e2e_signal_program "ignored: the program's process" HUP INT || return
  local pid=$E2E_PROGRAM_PID
  e2e_answer 80
  e2e_wait_lines "ignored: the next question after SIGHUP and SIGINT" 3 "$(e2e_prompt 0 80)" \
    "$(e2e_prompt 1 '')"
  if kill -0 "$pid" 2>/dev/null; then
    e2e_pass "ignored: the program still runs"
  else
    e2e_fail "ignored: the program still runs" "process $pid has gone"
  fi
  e2e_answer 4 N 6 50 5 40
  e2e_wait_state "ignored: the cycle ends as usual" "$SCREENS/cycle_n.txt"
  e2e_keys x
  e2e_wait_exit "ignored: x ends the program"
  e2e_check_end ignored 0
  e2e_end_session
}

# Standard input from a file that ends in the middle of the answers, the
# screen still the terminal's: the fault report, no key wait, the terminal
# handed back. The run was drawn on the normal screen, so it stays in sight,
# the report once.
scenario_end_of_input() {
  printf '80\n4' >"$E2E_TMP/short_input"
  printf '#!/bin/sh\nexec %q < %q\n' "$E2E_PROGRAM" "$E2E_TMP/short_input" >"$E2E_TMP/from_file.sh"
  chmod +x "$E2E_TMP/from_file.sh"
  local program=$E2E_PROGRAM
  E2E_PROGRAM=$E2E_TMP/from_file.sh
  e2e_session end_of_input 80 25
  E2E_PROGRAM=$program
  e2e_wait_exit "end of input: the program ends without a key"
  e2e_check_end end_of_input 1
  e2e_wait_lines "end of input: the run stays on the normal screen" 1 \
    "TALMOREN GUYED TOWER CALCULATOR - WRITTEN BY THE AUTHORS OF TALMOREN" "" \
    "$(e2e_prompt 0 80)" "$(e2e_prompt 1 4)" \
    "Input past end of file in module TALMOREN at address 1A2F:0089" "" ""
  e2e_wait_cursor "end of input: the cursor below the report" 6,1
  e2e_end_session
}

# scenario_size NAME WIDTH HEIGHT ANSWER_SET FIXTURE: a whole cycle on a
# terminal of another size.
scenario_size() {
  local name=$1 width=$2 height=$3 fixture=$5
  local -n answers=$4
  e2e_session "$name" "$width" "$height"
  local fitted=$SDIR/fitted.txt
  fit_state "$SCREENS/first_question.txt" "$width" "$height" "$fitted"
  e2e_wait_state "$name: first question" "$fitted"
  e2e_answer "${answers[@]}"
  fit_state "$SCREENS/$fixture" "$width" "$height" "$fitted"
  e2e_wait_state "$name: results" "$fitted"
  e2e_keys x
  e2e_wait_exit "$name: x ends the program"
  e2e_check_end "$name" 0
  e2e_end_session
}

SCENARIOS=(
  "scenario_worked_cycles"
  "scenario_refusals"
  "scenario_restart"
  "scenario_edited_answers"
  "scenario_key_line"
  "scenario_fault"
  "scenario_break"
  "scenario_break_wrap"
  "scenario_after_report"
  "scenario_glyphs"
  "scenario_long_answers"
  "scenario_resize"
  "scenario_signal TERM 143"
  "scenario_signal HUP 129"
  "scenario_ignored_signals"
  "scenario_end_of_input"
  "scenario_size larger 100 30 ANSWERS_Y cycle_y.txt"
  "scenario_size smaller 60 20 ANSWERS_N cycle_n.txt"
)
e2e_run_scenarios "${SCENARIOS[@]}"
e2e_finish
