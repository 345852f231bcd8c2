#!/usr/bin/env bash
# The Windows program on wine's console in a tmux pane: keys typed as a user
# types them, each screen compared with the fixtures of the Linux program
# (text and cursor mark) and, where a Linux build is at hand, with the same
# screen of the Linux program in a pane beside it (text and attributes).
#
# What the program's screen buffer holds is read as well, by console_peek
# (a test tool that attaches to the program's console): its cells, their
# attributes, the cursor and the cursor's height, whatever wine's console
# makes of them on the terminal.
#
# Environment: TALMOREN_EXE (the Windows program), TALMOREN_PEEK (the
# console_peek tool), TALMOREN_REFERENCE (the Linux program; optional),
# TALMOREN_SOURCE. The script makes a wine prefix
# of its own in its work folder, with a wineserver of its own that it ends
# by its process id; exit 77 (skipped) without wine or tmux.
#
# wine's console on a terminal differs from the Windows console in ways the
# scenarios allow for: Ctrl-C reaches the program as the console's Ctrl-C
# signal even with processed input off (the program takes it as the key),
# and every process of the console gets it; the cursor's height is not shown
# (no shape request reaches the terminal); a change of the terminal's size
# is not reported to the program.
# shellcheck source=tests/e2e/lib.sh
source "${TALMOREN_SOURCE:?}/tests/e2e/lib.sh"

EXE=${TALMOREN_EXE:?set TALMOREN_EXE to the Windows program}
PEEK=${TALMOREN_PEEK:?set TALMOREN_PEEK to the console_peek tool}
REFERENCE=${TALMOREN_REFERENCE:-}
if ! command -v wine >/dev/null || ! command -v tmux >/dev/null; then
  echo "skipped: wine or tmux is not installed"
  exit 77
fi
for f in "$EXE" "$PEEK"; do
  [ -f "$f" ] || {
    echo "no program at $f"
    exit 1
  }
done
if [ -n "$REFERENCE" ] && [ ! -x "$REFERENCE" ]; then
  echo "no Linux program at $REFERENCE"
  exit 1
fi

SCREENS=$E2E_FIXTURES/screen
ANSWERS_N=(80 4 N 6 50 5 40)
ANSWERS_Y=(80 4 Y 6 50 5 40)

# --- the wine prefix --------------------------------------------------------

export WINEPREFIX=$E2E_TMP/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
WINESERVER_BIN=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
[ -x "$WINESERVER_BIN" ] || WINESERVER_BIN=$(command -v wineserver)
export WINESERVER=$WINESERVER_BIN
WINESERVER_PID=""

# The prefix and its server, which every program of the script shares; the
# server is ended by its pid on every exit (lib.sh's clean-up then finds
# whatever else carries the run's mark).
wine_up() {
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" --foreground --persistent </dev/null >/dev/null 2>&1 &
  WINESERVER_PID=$!
  E2E_BACKGROUND+=("$WINESERVER_PID")
  wine wineboot.exe --init </dev/null >/dev/null 2>&1
  # The program where the prefix's C: drive holds it, so that cmd starts it
  # by a Windows path.
  cp "$EXE" "$WINEPREFIX/drive_c/talmoren.exe"
}

wine_up
e2e_tmux_server
PROGRAM_WIN='C:\talmoren.exe'

# --- the program's screen buffer ---------------------------------------------

# peek: what the program's active screen buffer holds, in $SDIR/peek (25
# lines, the cursor as the fixtures give it, its height, the attributes).
peek() {
  wine "$PEEK" talmoren.exe "$(windows_path "$SDIR/peek")" </dev/null >/dev/null 2>&1
}

# buffer_is EXPECTED_FILE: true when the buffer's 25 lines and cursor are
# the expected state file.
buffer_is() {
  peek || return 1
  head -n 26 "$SDIR/peek" >"$SDIR/peek.state"
  cmp -s "$1" "$SDIR/peek.state"
}

# wait_buffer NAME EXPECTED_FILE: waits until the program's screen buffer
# holds the expected state, and checks that every cell has attribute 7.
wait_buffer() {
  local name=$1 expected=$2
  if e2e_poll "$E2E_TIMEOUT" buffer_is "$expected"; then
    e2e_pass "$name: the screen buffer holds it"
  else
    e2e_fail "$name: the screen buffer differs from $(basename "$expected") (- expected, + held):"
    diff -u "$expected" "$SDIR/peek.state" | sed -n '3,60p' | sed 's/^/    /'
  fi
  e2e_expect_eq "$name: every cell in attribute 7" "-- attributes 07" "$(tail -n 1 "$SDIR/peek")"
}

