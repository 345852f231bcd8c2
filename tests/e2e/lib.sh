# shellcheck shell=bash
# Shared shell functions of the end-to-end scripts: a private work folder,
# the tools a script needs, the installed-layout program, checks with a
# pass/fail count, scenarios run by name, a private tmux server with
# event-driven waits, and the pseudo-terminal printer.
#
# Source it from a *_test.sh script; the script calls e2e_finish last.
# Environment: TALMOREN_BUILD (build folder, installed into a private
# prefix), TALMOREN (the built binary, used when no build folder is given),
# TALMOREN_SOURCE (source folder), E2E_TIMEOUT (seconds per wait, default 15 scaled by the machine),
# E2E_KEEP (keep the work folder), TALMOREN_TEST_BUILD (the build folder
# whose tests these are, written into the work folder for the check of
# what a test run leaves behind).
#
# Nothing outlives the script: everything it runs carries the mark
# TALMOREN_E2E_RUN=<work folder> in its environment, so the clean-up finds
# it (tmux and GNU screen servers in sessions of their own too) and ends it
# on every exit path, a signal included (sweep.sh). A watchdog outside the
# script's process tree does the same once the script has gone without
# cleaning up (killed outright, as ctest does at a test's time limit). The
# tmux socket and GNU screen's sockets are in the work folder.

# shellcheck disable=SC2034  # the globals are read by the sourcing scripts
set -u

E2E_DIR=${TALMOREN_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}/tests/e2e
E2E_FIXTURES=$E2E_DIR/fixtures
# shellcheck source=tests/e2e/procs.sh
source "$E2E_DIR/procs.sh"
# How much longer than on an idle machine of 4 or more processors a wait may
# take: the build's factor (TALMOREN_TEST_TIME_SCALE, which ctest sets),
# times 4 / the processors this script may use when those are fewer. Every
# wait below is for something to show, bounded by E2E_TIMEOUT.
E2E_TIME_SCALE=${TALMOREN_TEST_TIME_SCALE:-1}
case "$E2E_TIME_SCALE" in '' | *[!0-9]* | 0) E2E_TIME_SCALE=1 ;; esac
e2e_processors=$(nproc 2>/dev/null || echo 4)
[ "$e2e_processors" -ge 4 ] || E2E_TIME_SCALE=$((E2E_TIME_SCALE * 4 / e2e_processors))
E2E_TIMEOUT=${E2E_TIMEOUT:-$((15 * E2E_TIME_SCALE))}

# e2e_build_jobs: the compiler jobs for a script that builds the tree: the
# number ctest counted for it (TALMOREN_TEST_JOBS, 4 when run by hand), at
# most the processors the script may use.
e2e_build_jobs() {
  local jobs=${TALMOREN_TEST_JOBS:-4}
  case "$jobs" in '' | *[!0-9]* | 0) jobs=4 ;; esac
  [ "$jobs" -le "$e2e_processors" ] || jobs=$e2e_processors
  echo "$jobs"
}
# The folder of temporary files the script was given; its work folder is
# made there, and the temporary files of everything it runs go into the
# work folder (TMPDIR), so that they are removed with it.
E2E_OUTER_TMPDIR=${TMPDIR:-/tmp}
E2E_TMP=$(mktemp -d "$E2E_OUTER_TMPDIR/talmoren-e2e.XXXXXX")
export TALMOREN_E2E_RUN=$E2E_TMP
echo "${TALMOREN_TEST_BUILD:-}" >"$E2E_TMP/owner"
mkdir "$E2E_TMP/tmp"
export TMPDIR=$E2E_TMP/tmp
E2E_PASSED=0
E2E_FAILED=0
E2E_FAILED_NAMES=()
E2E_TMUX_SOCKET=""
E2E_BACKGROUND=()

export LANG=C.UTF-8
export LC_ALL=C.UTF-8
# No compiled copies of the Python helpers written beside them in the
# source tree.
export PYTHONDONTWRITEBYTECODE=1
unset TMUX  # a private server even when run from inside tmux

