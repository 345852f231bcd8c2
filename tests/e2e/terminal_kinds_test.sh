#!/usr/bin/env bash
# The calculator where the terminal is used otherwise, in a private tmux
# server: standard output piped to tee while the keys come from the terminal
# (a line dialogue: the whole dialogue stays on the terminal, each answer
# once), Ctrl-C on a terminal in its own line mode (the break), the keypad's
# Enter of tmux (keypad transmit), and a terminal of 24 lines with the key
# line on.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_tmux
# shellcheck source=tests/e2e/terminal_lib.sh
source "$E2E_DIR/terminal_lib.sh"

MENU="HIT 'P' TO PRINT ---'X' TO EXIT or ANY KEY TO REDO"

# log_on_pane LOG: true when the pane's first lines are the lines of LOG
# (the stream tee copied, CR LF line ends, a bell for each refused key), and
# nothing follows them.
log_on_pane() {
  local lines
  lines=$(tr -d '\r\a' <"$1" | sed 's/ *$//')
  [ -n "$lines" ] || return 1
  # (Command substitution drops the pane's empty lines at the end.)
  [ "$(e2e_pane_text | sed 's/ *$//')" == "$lines" ]
}

# --- standard output through tee ---------------------------------------------------

scenario_tee() {
  with_wrapper tee "\"\$P\" | tee '$E2E_TMP/tee.log'; exit \"\${PIPESTATUS[0]}\""
  e2e_session tee 80 25
  e2e_wait_lines "tee: banner and first question" 1 "$BANNER" "" "$(e2e_prompt 0 '')"
  local i
  for i in "${!ANSWERS_N[@]}"; do
    e2e_type "${ANSWERS_N[$i]}"
    e2e_wait_lines "tee: answer $((i + 1)) echoed after its question" $((i + 3)) \
      "$(e2e_prompt "$i" "${ANSWERS_N[$i]}")" || break
    e2e_keys Enter
    [ "$i" -lt 6 ] || break
    e2e_wait_lines "tee: answer $((i + 1)) once, question $((i + 2)) below it" $((i + 3)) \
      "$(e2e_prompt "$i" "${ANSWERS_N[$i]}")" "$(e2e_prompt "$((i + 1))" '')" || break
  done
  e2e_wait_lines "tee: results and key menu" 10 "" "" "${E2E_RESULTS_N[@]}" "" "$MENU"
  # Editing keys in a line dialogue: relative moves only.
  e2e_keys Space
  e2e_wait_text "tee: the next cycle's question" "$(e2e_prompt 0 '')"
  e2e_type "123"
  e2e_keys Home IC
  e2e_type "9"
  e2e_keys End BSpace
  e2e_wait_for "tee: an edited answer echoed in place" e2e_pane_shows "$(e2e_prompt 0 912)"
  e2e_keys Enter
  e2e_wait_text "tee: the edited answer once" "$(e2e_prompt 1 '')"
  e2e_type "44"
  e2e_wait_text "tee: an answer typed" "$(e2e_prompt 1 44)"
  e2e_keys Escape
  e2e_wait_text "tee: Esc erases its echo" "$(e2e_prompt 1 '')"
  e2e_type "4"
  e2e_keys Enter
  e2e_wait_text "tee: the third question" "$(e2e_prompt 2 '')"
  e2e_keys C-c
  e2e_wait_exit "tee: Ctrl-C breaks"
  e2e_expect_eq "tee: exit status of a break" 130 "$E2E_STATUS"
  e2e_wait_for "tee: the terminal shows the whole dialogue as the log holds it" \
    log_on_pane "$E2E_TMP/tee.log" ||
    diff <(tr -d '\r' <"$E2E_TMP/tee.log") <(e2e_pane_text) | sed 's/^/    /'
  if grep -qF "$(e2e_prompt 0 8080)" <(e2e_pane_text); then
    e2e_fail "tee: no answer shown twice" "$(e2e_pane_text)"
  else
    e2e_pass "tee: no answer shown twice"
  fi
  e2e_expect_line_settings "tee"
  plain_program
  e2e_end_session
}

# --- Ctrl-C on a terminal in its own line mode -------------------------------------------

# scenario_line_mode_break dumb|unset|empty
scenario_line_mode_break() {
  local kind=$1
  with_wrapper "break_$kind" "exec $(dumb_term_env "$kind") \"\$P\""
  e2e_session "break_$kind" 80 25
  e2e_wait_lines "line mode break ($kind): first question" 1 "$BANNER" "" "$(e2e_prompt 0 '')"
  e2e_type "12"
  e2e_wait_lines "line mode break ($kind): 12 typed" 3 "$(e2e_prompt 0 12)"
  e2e_keys C-c
  e2e_wait_lines "line mode break ($kind): *Break* after the answer" 3 \
    "$(e2e_prompt 0 '12^C*Break*')"
  e2e_wait_exit "line mode break ($kind): the break ends the program"
  e2e_expect_eq "line mode break ($kind): exit status of a break" 130 "$E2E_STATUS"
  e2e_expect_line_settings "line mode break ($kind)"
  plain_program
  e2e_end_session
}

# --- tmux's keypad Enter -------------------------------------------------------------

scenario_keypad_enter() {
  e2e_session keypad_enter 80 25
  e2e_wait_state "keypad Enter: first question" "$SCREENS/first_question.txt"
  e2e_type "12"
  e2e_keys KPEnter
  e2e_wait_lines "keypad Enter: the answer is accepted" 3 "$(e2e_prompt 0 12)" \
    "$(e2e_prompt 1 '')"
  e2e_keys C-c
  e2e_wait_exit "keypad Enter: Ctrl-C breaks" Enter
  e2e_check_end "keypad Enter" 130
  e2e_end_session
}

# --- 24 lines with the key line ---------------------------------------------------

scenario_key_line_24() {
  e2e_session key_line_24 80 24
  e2e_wait_lines "24 lines: first question on line 3" 1 "$BANNER" "" "$(e2e_prompt 0 '')"
  e2e_keys C-t
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_lines "24 lines: key menu" 19 "$MENU"
  e2e_keys Space
  { sed -n 2,25p "$SCREENS/first_question_keyline.txt"; echo "-- cursor 2,45"; } \
    >"$SDIR/expected.state"
  e2e_wait_state "24 lines: lines 2 to 25, the key line on the last" "$SDIR/expected.state"
  e2e_keys C-c
  e2e_wait_exit "24 lines: Ctrl-C breaks" Enter
  e2e_check_end "24 lines" 130
  e2e_end_session
}

SCENARIOS=(
  "scenario_tee"
  "scenario_line_mode_break dumb"
  "scenario_line_mode_break unset"
  "scenario_line_mode_break empty"
  "scenario_keypad_enter"
  "scenario_key_line_24"
)
e2e_run_scenarios "${SCENARIOS[@]}"
e2e_finish