# cursor_size_is SIZE: true when the buffer's cursor is that high (in
# hundredths of the cell) and shown.
cursor_size_is() {
  peek || return 1
  E2E_GOT=$(sed -n '26p;27p' "$SDIR/peek" | tr '\n' ' ')
  [[ $E2E_GOT != "-- cursor hidden"* ]] && [[ $E2E_GOT == *"-- cursor size $1 " ]]
}

# wait_cursor_size NAME SIZE: waits for the cursor mark of that height.
wait_cursor_size() {
  if e2e_poll "$E2E_TIMEOUT" cursor_size_is "$2"; then
    e2e_pass "$1"
  else
    e2e_fail "$1" "expected a shown cursor of size $2" "actual: $E2E_GOT"
  fi
}

# --- sessions -----------------------------------------------------------------

# wine_session NAME [via-cmd]: the program under wine in a session of its
# own, 80x25; with via-cmd, started by wine's cmd after a line it writes to
# the console ("before talmoren"), so that the console given back shows it.
# The wrapper records the exit status.
# With a third argument VAR=VALUE, the program has that in its environment.
wine_session() {
  local name=$1 how=${2:-} setting=${3:-}
  local run
  if [ "$how" == via-cmd ]; then
    run="wine cmd /c 'echo before talmoren&& $PROGRAM_WIN'"
  else
    run="wine '$WINEPREFIX/drive_c/talmoren.exe'"
  fi
  if [ -n "$setting" ]; then run="env $(printf '%q' "$setting") $run"; fi
  with_runner "$name" "$run"
}

# windows_path PATH: the file by its name on wine's drive Z:, which is the
# root folder.
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# reference_session NAME: the Linux program in a session beside it.
reference_session() {
  with_runner "$1" "env -u LPT1 -u NO87 '$REFERENCE'"
}

with_runner() {
  S=$1
  SDIR=$E2E_TMP/$1
  mkdir -p "$SDIR"
  : >"$SDIR/bells"
  cat >"$SDIR/run.sh" <<EOF
read -r -s -n 1 _
$2
echo \$? > '$SDIR/status.part'
mv '$SDIR/status.part' '$SDIR/status'
exec $E2E_KEEP_OPEN
EOF
  : >"$SDIR/raw"
  e2e_tmux new-session -d -s "$S" -x 80 -y 25 "bash '$SDIR/run.sh'"
  e2e_tmux pipe-pane -o -t "$S" "cat >> '$SDIR/raw'"
  e2e_keys Enter
}

# The pane with its attributes as tmux holds them.
pane_attributes() {
  e2e_tmux capture-pane -p -e -t "$1"
}

# same_as_reference NAME KEYS...: the reference program is given the same
# keys (tmux key names, or text after -l) as the scenario so far, and both
# panes must show the same cells in the same attributes. Without a
# reference, the attributes must be the terminal's own colours throughout,
# as the Linux program shows its normal attribute.
same_attributes() {
  local name=$1
  if [ -z "$REFERENCE" ]; then
    if pane_attributes "$S" | grep -q $'\e\\['; then
      e2e_fail "$name: attributes" "the pane shows colours:"
      pane_attributes "$S" | cat -v | sed 's/^/    | /'
    else
      e2e_pass "$name: attributes are the terminal's own colours"
    fi
    return
  fi
  local windows=$S
  e2e_poll "$E2E_TIMEOUT" panes_alike "$windows" "$REF" || true
  if [ "$E2E_GOT" == same ]; then
    e2e_pass "$name: the same cells and attributes as the Linux program"
  else
    e2e_fail "$name: cells or attributes differ from the Linux program (- Linux, + Windows):"
    diff -u <(pane_attributes "$REF" | cat -v) <(pane_attributes "$windows" | cat -v) |
      sed -n '3,40p' | sed 's/^/    /'
  fi
}

panes_alike() {
  if [ "$(pane_attributes "$1")" == "$(pane_attributes "$2")" ]; then
    E2E_GOT=same
    return 0
  fi
  E2E_GOT=differ
  return 1
}