# The clean-up on every exit: the background processes, the tmux server,
# then whatever else carries this script's mark (the watchdog too), each
# ended by its process id; then the work folder.
e2e_cleanup() {
  trap - EXIT HUP INT TERM
  local pid
  for pid in "${E2E_BACKGROUND[@]}"; do
    kill "$pid" 2>/dev/null
  done
  if [ -n "$E2E_TMUX_SOCKET" ]; then
    tmux -S "$E2E_TMUX_SOCKET" kill-server 2>/dev/null
  fi
  bash "$E2E_DIR/sweep.sh" now "$E2E_TMP"
  for pid in "${E2E_BACKGROUND[@]}"; do
    wait "$pid" 2>/dev/null
  done
  if [ -z "${E2E_KEEP:-}" ]; then
    rm -rf "$E2E_TMP"
  else
    echo "work folder kept: $E2E_TMP"
  fi
}
trap e2e_cleanup EXIT
# A signal ends the script through its exit, so the clean-up runs (as soon
# as the command of the moment returns).
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The watchdog, in a session of its own and no child of this shell, so that
# it outlives a kill of the script's process tree.
setsid -f bash "$E2E_DIR/sweep.sh" watch $$ "$E2E_TMP" "$E2E_TMP" </dev/null >/dev/null 2>&1

# --- checks -----------------------------------------------------------------

e2e_pass() {
  E2E_PASSED=$((E2E_PASSED + 1))
  echo "ok - $1"
}

# e2e_fail NAME [DETAIL...]
e2e_fail() {
  local name=$1
  shift
  E2E_FAILED=$((E2E_FAILED + 1))
  E2E_FAILED_NAMES+=("$name")
  echo "FAIL - $name"
  local line
  for line in "$@"; do
    printf '    %s\n' "$line"
  done
}

# e2e_expect_eq NAME EXPECTED ACTUAL
e2e_expect_eq() {
  if [ "$2" == "$3" ]; then
    e2e_pass "$1"
  else
    e2e_fail "$1" "expected: $2" "actual:   $3"
  fi
}

# e2e_expect_file NAME EXPECTED_FILE ACTUAL_FILE: byte for byte.
e2e_expect_file() {
  if [ ! -f "$2" ]; then
    e2e_fail "$1" "missing fixture $2"
  elif cmp -s "$2" "$3"; then
    e2e_pass "$1"
  else
    e2e_fail "$1" "differs from $(basename "$2") (- expected, + actual, CR shown as ^M):"
    diff -u <(cat -A "$2") <(cat -A "$3") | sed -n '3,60p' | sed 's/^/    /'
  fi
}

e2e_finish() {
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  if [ "$E2E_FAILED" -gt 0 ]; then
    printf 'failed: %s\n' "${E2E_FAILED_NAMES[@]}"
    exit 1
  fi
  exit 0
}

# e2e_run_scenarios SCENARIO...: runs each scenario in turn: a function
# name and its arguments in one word, separated by blanks (no quoting: an
# argument holds no blank). E2E_ONLY, a pattern, runs only the scenarios
# that match it.
e2e_run_scenarios() {
  local scenario words
  for scenario in "$@"; do
    if [ -z "${E2E_ONLY:-}" ] || [[ $scenario == *${E2E_ONLY}* ]]; then
      read -r -a words <<<"$scenario"
      "${words[@]}"
    fi
  done
}

# --- what the script needs ------------------------------------------------------

# e2e_require TOOL...: ends the script when a tool is not on PATH.
e2e_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "$tool is missing (tools/setup --test installs it)"
      exit 1
    }
  done
}

# e2e_have_pyte: true when Debian's own Python (E2E_PYTHON) has the
# python3-pyte module; says what is missing when not.
E2E_PYTHON=/usr/bin/python3
e2e_have_pyte() {
  "$E2E_PYTHON" -c 'import pyte' 2>/dev/null && return 0
  echo "python3-pyte is missing (tools/setup --test installs it)"
  return 1
}

# e2e_foreground COMMAND...: runs COMMAND and waits for it; its status is
# the command's. A signal to the script is acted on at once, not once the
# command has returned (the wait is cut short and the clean-up ends the
# command), so a long command goes through here. The command keeps the
# standard input (a command started with & would get /dev/null).
e2e_foreground() {
  "$@" <&0 &
  wait "$!"
}

# e2e_run_in_pyte SCRIPT: runs SCRIPT, a Python script of this folder that
# drives the installed program in the pyte emulator and compares what it
# shows with the screen fixtures. Its status is the script's.
e2e_run_in_pyte() {
  e2e_have_pyte || exit 1
  e2e_install_program
  e2e_foreground "$E2E_PYTHON" "$E2E_DIR/$1" "$E2E_PROGRAM" "$E2E_FIXTURES/screen" \
    "$((E2E_TIMEOUT * 2))"
}

