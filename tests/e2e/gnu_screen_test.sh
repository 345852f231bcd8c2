#!/usr/bin/env bash
# The calculator inside GNU screen: screen runs in an 80x25 tmux pane (so its
# window is 80x25), keys are typed into the pane and reach the program as the
# sequences screen sends for its own TERM, and every screen is read back
# from screen's window with hardcopy and compared line for line. Screen has
# no alternate screen by default, so the ends are checked there too: the
# report once more and the shell's prompt each start on a line of their own.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_require screen
e2e_start_tmux

SCREENS=$E2E_FIXTURES/screen
ANSWERS_N=(80 4 N 6 50 5 40)
FAULT_LINE="Division by zero in module TALMOREN at address 1A2F:0262"
HIT_ANY_KEY="Hit any key to return to system"
AFTER_PROMPT="after>"

# Screen's sockets in the work folder; its settings only from the file
# below, not from the machine's system-wide file (SYSSCREENRC), and no login
# records of its windows written to the machine's utmp (deflogin off). The
# window's wrapper passes the first two on (the tmux server's environment
# predates them).
export SCREENDIR=$E2E_TMP/screen-sockets
SYSSCREENRC=/dev/null
mkdir -p "$SCREENDIR"
chmod 700 "$SCREENDIR"
SCREENRC=$E2E_TMP/screenrc
cat >"$SCREENRC" <<'EOF'
startup_message off
deflogin off
defutf8 on
altscreen off
vbell off
hardstatus off
EOF
REAL_PROGRAM=$E2E_PROGRAM

# screen_session NAME: the program in a GNU screen window inside the tmux
# session NAME. Inside the window a wrapper records the window's TERM and the
# program's exit status (window.status; the session's own status is screen's),
# prints "after>" as a shell prints its prompt, and keeps the window open so
# that the last screen can be read.
screen_session() {
  local name=$1
  local inner=$E2E_TMP/$name.inner.sh outer=$E2E_TMP/$name.outer.sh
  local dir=$E2E_TMP/$name
  cat >"$inner" <<EOF
#!/bin/bash
echo "\$TERM" > '$dir/term'
'$REAL_PROGRAM'
echo \$? > '$dir/window.status.part'
mv '$dir/window.status.part' '$dir/window.status'
printf '$AFTER_PROMPT'
exec $E2E_KEEP_OPEN
EOF
  printf '#!/bin/sh\nSCREENDIR=%q SYSSCREENRC=%q exec screen -U -c %q -S %q %q\n' "$SCREENDIR" \
    "$SYSSCREENRC" "$SCREENRC" \
    "scr-$name" "$inner" >"$outer"
  chmod +x "$inner" "$outer"
  E2E_PROGRAM=$outer
  e2e_session "$name" 80 25
  E2E_PROGRAM=$REAL_PROGRAM
}

# wait_window_exit NAME [KEY]: waits until the program in the window has
# ended; sets E2E_STATUS.
wait_window_exit() {
  e2e_wait_status "$1" "$SDIR/window.status" "${2:-}"
}

end_screen_session() {
  screen -S "scr-$S" -X quit >/dev/null 2>&1
  e2e_end_session
}

# hardcopy FILE: screen's window as text, trailing blanks trimmed.
hardcopy() {
  local copy=$SDIR/hardcopy.raw
  rm -f "$copy"
  screen -S "scr-$S" -X hardcopy "$copy" >/dev/null 2>&1 || return 1
  e2e_poll 5 test -s "$copy" || return 1
  sed 's/ *$//' "$copy" >"$1"
}

# window_text: screen's window as text, trailing blanks trimmed; the copy
# stays in $SDIR/window.
window_text() {
  hardcopy "$SDIR/window" && cat "$SDIR/window"
}

# wait_window NAME FIRST_LINE TEXT...: waits until the window's lines from
# FIRST_LINE on are the given texts.
wait_window() {
  e2e_wait_lines_of window_text "$@"
}

# wait_window_fixture NAME FIXTURE: the whole window against a screen
# fixture (its cursor line left out).
wait_window_fixture() {
  local lines=()
  mapfile -t lines < <(head -n 25 "$1")
  wait_window "$2" 1 "${lines[@]}"
}

blank_lines() {
  local n
  for ((n = 0; n < $1; n++)); do echo; done
}

# --- scenarios ------------------------------------------------------------------

scenario_worked_cycle() {
  screen_session cycle
  wait_window_fixture "$SCREENS/first_question.txt" "screen: banner and first question"
  e2e_expect_eq "screen: the window's TERM" screen "$(cat "$SDIR/term")"
  e2e_answer "${ANSWERS_N[@]}"
  wait_window_fixture "$SCREENS/cycle_n.txt" "screen: results and key menu"
  e2e_keys F1
  wait_window_fixture "$SCREENS/first_question.txt" "screen: F1 starts a new cycle"
  e2e_answer 80 4 Y 6 50 5 40
  wait_window_fixture "$SCREENS/cycle_y.txt" "screen: tubular results"
  e2e_keys x
  wait_window_exit "screen: x ends the program"
  e2e_expect_eq "screen: exit status" 0 "$E2E_STATUS"
  local blank=()
  mapfile -t blank < <(blank_lines 24)
  wait_window "screen: the cleared screen holds the prompt at its top" 1 "$AFTER_PROMPT" \
    "${blank[@]}"
  screen -S "scr-$S" -X quit >/dev/null 2>&1
  e2e_wait_exit "screen: the window closed"
  e2e_expect_line_settings screen
  e2e_end_session
}

