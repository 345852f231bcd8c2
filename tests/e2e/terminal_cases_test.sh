#!/usr/bin/env bash
# The calculator on terminals of other kinds and in the odd situations of a
# real terminal, in a private tmux server: glyphs typed as text, a terminal
# without an alternate screen, answers piped in while the screen is the
# terminal's, a terminal that goes away while hang-ups are ignored, a stop
# that the kernel discards, a stop no handler sees and a storm of stops and
# continues, the printer on the program's own terminal, a file-size limit, a
# signal while output is suspended, and a terminal that cannot address its
# cursor.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_tmux
# shellcheck source=tests/e2e/terminal_lib.sh
source "$E2E_DIR/terminal_lib.sh"

FAULT_LINE="Division by zero in module TALMOREN at address 1A2F:0262"
HIT_ANY_KEY="Hit any key to return to system"
# What the wrapper of with_wrapper prints once the program has ended, as a
# shell prints its prompt.
AFTER_PROMPT="after>"

# process_gone PID: true when the process has ended (gone or a zombie).
process_gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" == Z ]
}

# wait_gone NAME PID: waits until the process has ended.
wait_gone() {
  if e2e_poll "$E2E_TIMEOUT" process_gone "$2"; then
    e2e_pass "$1"
    return 0
  fi
  e2e_fail "$1" "process $2 still runs after ${E2E_TIMEOUT}s"
  kill -KILL "$2" 2>/dev/null
  return 1
}

# count_in_raw TEXT: how many times the program sent TEXT.
count_in_raw() {
  grep -aoF -- "$1" "$SDIR/raw" | wc -l
}

# raw_count_at_least TEXT COUNT: true when TEXT was sent COUNT times or more.
raw_count_at_least() {
  [ "$(count_in_raw "$1")" -ge "$2" ]
}

# wait_raw_count NAME TEXT COUNT: waits until TEXT was sent COUNT times.
wait_raw_count() {
  if e2e_poll "$E2E_TIMEOUT" raw_count_at_least "$2" "$3"; then
    e2e_pass "$1"
    return 0
  fi
  e2e_fail "$1" "sent $(count_in_raw "$2") times, expected $3"
  return 1
}

# wait_after_prompt NAME LINE: waits until pane line LINE shows the wrapper's
# prompt with the cursor on that line. The keys pressed to end the key wait
# may reach the terminal after the end too, where its echo shows them after
# the prompt.
wait_after_prompt() {
  local name=$1 line=$2 shown cursor
  if e2e_poll "$E2E_TIMEOUT" after_prompt_on "$line"; then
    e2e_pass "$name"
    return 0
  fi
  e2e_fail "$name" "line $line: '$shown', cursor on line $cursor"
  return 1
}

# after_prompt_on LINE: true when pane line LINE shows the wrapper's prompt
# with the cursor on it; sets the caller's shown and cursor.
after_prompt_on() {
  shown=$(e2e_tmux capture-pane -p -t "$S" | sed -n "${1}p")
  cursor=$(e2e_tmux display -p -t "$S" '#{e|+:#{cursor_y},1}')
  [[ $shown =~ ^${AFTER_PROMPT}a*$ ]] && [ "$cursor" == "$1" ]
}

pane_tty_settings() {
  stty -g <"$(e2e_tmux display -p -t "$S" '#{pane_tty}')"
}

# --- glyphs typed as text ------------------------------------------------------