# both KEYS...: the keys to the scenario's pane and to the reference's.
both() {
  e2e_tmux send-keys -t "$S" "$@"
  if [ -n "$REFERENCE" ]; then e2e_tmux send-keys -t "$REF" "$@"; fi
}
both_answer() {
  local a
  for a in "$@"; do
    [ -n "$a" ] && both -l -- "$a"
    both Enter
  done
}

# start_pair NAME [via-cmd]: the Windows program, and the Linux one beside
# it when there is one (REF names its session).
start_pair() {
  local name=$1
  if [ -n "$REFERENCE" ]; then
    reference_session "$name-linux"
    REF=$S
  fi
  wine_session "$name" "${2:-}"
}

end_pair() {
  e2e_end_session
  if [ -n "$REFERENCE" ]; then e2e_tmux kill-session -t "$REF" 2>/dev/null; fi
}

# xterm_key Home|End: the key as xterm sends it (ESC [ H, ESC [ F). tmux
# sends the VT220 forms (ESC [ 1 ~, ESC [ 4 ~), which wine's console does
# not read as keys.
xterm_key() {
  case $1 in
    Home) e2e_type $'\e[H' ;;
    End) e2e_type $'\e[F' ;;
  esac
}

# --- scenarios ------------------------------------------------------------------

scenario_worked_cycles() {
  start_pair cycles via-cmd
  e2e_wait_state "cycles: banner and first question" "$SCREENS/first_question.txt"
  wait_buffer "cycles: first question" "$SCREENS/first_question.txt"
  same_attributes "cycles: first question"
  both_answer "${ANSWERS_N[@]}"
  e2e_wait_state "cycles: non-tubular results and key menu" "$SCREENS/cycle_n.txt"
  wait_buffer "cycles: results" "$SCREENS/cycle_n.txt"
  same_attributes "cycles: results"
  both F1
  e2e_wait_state "cycles: an extended key starts a new cycle" "$SCREENS/first_question.txt"
  both_answer "${ANSWERS_Y[@]}"
  e2e_wait_state "cycles: tubular results and key menu" "$SCREENS/cycle_y.txt"
  wait_buffer "cycles: tubular results" "$SCREENS/cycle_y.txt"
  same_attributes "cycles: tubular results"
  both x
  e2e_wait_exit "cycles: x ends the program"
  e2e_expect_eq "cycles: exit status" 0 "$E2E_STATUS"
  # The console given back: the line written before the program is there
  # again, and nothing of the program's screen.
  e2e_wait_lines "cycles: the console given back as it was" 1 "before talmoren" ""
  if e2e_pane_text | grep -q "TALMOREN\|MAX. TENSION"; then
    e2e_fail "cycles: nothing of the program's screen is left"
  else
    e2e_pass "cycles: nothing of the program's screen is left"
  fi
  end_pair
}