# --- the program --------------------------------------------------------------

# Installs the build into a private prefix and sets E2E_PROGRAM to the
# installed binary (bin/talmoren of the install layout).
e2e_install_program() {
  if [ -n "${TALMOREN_BUILD:-}" ] && [ -f "$TALMOREN_BUILD/cmake_install.cmake" ]; then
    if ! cmake --install "$TALMOREN_BUILD" --prefix "$E2E_TMP/prefix" >"$E2E_TMP/install.log" 2>&1; then
      cat "$E2E_TMP/install.log"
      echo "cannot install the build from $TALMOREN_BUILD"
      exit 1
    fi
    E2E_PROGRAM=$E2E_TMP/prefix/bin/talmoren
  else
    E2E_PROGRAM=${TALMOREN:?set TALMOREN_BUILD or TALMOREN}
  fi
  if [ ! -x "$E2E_PROGRAM" ]; then
    echo "no program at $E2E_PROGRAM"
    exit 1
  fi
}

# e2e_prompt N ANSWER: question N (from 0) of the dialogue as it stands on
# the screen with ANSWER typed after it.
e2e_prompt() {
  local prompts=("WIND SPEED (MPH).........................>"
    "PROJECTED AREA OF TOWER (SQ. FT.)........>"
    "IS THE TOWER TUBULAR ? (Y/N).............>"
    "AREA OF ANTENNA (SQ. FT.)................>"
    "HEIGHT OF TOWER (FT.)....................>"
    "HT. OF ANTENNA ABV. TOP OF TOWER (FT.)...>"
    "GUY POINT TO BASE OF TOWER (FT.).........>")
  printf '%s? %s' "${prompts[$1]}" "$2"
}

# The result lines of the worked cycle with the answers 80 4 N 6 50 5 40.
E2E_RESULTS_N=("MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS."
  "REQUIRED LENGTH OF GUY WIRE ------- 64 FT."
  "HORIZ. FORCE AT TOP OF TOWER ------ 220.2 LBS."
  "MIN. ADDED DOWN LOAD ON TOWER ----- 275.2 LBS."
  "MAX. ADDED DOWN LOAD ON TOWER ----- 550.4 LBS."
  "TIP OVER MOMENT W/O GUYS ---------- 11008 FT. LBS.")

# --- waits --------------------------------------------------------------------

# e2e_now_ms: the time now, in milliseconds (from the shell's clock, no
# process started).
e2e_now_ms() {
  local us=${EPOCHREALTIME/[.,]/}
  echo $((us / 1000))
}

# e2e_poll SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# false when it has not succeeded by the deadline, SECONDS from now (it is
# always run at least once). It runs in this shell, so it may set variables
# the caller reads afterwards. Every wait of the end-to-end scripts goes
# through here.
e2e_poll() {
  local seconds=$1
  shift
  local end=$(($(e2e_now_ms) + seconds * 1000))
  until "$@"; do
    [ "$(e2e_now_ms)" -gt "$end" ] && return 1
    sleep 0.05
  done
}

# e2e_wait_file PATH: waits until PATH exists; false after the timeout.
e2e_wait_file() {
  e2e_poll "$E2E_TIMEOUT" test -e "$1"
}

# --- the pseudo-terminal printer ---------------------------------------------

# e2e_start_printer NAME [stopped]: starts a reader on a new pseudo-terminal;
# sets E2E_PRINTER_DEVICE (the slave path, for LPT1) and E2E_PRINTER_OUT (the
# file that receives every byte sent to the device). With "stopped" the
# line's output is suspended: the printer takes nothing.
e2e_start_printer() {
  local dir=$E2E_TMP/printer-$1
  mkdir -p "$dir"
  python3 "$E2E_DIR/pty_printer.py" "$dir/device" "$dir/bytes" 300 "${2:-}" &
  E2E_BACKGROUND+=("$!")
  if ! e2e_wait_file "$dir/device"; then
    echo "the pseudo-terminal printer did not start"
    exit 1
  fi
  E2E_PRINTER_DEVICE=$(cat "$dir/device")
  E2E_PRINTER_OUT=$dir/bytes
}

# e2e_file_size FILE: its size in bytes, 0 when it does not exist.
e2e_file_size() {
  stat -c %s "$1" 2>/dev/null || echo 0
}