# Characters typed as text whose code page 437 codes are control codes are
# typed, shown as their glyphs; the same codes typed as control keys act.
scenario_typed_glyphs() {
  plain_program
  e2e_session glyph_keys 80 25
  e2e_wait_state "glyph keys: first question" "$SCREENS/first_question.txt"
  e2e_answer 80 4
  # § 21 (Ctrl-U), ♪ 13 (Enter), ← 27 (Esc), ◘ 8 (Backspace), ♥ 3 (Ctrl-C),
  # ⌂ 127, ∟ 28 and ↔ 29 (the cursor keys), ♂ 11 (to the start).
  local glyphs="§♪←◘♥⌂∟↔♂"
  e2e_type "$glyphs"
  e2e_wait_lines "glyph keys: typed, not acted on" 5 "$(e2e_prompt 2 "$glyphs")"
  e2e_wait_cursor "glyph keys: cursor after 9 characters" 5,54
  e2e_keys Enter
  e2e_answer 6 50 5 40
  e2e_wait_lines "glyph keys: the answer is a text, not tubular" 5 "$(e2e_prompt 2 "$glyphs")" \
    "$(e2e_prompt 3 6)" "$(e2e_prompt 4 50)" "$(e2e_prompt 5 5)" "$(e2e_prompt 6 40)" "" "" \
    "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS."
  e2e_type "♥"
  e2e_wait_state "glyph keys: at the key menu a glyph is any other key" \
    "$SCREENS/first_question.txt"
  e2e_type "7§"
  e2e_keys C-u
  e2e_wait_lines "glyph keys: Ctrl-U as a control key still erases" 3 "$(e2e_prompt 0 '')"
  e2e_type "12"
  e2e_keys C-c
  e2e_wait_state "glyph keys: Ctrl-C as a control key still breaks" "$SCREENS/break.txt"
  e2e_wait_exit "glyph keys: a key after the pause ends the program" a
  e2e_check_end glyph_keys 130
  e2e_end_session
}

# --- a terminal without an alternate screen --------------------------------------

scenario_no_alternate_fault() {
  with_wrapper noalt_fault "\"\$P\"; s=\$?; printf '$AFTER_PROMPT'; exit \$s"
  e2e_tmux set -gw alternate-screen off
  e2e_session noalt_fault 80 25
  e2e_wait_state "no alternate screen, fault: first question" "$SCREENS/first_question.txt"
  e2e_answer 100 10 N 5 0 10 50
  e2e_wait_state "no alternate screen, fault: the report" "$SCREENS/fault.txt"
  e2e_wait_exit "no alternate screen, fault: a key ends the program" a
  e2e_check_end noalt_fault 1
  e2e_wait_lines "no alternate screen, fault: the report again on a line of its own" 11 \
    "$FAULT_LINE" "" "$HIT_ANY_KEY" "$FAULT_LINE"
  wait_after_prompt "no alternate screen, fault: the prompt on the next line" 15
  e2e_end_session
  e2e_tmux set -gwu alternate-screen
}

scenario_no_alternate_exit() {
  with_wrapper noalt_exit "\"\$P\"; s=\$?; printf '$AFTER_PROMPT'; exit \$s"
  e2e_tmux set -gw alternate-screen off
  e2e_session noalt_exit 80 25
  e2e_wait_state "no alternate screen, X: first question" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "no alternate screen, X: results" "$SCREENS/cycle_n.txt"
  e2e_keys x
  e2e_wait_exit "no alternate screen, X: the program ends"
  e2e_check_end noalt_exit 0
  local blank=()
  for ((n = 0; n < 24; n++)); do blank+=(""); done
  e2e_wait_lines "no alternate screen, X: a cleared screen with the prompt at the top" 1 \
    "$AFTER_PROMPT" "${blank[@]}"
  e2e_wait_cursor "no alternate screen, X: the prompt at line 1" 1,7
  e2e_end_session
  e2e_tmux set -gwu alternate-screen
}