# The keys of the README's table, on answers that end as those of the
# worked cycle, so the results must be its results.
scenario_keys() {
  wine_session keys
  e2e_wait_state "keys: first question" "$SCREENS/first_question.txt"
  e2e_type 0
  e2e_wait_cursor "keys: typed character, cursor after it" 3,46
  wait_cursor_size "keys: an underline cursor in overwrite mode" 13
  xterm_key Home
  e2e_wait_cursor "keys: Home goes to the start" 3,45
  e2e_keys IC
  e2e_type 8
  e2e_wait_lines "keys: Ins then a character inserts" 3 "$(e2e_prompt 0 80)"
  wait_cursor_size "keys: a lower half block in insert mode" 50
  e2e_keys Enter
  e2e_type 49
  e2e_keys Left DC
  e2e_wait_lines "keys: Left then Del deletes under the cursor" 4 "$(e2e_prompt 1 4)"
  e2e_wait_cursor "keys: cursor after Del" 4,46
  wait_cursor_size "keys: a new answer starts in overwrite mode" 13
  e2e_keys Enter
  e2e_type XYZ
  e2e_wait_lines "keys: typed text before Esc" 5 "$(e2e_prompt 2 XYZ)"
  e2e_keys Escape
  e2e_wait_lines "keys: Esc erases the line" 5 "$(e2e_prompt 2 '')"
  e2e_wait_cursor "keys: cursor at the start after Esc" 5,45
  e2e_answer N
  e2e_type 56
  e2e_keys C-Left
  e2e_wait_cursor "keys: Ctrl-Left goes to the start of the word" 6,45
  e2e_keys DC
  e2e_wait_lines "keys: Del at the start" 6 "$(e2e_prompt 3 6)"
  e2e_keys Enter
  e2e_type 5
  e2e_keys F1 Up
  e2e_type 0
  e2e_wait_lines "keys: F1 and Up leave the text" 7 "$(e2e_prompt 4 50)"
  e2e_keys Enter
  e2e_type "5 9"
  xterm_key Home
  e2e_keys C-Right
  e2e_wait_cursor "keys: Ctrl-Right stops at the next word" 8,47
  e2e_keys DC BSpace
  e2e_wait_lines "keys: Del and Backspace" 8 "$(e2e_prompt 5 5)"
  e2e_keys Right
  e2e_wait_cursor "keys: Right at the end types a blank" 8,47
  e2e_keys Tab
  e2e_wait_cursor "keys: Tab to the next multiple of 8" 8,53
  xterm_key Home
  e2e_keys Right C-End
  e2e_wait_lines "keys: Ctrl-End erases to the end" 8 "$(e2e_prompt 5 5)"
  e2e_keys Enter
  e2e_keys C-a C-w C-y
  e2e_wait_lines "keys: Ctrl-A, Ctrl-W and Ctrl-Y type their glyphs" 9 "$(e2e_prompt 6 '☺↨↓')"
  e2e_keys Escape
  e2e_wait_lines "keys: Esc erases the glyphs" 9 "$(e2e_prompt 6 '')"
  e2e_type é½
  e2e_wait_lines "keys: typed letters as their glyphs" 9 "$(e2e_prompt 6 'é½')"
  e2e_keys Escape
  e2e_wait_lines "keys: Esc erases the letters" 9 "$(e2e_prompt 6 '')"
  e2e_type 4
  xterm_key Home
  xterm_key End
  e2e_wait_cursor "keys: End goes past the last character" 9,46
  e2e_type 0
  e2e_keys C-t Enter
  e2e_wait_state "keys: results of the edited answers" "$SCREENS/cycle_n.txt"
  wait_buffer "keys: results of the edited answers" "$SCREENS/cycle_n.txt"
  e2e_keys C-c
  e2e_wait_state "keys: Ctrl-C at the key menu starts a new cycle, Ctrl-T's key line on line 25" \
    "$SCREENS/first_question_keyline.txt"
  # (Esc at once before another key would reach the program as Alt with
  # that key: wine's console reads ESC and a key as Alt.)
  e2e_keys C-t
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_lines "keys: the results with the key line still on line 25" 12 "${E2E_RESULTS_N[0]}"
  e2e_keys M-a
  e2e_wait_state "keys: Alt-A at the key menu starts a new cycle, the key line off" \
    "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "keys: the cycle after Alt-A" "$SCREENS/cycle_n.txt"
  e2e_keys X
  e2e_wait_exit "keys: X ends the program"
  e2e_expect_eq "keys: exit status" 0 "$E2E_STATUS"
  e2e_end_session
}

scenario_break() {
  wine_session break
  e2e_wait_state "break: first question" "$SCREENS/first_question.txt"
  e2e_type 12
  e2e_wait_lines "break: typed 12" 3 "$(e2e_prompt 0 12)"
  e2e_keys C-c
  e2e_wait_state "break: Ctrl-C shows the break and waits for a key" "$SCREENS/break.txt"
  e2e_wait_exit "break: a key after the pause ends the program" a
  e2e_expect_eq "break: exit status" 130 "$E2E_STATUS"
  e2e_wait_lines "break: the report again on the console given back" 1 "*Break*"
  e2e_end_session
}

# P at the results prints the page on LPT1 (here a file), X at the
# after-report menu ends the program.
scenario_print() {
  local page=$E2E_TMP/print.prn
  : >"$page"
  wine_session print "" "LPT1=$(windows_path "$page")"
  e2e_wait_state "print: first question" "$SCREENS/first_question.txt"
  e2e_answer "${ANSWERS_N[@]}"
  e2e_wait_state "print: key menu" "$SCREENS/cycle_n.txt"
  e2e_keys p
  e2e_wait_state "print: lower-case p prints and shows the after-report menu" \
    "$SCREENS/after_report.txt"
  wait_buffer "print: after-report menu" "$SCREENS/after_report.txt"
  e2e_wait_printer_bytes "$page" "$(stat -c %s "$E2E_FIXTURES/page/page_n.prn")"
  e2e_expect_file "print: the printed page" "$E2E_FIXTURES/page/page_n.prn" "$page"
  e2e_keys X
  e2e_wait_exit "print: X at the after-report menu ends the program"
  e2e_expect_eq "print: exit status" 0 "$E2E_STATUS"
  e2e_end_session
}