# e2e_size_at_least FILE COUNT: true when FILE holds COUNT bytes or more.
e2e_size_at_least() {
  [ "$(e2e_file_size "$1")" -ge "$2" ]
}

# e2e_wait_printer_bytes FILE COUNT: waits until FILE holds COUNT bytes.
e2e_wait_printer_bytes() {
  e2e_poll "$E2E_TIMEOUT" e2e_size_at_least "$1" "$2"
}

# --- a private print service ---------------------------------------------------

# e2e_cups_prepare raw|filters: the folders of a private cupsd under
# $E2E_TMP/cups, listening only on a socket there; sets CUPS, CAPTURE (where
# the scripts' capture backend keeps the jobs), SOCKET and HOME_DIR (a home
# without the lpoptions of the user running the tests). With "filters" the
# system's filters are there for the queues' printer descriptions, and the
# filters' temporary folder is writable for the lp user they run as; with
# "raw" the service runs raw queues only. The script writes its backend
# into $CUPS/bin/backend, then calls e2e_cups_start.
e2e_cups_prepare() {
  CUPS=$E2E_TMP/cups
  CAPTURE=$CUPS/capture
  mkdir -p "$CUPS"/{root,spool,state,cache,tmp,log,bin/backend,bin/daemon} "$CAPTURE"
  chmod 755 "$E2E_TMP" "$CUPS"
  ln -s /usr/lib/cups/daemon/cups-exec "$CUPS/bin/daemon/cups-exec"
  if [ "$1" == filters ]; then
    chmod 1777 "$CUPS/tmp"
    ln -s /usr/lib/cups/filter "$CUPS/bin/filter"
  else
    mkdir -p "$CUPS/bin/filter"
  fi
  SOCKET=$CUPS/cups.sock
  HOME_DIR=$CUPS/home
  mkdir -p "$HOME_DIR/.cups"
}

# e2e_cups_start: writes the service's settings (its own state, spool and
# logs, no browsing, anyone on the socket may print) and starts it, with
# CUPS_SERVER naming its socket; sets CUPSD. A service that does not start
# ends the script.
e2e_cups_start() {
  cat >"$CUPS/cupsd.conf" <<EOF
Listen $SOCKET
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
  cat >"$CUPS/cups-files.conf" <<EOF
ServerRoot $CUPS/root
RequestRoot $CUPS/spool
StateDir $CUPS/state
CacheDir $CUPS/cache
TempDir $CUPS/tmp
ServerBin $CUPS/bin
AccessLog $CUPS/log/access_log
ErrorLog $CUPS/log/error_log
PageLog $CUPS/log/page_log
Printcap $CUPS/printcap
User lp
Group lp
SystemGroup root
EOF
  export CUPS_SERVER=$SOCKET
  cupsd -f -c "$CUPS/cupsd.conf" -s "$CUPS/cups-files.conf" >"$CUPS/log/cupsd.out" 2>&1 &
  CUPSD=$!
  E2E_BACKGROUND+=("$CUPSD")
  if ! e2e_wait_for "the private print service starts" e2e_cups_running; then
    cat "$CUPS/log/cupsd.out" "$CUPS/log/error_log" 2>/dev/null | tail -n 20
    e2e_finish
  fi
}

# e2e_cups_running: true while the private service answers.
e2e_cups_running() {
  lpstat -r 2>/dev/null | grep -q "scheduler is running"
}

# --- the Debian package ---------------------------------------------------------

# e2e_clean_copy SOURCE TREE: copies the source tree SOURCE to TREE as a
# package is built from it: the files git knows (or would add), without any
# build folder of the working tree; outside a git checkout, or where git is
# not installed, everything but the build folders (debhelper's obj-* too)
# and git's own folder.
e2e_clean_copy() {
  local source=$1 tree=$2
  mkdir -p "$tree"
  if command -v git >/dev/null && git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -co --exclude-standard | while IFS= read -r f; do
      [ -e "$f" ] && printf '%s\n' "$f"
    done | tar -cf - -T -) | tar -xf - -C "$tree"
  else
    (cd "$source" && tar -cf - --exclude='./build*' --exclude='./obj-*' --exclude=./.git --exclude=__pycache__ .) | tar -xf - -C "$tree"
  fi
}