# A signal while an answer is typed: what the shell writes after the end
# starts on the line below the answer, not beside it.
scenario_no_alternate_signal() {
  with_wrapper noalt_signal "\"\$P\"; s=\$?; printf '$AFTER_PROMPT'; exit \$s"
  e2e_tmux set -gw alternate-screen off
  e2e_session noalt_signal 80 25
  e2e_wait_state "no alternate screen, signal: first question" "$SCREENS/first_question.txt"
  local pid
  pid=$(e2e_first_child "$(e2e_program_pid)")
  e2e_type 12
  e2e_wait_lines "no alternate screen, signal: typing" 3 "$(e2e_prompt 0 12)"
  kill -s TERM "$pid"
  e2e_wait_exit "no alternate screen, signal: SIGTERM ends the program"
  e2e_check_end noalt_signal 143
  # The shell reports the signal, then its prompt follows.
  e2e_wait_lines "no alternate screen, signal: the shell's lines below the answer" 3 \
    "$(e2e_prompt 0 12)" "Terminated" "$AFTER_PROMPT" ""
  e2e_wait_cursor "no alternate screen, signal: the cursor after the prompt" 5,7
  e2e_end_session
  e2e_tmux set -gwu alternate-screen
}

# --- answers piped in, the screen on the terminal ------------------------------------

scenario_piped_answers() {
  printf '80\n4\nN\n6\n50\n5\n40\n' >"$E2E_TMP/answers.txt"
  with_wrapper piped "exec \"\$P\" < '$E2E_TMP/answers.txt'"
  e2e_session piped 80 25
  e2e_wait_exit "piped answers: the program ends at the end of the answers"
  e2e_check_end piped 0
  local results=$SDIR/results.txt
  sed '$ s/^-- cursor .*/-- cursor any/' "$SCREENS/cycle_n.txt" >"$results"
  e2e_wait_state "piped answers: the results stay on the screen" "$results"
  e2e_expect_eq "piped answers: no alternate screen was used" 0 "$(count_in_raw $'\e[?1049h')"
  e2e_end_session

  printf '80\n4\nN\n6\n50\n5\n40\nX' >"$E2E_TMP/answers_x.txt"
  with_wrapper piped_x "exec \"\$P\" < '$E2E_TMP/answers_x.txt'"
  e2e_session piped_x 80 25
  e2e_wait_exit "piped answers with X: the program ends"
  e2e_check_end piped_x 0
  local blank=()
  for ((n = 0; n < 25; n++)); do blank+=(""); done
  e2e_wait_lines "piped answers with X: X clears the screen" 1 "${blank[@]}"
  e2e_wait_cursor "piped answers with X: cursor at the top left" 1,1
  e2e_end_session
}

# --- the terminal goes away while hang-ups are ignored ------------------------------

scenario_lost_terminal() {
  # In a sanitizer build the leak check at the exit stops the process to
  # read its memory; with the controlling terminal gone that stop can hang
  # (seen about once in 15 runs under load, never in a plain build). The
  # leak check is left to the other scenarios.
  with_wrapper lost "trap '' HUP
export ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0\"; exec \"\$P\""
  e2e_session lost 80 25
  e2e_wait_state "lost terminal: first question" "$SCREENS/first_question.txt"
  local pid
  pid=$(e2e_program_pid)
  e2e_type 12
  e2e_wait_lines "lost terminal: typing" 3 "$(e2e_prompt 0 12)"
  # Closing the pane hangs up its terminal; the hang-up signal is ignored.
  e2e_end_session
  wait_gone "lost terminal: the program ends when its terminal is gone" "$pid"
}

# --- a stop that the kernel discards ------------------------------------------------

# The program runs in the process group of a shell without job control, whose
# parent is in another session: an orphaned process group, for which the
# kernel discards a stop from the keyboard signals.
scenario_discarded_stop() {
  with_wrapper stop "exec \"\$P\""
  e2e_session stop 80 25
  e2e_wait_state "discarded stop: first question" "$SCREENS/first_question.txt"
  local pid leaves
  pid=$(e2e_program_pid)
  leaves=$(count_in_raw $'\e[?1049l')
  kill -TSTP "$pid"
  wait_raw_count "discarded stop: the terminal was handed back for the stop" $'\e[?1049l' \
    $((leaves + 1))
  e2e_type 12
  e2e_wait_lines "discarded stop: keys are read raw again" 3 "$(e2e_prompt 0 12)"
  e2e_keys C-c
  e2e_wait_state "discarded stop: Ctrl-C is the break key, not a signal" "$SCREENS/break.txt"
  e2e_wait_exit "discarded stop: a key after the pause ends the program" a
  e2e_check_end stop 130
  e2e_end_session
}