# Answers from a file that ends early, the screen the console: the run is
# drawn on the console's own buffer and stays there after the end, with the
# report of the end of the input, as on a terminal's normal screen.
scenario_end_of_input() {
  printf '80\n4' >"$E2E_TMP/short_input"
  with_runner end_of_input "wine '$WINEPREFIX/drive_c/talmoren.exe' < '$E2E_TMP/short_input'"
  e2e_wait_exit "end of input: the program ends without a key"
  e2e_expect_eq "end of input: exit status" 1 "$E2E_STATUS"
  e2e_wait_lines "end of input: the run stays on the console" 1 \
    "TALMOREN GUYED TOWER CALCULATOR - WRITTEN BY THE AUTHORS OF TALMOREN" "" \
    "$(e2e_prompt 0 80)" "$(e2e_prompt 1 4)" \
    "Input past end of file in module TALMOREN at address 1A2F:0089" "" ""
  e2e_end_session
}

# A smaller and a larger terminal, then 80x25 again: the program's screen
# is whole again and the cycle goes on.
scenario_resize() {
  wine_session resize
  e2e_wait_state "resize: first question" "$SCREENS/first_question.txt"
  e2e_answer 80 4
  e2e_type N
  local before=$SDIR/before.txt n
  {
    printf '%s\n' "TALMOREN GUYED TOWER CALCULATOR - WRITTEN BY THE AUTHORS OF TALMOREN" "" \
      "$(e2e_prompt 0 80)" "$(e2e_prompt 1 4)" "$(e2e_prompt 2 N)"
    for ((n = 5; n < 25; n++)); do echo; done
    echo "-- cursor 5,46"
  } >"$before"
  e2e_wait_state "resize: answer being typed" "$before"
  e2e_tmux resize-window -t "$S" -x 60 -y 20
  e2e_wait_for "resize: 60x20" test "$(e2e_tmux display -p -t "$S" '#{window_width}')" == 60
  wait_buffer "resize: at 60x20" "$before"
  e2e_tmux resize-window -t "$S" -x 100 -y 30
  e2e_wait_for "resize: 100x30" test "$(e2e_tmux display -p -t "$S" '#{window_width}')" == 100
  e2e_tmux resize-window -t "$S" -x 80 -y 25
  wait_buffer "resize: back at 80x25" "$before"
  e2e_keys Enter
  e2e_answer 6 50 5 40
  # wine's console does not hear of the size change (no size event reaches
  # the program, its buffer and window stay 80x25), and its picture of what
  # the terminal shows may be off by the lines the terminal moved: the pane
  # shows the results somewhere, the buffer holds them where they belong.
  wait_buffer "resize: the results" "$SCREENS/cycle_n.txt"
  e2e_wait_text "resize: the results shown" "TIP OVER MOMENT W/O GUYS ---------- 11008 FT. LBS."
  e2e_keys F1
  e2e_answer "${ANSWERS_Y[@]}"
  wait_buffer "resize: a key starts the next cycle" "$SCREENS/cycle_y.txt"
  e2e_keys x
  e2e_wait_exit "resize: x ends the program"
  e2e_expect_eq "resize: exit status" 0 "$E2E_STATUS"
  e2e_end_session
}

# A console program (the PE header's subsystem 3): started from Explorer it
# gets a console of its own, from cmd, PowerShell or Windows Terminal it
# uses theirs.
scenario_subsystem() {
  local pe subsystem
  pe=$(od -An -t u4 -j 60 -N 4 "$EXE" | tr -d ' ')
  subsystem=$(od -An -t u2 -j $((pe + 92)) -N 2 "$EXE" | tr -d ' ')
  e2e_expect_eq "subsystem: a console program" 3 "$subsystem"
}

e2e_run_scenarios \
  "scenario_subsystem" \
  "scenario_worked_cycles" \
  "scenario_keys" \
  "scenario_break" \
  "scenario_print" \
  "scenario_end_of_input" \
  "scenario_resize"

e2e_finish