# e2e_expect_no_lintian_tag NAME LOG FILE...: lintian at every level, the
# experimental tags too, over FILE... (its report in LOG): the check NAME
# passes when it gives not one tag. Running as root draws a note on
# standard error, and overrides a count of them, which are not tags. The
# source's one override (Debian 12's lintian knows no policy after 4.6.2)
# is unused with Debian 13's, which says so: that report alone is allowed,
# and the status it brings.
e2e_expect_no_lintian_tag() {
  local name=$1 log=$2 status=0 tags
  shift 2
  lintian -EvIL +pedantic --fail-on error,warning,info,pedantic,experimental \
    "$@" >"$log" 2>&1 || status=$?
  tags=$(grep -vxE 'running with root privileges is not recommended!|N: [0-9]+ hints? overridden.*' "$log" |
    grep -vE '^I: talmoren source: unused-override newer-standards-version [^ ]+ \(current is 4\.6\.2\)')
  if grep -qE '^I: talmoren source: unused-override newer-standards-version ' "$log"; then status=0; fi
  e2e_expect_eq "$name" "0:" "$status:$tags"
}

# e2e_expect_hardened NAME PROGRAM: a check "NAME: FEATURE" for each feature
# hardening-check looks for in PROGRAM (control-flow protection is not
# among Debian 12's build flags); a failure shows its report.
e2e_expect_hardened() {
  local name=$1 program=$2 hardening feature
  hardening=$(hardening-check --nocfprotection "$program" 2>&1) || true
  for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    if grep -qE "^ $feature: yes" <<<"$hardening"; then
      e2e_pass "$name: $feature"
    else
      e2e_fail "$name: $feature" "$hardening"
    fi
  done
}

# --- batch runs ---------------------------------------------------------------

# e2e_in_folder DIR COMMAND...: runs COMMAND with DIR as its working folder.
e2e_in_folder() {
  (cd "$1" && shift && exec "$@")
}

# e2e_run_batch DIR INPUT [VAR=VALUE...]: runs the program once with both
# streams redirected and DIR (made if needed) as its working folder. INPUT
# is a printf format for standard input; DIR.out and DIR.err receive the
# streams. Sets E2E_BATCH_STATUS.
e2e_run_batch() {
  local dir=$1 input=$2
  shift 2
  mkdir -p "$dir"
  # shellcheck disable=SC2059
  printf "$input" >"$dir.in"
  E2E_BATCH_STATUS=0
  e2e_foreground e2e_in_folder "$dir" timeout "$((E2E_TIMEOUT * 2))" env -u LPT1 -u NO87 "$@" \
    "$E2E_PROGRAM" <"$dir.in" >"$dir.out" 2>"$dir.err" || E2E_BATCH_STATUS=$?
}

# --- tmux ---------------------------------------------------------------------

e2e_tmux() {
  tmux -S "$E2E_TMUX_SOCKET" -u -f /dev/null "$@"
}

# What a pane runs to stay open once its program has ended, so its last
# screen can be read: it ends by itself once this script has gone.
E2E_KEEP_OPEN="tail -s 0.2 --pid=$$ -f /dev/null"

# e2e_start_tmux: once tmux is there, the program installed and the private
# tmux server started.
e2e_start_tmux() {
  e2e_require tmux
  e2e_install_program
  e2e_tmux_server
}