# --- stops and continues ------------------------------------------------------------

# shell_job NAME LABEL: an interactive shell with job control in its own
# session runs a job, a script that runs the program and records its status
# and the line settings, up to the program's first question. Signals sent to
# the whole job act as Ctrl-Z's would.
shell_job() {
  S=$1
  SDIR=$E2E_TMP/$S
  mkdir -p "$SDIR"
  cat >"$SDIR/job.sh" <<EOF
stty -g > '$SDIR/stty.before'
env -u LPT1 -u NO87 '$E2E_PROGRAM'
echo \$? > '$SDIR/status.part'
stty -g > '$SDIR/stty.after'
mv '$SDIR/status.part' '$SDIR/status'
EOF
  : >"$SDIR/raw"
  e2e_tmux new-session -d -s "$S" -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
  e2e_tmux pipe-pane -o -t "$S" "cat >> '$SDIR/raw'"
  e2e_wait_lines "$2: the shell's prompt" 1 '$'
  e2e_type "bash '$SDIR/job.sh'"
  e2e_keys Enter
  e2e_wait_state "$2: first question" "$SCREENS/first_question.txt"
}

# A stop that no handler sees (SIGSTOP) in an interactive shell with job
# control, then fg: the shell has put the line back into its own mode and
# written its job lines; the continue takes the terminal again and repaints.
scenario_uncaught_stop() {
  shell_job uncaught_stop "uncaught stop"
  local job
  job=$(e2e_program_pid)
  kill -STOP -- "-$job"
  e2e_wait_text "uncaught stop: the shell reports the stopped job" "Stopped"
  e2e_type fg
  e2e_keys Enter
  e2e_wait_state "uncaught stop: after fg the screen is painted again" \
    "$SCREENS/first_question.txt"
  e2e_type 12
  e2e_wait_lines "uncaught stop: keys are read raw again" 3 "$(e2e_prompt 0 12)"
  e2e_keys C-c
  e2e_wait_state "uncaught stop: Ctrl-C is the break key" "$SCREENS/break.txt"
  e2e_wait_exit "uncaught stop: a key after the pause ends the program" a
  e2e_check_end uncaught_stop 130
  e2e_end_session
}

# A stop (SIGTSTP) while an answer is half typed, in an interactive shell
# with job control: the program gives the terminal back before it stops
# (the shell's own screen; its line settings the shell sets itself), and fg
# takes it again with the answer as it stood, the line editor going on from
# there.
scenario_shell_stop() {
  shell_job shell_stop "shell stop"
  e2e_type 12
  e2e_wait_lines "shell stop: the answer half typed" 3 "$(e2e_prompt 0 12)"
  local job
  job=$(e2e_program_pid)
  kill -TSTP -- "-$job"
  e2e_wait_text "shell stop: the shell reports the stopped job" "Stopped"
  e2e_expect_eq "shell stop: the shell's own screen while stopped" 0 \
    "$(e2e_tmux display -p -t "$S" '#{alternate_on}')"
  e2e_type fg
  e2e_keys Enter
  e2e_wait_lines "shell stop: after fg the answer as it stood" 3 "$(e2e_prompt 0 12)"
  e2e_type 3
  e2e_wait_lines "shell stop: the line editor goes on" 3 "$(e2e_prompt 0 123)"
  e2e_keys C-c
  e2e_wait_lines "shell stop: Ctrl-C is the break key" 3 "$(e2e_prompt 0 '123*Break*')" \
    "Hit any key to return to system"
  e2e_wait_exit "shell stop: a key after the pause ends the program" a
  e2e_check_end shell_stop 130
  e2e_end_session
}