# The editing keys as screen sends them for its TERM (Home, Ins, Left, Del,
# Backspace, End, Esc, F1, PgUp), each answer checked on the window.
scenario_editing_keys() {
  screen_session edit
  wait_window_fixture "$SCREENS/first_question.txt" "screen edit: first question"
  e2e_type 0
  e2e_keys Home IC
  e2e_type 8
  wait_window "screen edit: Home, Ins and a character insert" 3 "$(e2e_prompt 0 80)"
  e2e_keys Enter
  e2e_type 49
  e2e_keys Left DC
  wait_window "screen edit: Left then Del deletes under the cursor" 4 "$(e2e_prompt 1 4)"
  e2e_keys Enter
  e2e_type XYZ
  wait_window "screen edit: typed text before Esc" 5 "$(e2e_prompt 2 XYZ)"
  e2e_keys Escape
  wait_window "screen edit: Esc erases the line" 5 "$(e2e_prompt 2 '')"
  e2e_type N
  e2e_keys Enter
  e2e_type 56
  e2e_keys BSpace
  wait_window "screen edit: Backspace deletes left" 6 "$(e2e_prompt 3 5)"
  e2e_keys Home DC
  e2e_type 6
  e2e_keys Enter
  e2e_type 5
  e2e_keys F1 PPage
  e2e_type 0
  wait_window "screen edit: F1 and PgUp leave the text" 7 "$(e2e_prompt 4 50)"
  e2e_keys Enter
  e2e_type 59
  e2e_keys Home Right DC End
  e2e_keys Enter
  e2e_type 4
  e2e_keys Home End
  e2e_type 0
  e2e_keys Enter
  wait_window_fixture "$SCREENS/cycle_n.txt" "screen edit: results of the edited answers"
  e2e_keys x
  wait_window_exit "screen edit: x ends the program"
  e2e_expect_eq "screen edit: exit status" 0 "$E2E_STATUS"
  end_screen_session
}

# Glyphs typed as text through screen: characters whose code page 437 codes
# are control codes are typed and shown, not acted on; Ctrl-U still erases.
# Screen's hardcopy keeps 8 bits of each cell, so the lines with glyphs are
# read from the pane that shows screen's display.
scenario_glyph_keys() {
  screen_session glyphs
  wait_window_fixture "$SCREENS/first_question.txt" "screen glyphs: first question"
  e2e_answer 80 4
  e2e_type "§♪←◘"
  e2e_wait_lines "screen glyphs: typed as characters" 5 "$(e2e_prompt 2 "§♪←◘")"
  e2e_keys C-u
  wait_window "screen glyphs: Ctrl-U erases" 5 "$(e2e_prompt 2 '')"
  e2e_type "♥"
  e2e_keys Enter
  e2e_answer 6 50 5 40
  e2e_wait_lines "screen glyphs: the answer was a text" 5 "$(e2e_prompt 2 "♥")" "$(e2e_prompt 3 6)" \
    "$(e2e_prompt 4 50)" "$(e2e_prompt 5 5)" "$(e2e_prompt 6 40)" "" "" \
    "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS."
  e2e_keys x
  wait_window_exit "screen glyphs: x ends the program"
  end_screen_session
}

# A fault in screen's window, where there is no alternate screen: the report,
# the key wait, then the report once more and the prompt, each on its own
# line.
scenario_fault() {
  screen_session fault
  wait_window_fixture "$SCREENS/first_question.txt" "screen fault: first question"
  e2e_answer 100 10 N 5 0 10 50
  wait_window_fixture "$SCREENS/fault.txt" "screen fault: the report and the key wait"
  wait_window_exit "screen fault: a key after the pause ends the program" a
  e2e_expect_eq "screen fault: exit status" 1 "$E2E_STATUS"
  wait_window "screen fault: the report again on a line of its own" 11 \
    "$FAULT_LINE" "" "$HIT_ANY_KEY" "$FAULT_LINE"
  # The keys pressed to end the key wait may reach the window after the end
  # too, where the terminal's echo shows them after the prompt.
  local shown
  shown=$(sed -n 15p "$SDIR/window")
  if [[ $shown =~ ^${AFTER_PROMPT}a*$ ]]; then
    e2e_pass "screen fault: the prompt on the next line"
  else
    e2e_fail "screen fault: the prompt on the next line" "line 15: $shown"
  fi
  end_screen_session
}

SCENARIOS=(
  "scenario_worked_cycle"
  "scenario_editing_keys"
  "scenario_glyph_keys"
  "scenario_fault"
)
e2e_run_scenarios "${SCENARIOS[@]}"
e2e_finish