# Starts the private server (one per script), its socket in the work folder.
e2e_tmux_server() {
  E2E_TMUX_SOCKET=$E2E_TMP/tmux.socket
  # A socket's path holds at most 107 bytes.
  if [ ${#E2E_TMUX_SOCKET} -gt 107 ]; then
    echo "the tmux socket's path $E2E_TMUX_SOCKET is too long for a socket; set TMPDIR to a shorter folder"
    exit 1
  fi
  e2e_tmux new-session -d -s idle -x 80 -y 25 "exec $E2E_KEEP_OPEN"
  e2e_tmux set -g status off
  e2e_tmux set -g monitor-bell on
  e2e_tmux set -g bell-action any
  e2e_tmux set -g remain-on-exit off
  # Every bell of a pane is counted in its scenario's folder.
  e2e_tmux set-hook -g alert-bell "run-shell 'echo bell >> $E2E_TMP/#{session_name}/bells'"
}

# e2e_session NAME WIDTH HEIGHT [VAR=VALUE...]: starts the program in a new
# session through a shell wrapper that records the terminal settings before
# and after the run and the exit status. The pane stays open afterwards, so
# the screen the program left behind can be read. Everything the program
# sends to the terminal is copied to $SDIR/raw. Sets S to NAME and SDIR to
# the scenario's folder.
e2e_session() {
  S=$1
  SDIR=$E2E_TMP/$1
  mkdir -p "$SDIR"
  : >"$SDIR/bells"
  local width=$2 height=$3
  shift 3
  local env_args="-u LPT1 -u NO87"
  local kv
  for kv in "$@"; do env_args+=" $(printf '%q' "$kv")"; done
  cat >"$SDIR/run.sh" <<EOF
saved=\$(stty -g)
stty -echo
: > '$SDIR/ready'
read -r -n 1 _
stty "\$saved"
stty -g > '$SDIR/stty.before'
env $env_args '$E2E_PROGRAM'
echo \$? > '$SDIR/status.part'
stty -g > '$SDIR/stty.after'
mv '$SDIR/status.part' '$SDIR/status'
exec $E2E_KEEP_OPEN
EOF
  # The wrapper waits for a key before it starts the program, so that every
  # byte the program sends reaches the copy in $SDIR/raw; the key is sent
  # once its echo is off, so the pane never shows it.
  : >"$SDIR/raw"
  e2e_tmux new-session -d -s "$S" -x "$width" -y "$height" "bash '$SDIR/run.sh'"
  e2e_tmux pipe-pane -o -t "$S" "cat >> '$SDIR/raw'"
  e2e_wait_file "$SDIR/ready" || e2e_fail "session $S: the wrapper did not start"
  e2e_keys Enter
}

# The cursor shape that the program's last shape request (DECSCUSR) asked
# for: default, block, underline or bar; "none" before any request.
e2e_last_cursor_shape() {
  local last
  last=$(grep -aoE $'\e\\[[0-6]? q' "$SDIR/raw" | tail -n 1)
  case "$last" in
    "") echo none ;;
    $'\e[ q' | $'\e[0 q') echo default ;;
    $'\e[1 q' | $'\e[2 q') echo block ;;
    $'\e[3 q' | $'\e[4 q') echo underline ;;
    *) echo bar ;;
  esac
}

# e2e_wait_cursor_shape NAME SHAPE: waits until the last shape request is
# SHAPE.
e2e_wait_cursor_shape() {
  e2e_wait_output "$1" "$2" e2e_last_cursor_shape
}

# The pane as text (trailing blanks trimmed by tmux), then one line for the
# cursor: "-- cursor LINE,COLUMN" (from 1) when it is shown, "-- cursor
# hidden" when not.
e2e_pane_state() {
  e2e_tmux capture-pane -p -t "$S"
  printf -- '-- cursor %s\n' "$(e2e_tmux display -p -t "$S" \
    '#{?cursor_flag,#{e|+:#{cursor_y},1}#,#{e|+:#{cursor_x},1},hidden}')"
}

# e2e_state_is EXPECTED_FILE IGNORE_CURSOR: true when the pane's state, kept
# in $SDIR/state, is the expected file; with IGNORE_CURSOR 1 the cursor line
# reads "-- cursor any".
e2e_state_is() {
  e2e_pane_state >"$SDIR/state" 2>/dev/null
  if [ "$2" -eq 1 ]; then
    sed -i '$ s/^-- cursor .*/-- cursor any/' "$SDIR/state"
  fi
  cmp -s "$1" "$SDIR/state"
}

# e2e_wait_state NAME EXPECTED_FILE: waits until the pane shows exactly the
# expected file. A last line "-- cursor any" in it leaves the cursor out.
e2e_wait_state() {
  local name=$1 expected=$2
  local ignore_cursor=0
  [ "$(tail -n 1 "$expected")" == "-- cursor any" ] && ignore_cursor=1
  if e2e_poll "$E2E_TIMEOUT" e2e_state_is "$expected" "$ignore_cursor"; then
    e2e_pass "$name"
    return 0
  fi
  e2e_fail "$name" "after ${E2E_TIMEOUT}s the screen differs from $(basename "$expected") (- expected, + shown):"
  diff -u "$expected" "$SDIR/state" | sed -n '3,80p' | sed 's/^/    /'
  return 1
}

# e2e_wait_lines NAME FIRST_LINE TEXT...: waits until the pane's lines from
# FIRST_LINE on are the given texts (trailing blanks trimmed), for the
# screens of steps in between.
e2e_wait_lines() {
  e2e_wait_lines_of e2e_pane_text "$@"
}