# stop_storm_settled: true when the storm's last continue has been answered:
# the first question on the alternate screen, the line in raw mode.
stop_storm_settled() {
  e2e_state_is "$SCREENS/first_question.txt" 0 &&
    [ "$(e2e_tmux display -p -t "$S" '#{alternate_on}')" == 1 ] &&
    [[ "$(stty -a <"$(e2e_tmux display -p -t "$S" '#{pane_tty}')")" == *-icanon* ]]
}

# Stops, continues and resizes as fast as a shell sends them, to a program
# whose stops the kernel discards (an orphaned process group): no continue is
# lost, so it holds the terminal afterwards and reads its keys raw.
scenario_stop_storm() {
  with_wrapper storm "exec \"\$P\""
  e2e_session storm 80 25
  e2e_wait_state "stop storm: first question" "$SCREENS/first_question.txt"
  local pid i
  pid=$(e2e_program_pid)
  for ((i = 0; i < 300; i++)); do
    kill -TSTP "$pid"
    kill -CONT "$pid"
    kill -WINCH "$pid"
  done
  if e2e_poll "$E2E_TIMEOUT" stop_storm_settled; then
    e2e_pass "stop storm: the first question on the alternate screen, the line raw"
  else
    e2e_fail "stop storm: the first question on the alternate screen, the line raw" \
      "alternate=$(e2e_tmux display -p -t "$S" '#{alternate_on}')" \
      "$(stty -a <"$(e2e_tmux display -p -t "$S" '#{pane_tty}')" | head -n 4)"
  fi
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "stop storm: the results" "$SCREENS/cycle_n.txt"
  e2e_keys x
  e2e_wait_exit "stop storm: the program ends"
  e2e_check_end storm 0
  e2e_end_session
}

# --- the printer on the program's own terminal ----------------------------------------

# LPT1=/dev/tty: the printer line found the terminal in the program's raw
# mode; SIGTERM after a print still leaves the line as before the program.
scenario_printer_on_the_terminal() {
  plain_program
  e2e_session printer_tty 80 25 LPT1=/dev/tty
  e2e_wait_state "printer on the terminal: first question" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "printer on the terminal: the results" "$SCREENS/cycle_n.txt"
  e2e_keys p
  e2e_wait_text "printer on the terminal: the after-report menu" "HIT 'X' TO EXIT"
  e2e_signal_program "printer on the terminal: the program" TERM || return
  e2e_wait_exit "printer on the terminal: SIGTERM ends the program"
  e2e_check_end printer_tty 143
  e2e_end_session
}

# --- a file-size limit -------------------------------------------------------------

# A file printer that meets the file-size limit: the fault report on the
# screen and its key wait, as for any printer fault, instead of the end by
# SIGXFSZ with the terminal raw on the alternate screen.
scenario_size_limit() {
  head -c 700 /dev/zero | tr '\0' '=' >"$E2E_TMP/limited.prn"
  with_wrapper size_limit "ulimit -f 1; exec \"\$P\""
  e2e_session size_limit 80 25 "LPT1=$E2E_TMP/limited.prn"
  e2e_wait_state "size limit: first question" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "size limit: the results" "$SCREENS/cycle_n.txt"
  e2e_keys p
  e2e_wait_text "size limit: the printer's fault report" \
    "Device I/O error in module TALMOREN at address "
  e2e_wait_text "size limit: the key wait" "$HIT_ANY_KEY"
  e2e_wait_exit "size limit: a key after the pause ends the program" a
  e2e_check_end size_limit 1
  e2e_end_session
}

# --- a signal while the terminal's output is suspended --------------------------------

set_output_flow() {
  /usr/bin/python3 -c '
import os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
termios.tcflow(fd, termios.TCOOFF if sys.argv[2] == "off" else termios.TCOON)
' "$(e2e_tmux display -p -t "$S" '#{pane_tty}')" "$1"
}