# The pane as text, trailing blanks trimmed (by tmux).
e2e_pane_text() {
  e2e_tmux capture-pane -p -t "$S" 2>/dev/null
}

# e2e_wait_lines_of READER NAME FIRST_LINE TEXT...: as e2e_wait_lines, for
# the screen as the command READER prints it.
e2e_wait_lines_of() {
  local reader=$1 name=$2 first=$3
  shift 3
  local expected=$SDIR/expected.lines
  printf '%s\n' "$@" | sed 's/ *$//' >"$expected"
  if e2e_poll "$E2E_TIMEOUT" e2e_lines_are "$reader" "$first" $# "$expected"; then
    e2e_pass "$name"
    return 0
  fi
  e2e_fail "$name" "after ${E2E_TIMEOUT}s lines from $first differ (- expected, + shown):"
  diff -u "$expected" "$SDIR/shown.lines" | sed -n '3,40p' | sed 's/^/    /'
  return 1
}

# e2e_lines_are READER FIRST COUNT EXPECTED_FILE: true when COUNT lines from
# FIRST of what READER prints, kept in $SDIR/shown.lines, are the file.
e2e_lines_are() {
  "$1" | sed -n "${2},$(($2 + $3 - 1))p" >"$SDIR/shown.lines"
  cmp -s "$4" "$SDIR/shown.lines"
}

# e2e_wait_for NAME COMMAND...: waits until COMMAND succeeds.
e2e_wait_for() {
  local name=$1
  shift
  if e2e_poll "$E2E_TIMEOUT" "$@"; then
    e2e_pass "$name"
    return 0
  fi
  e2e_fail "$name" "after ${E2E_TIMEOUT}s still false: $*"
  return 1
}

# e2e_output_is WANT COMMAND...: true when COMMAND prints WANT; what it
# printed is left in E2E_GOT.
e2e_output_is() {
  local want=$1
  shift
  E2E_GOT=$("$@")
  [ "$E2E_GOT" == "$want" ]
}

# e2e_wait_output NAME WANT COMMAND...: waits until COMMAND prints WANT.
e2e_wait_output() {
  local name=$1 want=$2
  shift 2
  if e2e_poll "$E2E_TIMEOUT" e2e_output_is "$want" "$@"; then
    e2e_pass "$name"
    return 0
  fi
  e2e_fail "$name" "expected: $want" "actual:   $E2E_GOT"
  return 1
}

# e2e_pane_shows TEXT: true when TEXT is shown anywhere on the pane.
e2e_pane_shows() {
  e2e_pane_text | grep -qF -- "$1"
}

# e2e_wait_text NAME TEXT: waits until TEXT is shown anywhere on the pane.
e2e_wait_text() {
  local name=$1 text=$2
  if e2e_poll "$E2E_TIMEOUT" e2e_pane_shows "$text"; then
    e2e_pass "$name"
    return 0
  fi
  e2e_fail "$name" "after ${E2E_TIMEOUT}s not shown: $text" "the pane shows:"
  e2e_pane_text | sed 's/^/    | /'
  return 1
}

# e2e_first_child PID: prints the oldest child process of PID; false when it
# has none.
e2e_first_child() {
  pgrep -o -P "$1"
}

# e2e_program_pid: the process id of the program the scenario's wrapper
# started (the child of the pane's shell; a wrapper script that execs the
# program is that process), waited for up to the timeout; empty when there
# is none.
e2e_program_pid() {
  local shell_pid
  shell_pid=$(e2e_tmux display -p -t "$S" '#{pane_pid}' 2>/dev/null)
  [ -n "$shell_pid" ] && e2e_poll "$E2E_TIMEOUT" e2e_first_child "$shell_pid"
}

# e2e_signal_program NAME SIGNAL...: sends the signals, in turn, to the
# scenario's program and sets E2E_PROGRAM_PID to its process id. Without a
# program process the check NAME fails, the session ends and the call
# returns false.
e2e_signal_program() {
  local name=$1 signal
  shift
  E2E_PROGRAM_PID=$(e2e_program_pid)
  if [ -z "$E2E_PROGRAM_PID" ]; then
    e2e_fail "$name" "no program process under the pane's shell"
    e2e_end_session
    return 1
  fi
  for signal in "$@"; do
    kill -s "$signal" "$E2E_PROGRAM_PID"
  done
}

# e2e_wait_cursor NAME "LINE,COLUMN"|hidden: waits for the cursor mark.
e2e_wait_cursor() {
  e2e_wait_output "$1" "-- cursor $2" e2e_pane_cursor
}

# The cursor line of e2e_pane_state.
e2e_pane_cursor() {
  e2e_pane_state | tail -n 1
}

# e2e_wait_bells NAME COUNT: waits until the scenario has heard COUNT bells.
e2e_wait_bells() {
  local name=$1 want=$2
  if e2e_poll "$E2E_TIMEOUT" e2e_bells_at_least "$want"; then
    e2e_expect_eq "$name" "$want" "$E2E_GOT"
    return
  fi
  e2e_fail "$name" "expected $want bells, heard $E2E_GOT"
  return 1
}

# e2e_bells_at_least COUNT: true when the scenario has heard COUNT bells or
# more; the count heard is left in E2E_GOT.
e2e_bells_at_least() {
  E2E_GOT=$(wc -l <"$SDIR/bells")
  [ "$E2E_GOT" -ge "$1" ]
}

# e2e_keys KEY...: tmux key names (Enter, Home, IC, DC, C-Left, F1, ...).
e2e_keys() {
  e2e_tmux send-keys -t "$S" "$@"
}

# e2e_type TEXT: the characters of TEXT as typed.
e2e_type() {
  e2e_tmux send-keys -t "$S" -l -- "$1"
}

# e2e_answer TEXT...: each text typed and ended with Enter.
e2e_answer() {
  local a
  for a in "$@"; do
    [ -n "$a" ] && e2e_type "$a"
    e2e_keys Enter
  done
}

# e2e_wait_exit NAME [KEY]: waits until the program has ended. With KEY,
# the key is pressed again and again until then (the key wait of the exit
# sequence discards keys typed during its pause). Sets E2E_STATUS.
e2e_wait_exit() {
  e2e_wait_status "$1" "$SDIR/status" "${2:-}"
}

# e2e_wait_status NAME FILE [KEY]: as e2e_wait_exit, for a program whose
# wrapper writes its exit status to FILE.
e2e_wait_status() {
  local name=$1 file=$2 key=${3:-}
  local next_key=0
  if ! e2e_poll "$E2E_TIMEOUT" e2e_exists_or_press "$file" "$key"; then
    e2e_fail "$name" "the program did not end within ${E2E_TIMEOUT}s"
    E2E_STATUS=none
    return 1
  fi
  E2E_STATUS=$(cat "$file")
  e2e_pass "$name"
}

# e2e_exists_or_press FILE KEY: true when FILE exists; else presses KEY
# (unless it is empty) when the caller's next_key time, in milliseconds,
# has come, and sets that time 200 ms on.
e2e_exists_or_press() {
  [ -e "$1" ] && return 0
  local now
  now=$(e2e_now_ms)
  if [ -n "$2" ] && [ "$now" -ge "$next_key" ]; then
    e2e_keys "$2"
    next_key=$((now + 200))
  fi
  return 1
}

# e2e_expect_line_settings NAME: the terminal's line settings after the run
# are those from before it.
e2e_expect_line_settings() {
  e2e_expect_eq "$1: terminal line settings restored" "$(cat "$SDIR/stty.before")" \
    "$(cat "$SDIR/stty.after")"
}

# e2e_check_end NAME STATUS: the exit status and the terminal as it was
# before the run: the same line settings, the normal screen, the cursor
# shown, autowrap on, no insert mode, no keypad or mouse modes.
e2e_check_end() {
  local name=$1 want=$2
  e2e_expect_eq "$name: exit status" "$want" "$E2E_STATUS"
  e2e_expect_line_settings "$name"
  e2e_expect_eq "$name: terminal modes restored" \
    "alternate=0 cursor=1 wrap=1 insert=0 keypad=0,0 mouse=0,0,0 origin=0" \
    "$(e2e_tmux display -p -t "$S" 'alternate=#{alternate_on} cursor=#{cursor_flag} wrap=#{wrap_flag} insert=#{insert_flag} keypad=#{keypad_flag},#{keypad_cursor_flag} mouse=#{mouse_any_flag},#{mouse_button_flag},#{mouse_all_flag} origin=#{origin_flag}')"
  e2e_wait_cursor_shape "$name: terminal's own cursor shape given back" default
}

# Ends the scenario's session.
e2e_end_session() {
  e2e_tmux kill-session -t "$S" 2>/dev/null
}