scenario_suspended_output() {
  local signal=$1 status=$2
  with_wrapper "suspended_$signal" "exec \"\$P\""
  e2e_session "suspended_$signal" 80 25
  e2e_wait_state "suspended output, $signal: first question" "$SCREENS/first_question.txt"
  local pid
  pid=$(e2e_program_pid)
  set_output_flow off
  # A key makes the program write (its echo), which waits for the output.
  e2e_type 1
  kill -s "$signal" "$pid"
  wait_gone "suspended output, $signal: the signal ends the program" "$pid"
  set_output_flow on
  e2e_wait_exit "suspended output, $signal: the status is recorded"
  e2e_expect_eq "suspended output, $signal: exit status" "$status" "$E2E_STATUS"
  e2e_expect_eq "suspended output, $signal: terminal line settings restored" \
    "$(cat "$SDIR/stty.before")" "$(cat "$SDIR/stty.after")"
  e2e_end_session
}

# --- a terminal that cannot address its cursor -----------------------------------------

# scenario_dumb_terminal dumb|unset|empty: TERM=dumb, TERM unset, TERM empty.
scenario_dumb_terminal() {
  local kind=$1
  with_wrapper "dumb_$kind" "exec $(dumb_term_env "$kind") \"\$P\""
  e2e_session "dumb_$kind" 80 25
  e2e_wait_lines "dumb terminal ($kind): banner and first question as text" 1 "$BANNER" "" \
    "$(e2e_prompt 0 '')"
  local before
  before=$(cat "$SDIR/stty.before")
  e2e_expect_eq "dumb terminal ($kind): the terminal stays in its own line mode" "$before" \
    "$(pane_tty_settings)"
  e2e_type "8O"
  e2e_keys BSpace
  e2e_type "0"
  e2e_keys Enter
  e2e_wait_lines "dumb terminal ($kind): the terminal's own editing" 3 "$(e2e_prompt 0 80)" \
    "$(e2e_prompt 1 '')"
  # The terminal echoes what is typed ahead at once, before the program's
  # next question: each answer waits for its question.
  local answers=(4 N 6 50 5 40) i
  for i in "${!answers[@]}"; do
    e2e_answer "${answers[$i]}"
    [ "$i" -lt 5 ] || break
    e2e_wait_lines "dumb terminal ($kind): question $((i + 3)) on a line of its own" $((i + 4)) \
      "$(e2e_prompt "$((i + 1))" "${answers[$i]}")" "$(e2e_prompt "$((i + 2))" '')" || break
  done
  e2e_wait_lines "dumb terminal ($kind): results" 10 "" "" \
    "${E2E_RESULTS_N[@]}" "" \
    "HIT 'P' TO PRINT ---'X' TO EXIT or ANY KEY TO REDO"
  e2e_answer x
  e2e_wait_exit "dumb terminal ($kind): x and Enter end the program"
  e2e_expect_eq "dumb terminal ($kind): exit status" 0 "$E2E_STATUS"
  e2e_expect_eq "dumb terminal ($kind): terminal line settings as before" "$before" \
    "$(cat "$SDIR/stty.after")"
  e2e_expect_eq "dumb terminal ($kind): no escape sequence was sent" 0 "$(count_in_raw $'\e')"
  e2e_end_session
}

SCENARIOS=(
  "scenario_typed_glyphs"
  "scenario_no_alternate_fault"
  "scenario_no_alternate_exit"
  "scenario_no_alternate_signal"
  "scenario_piped_answers"
  "scenario_lost_terminal"
  "scenario_discarded_stop"
  "scenario_uncaught_stop"
  "scenario_shell_stop"
  "scenario_stop_storm"
  "scenario_printer_on_the_terminal"
  "scenario_size_limit"
  "scenario_suspended_output TERM 143"
  "scenario_suspended_output INT 130"
  "scenario_dumb_terminal dumb"
  "scenario_dumb_terminal unset"
  "scenario_dumb_terminal empty"
)
e2e_run_scenarios "${SCENARIOS[@]}"
e2e_finish
