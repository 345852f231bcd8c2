#!/usr/bin/env bash
# The printer end to end: the program runs inside tmux at 80x25 with LPT1
# naming a pseudo-terminal that stands for the printer; a small reader on its
# other side keeps every byte the printer receives. A worked cycle printed
# twice gives two 66-line pages with CR LF line ends; a printer that is out
# of paper or missing ends the program with the fault report on the screen.
set -uo pipefail

TALMOREN=${TALMOREN:?TALMOREN must name the program}
[[ -x $TALMOREN ]] || { echo "FAIL: $TALMOREN not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is needed for this test"; exit 1; }
command -v python3 >/dev/null || { echo "FAIL: python3 is needed for this test"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
WORK=$(mktemp -d)
SOCKET=talmoren-prn-$$-$RANDOM
tm() { tmux -L "$SOCKET" -u "$@"; }
reader_pid=
cleanup() {
  tm kill-server 2>/dev/null
  [[ -n $reader_pid ]] && kill "$reader_pid" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Polls until the command succeeds or the time runs out (seconds).
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= end)); then
      fail "timed out waiting for $what"
      return 1
    fi
    sleep 0.05
  done
}

capture() { tm capture-pane -p -t "$1"; }
screen_has() { capture "$1" | grep -qF -- "$2"; }
file_ready() { [[ -s $1 ]]; }
key_ends() {
  tm send-keys -t "$1" a
  sleep 0.2
  file_ready "$WORK/$1.status"
}
file_size_is() { [[ $(stat -c %s "$1" 2>/dev/null) == "$2" ]]; }

# The printer: a pseudo-terminal whose slave path is written to $1.path and
# whose every byte is appended to $1.bytes. The reader keeps the slave open
# itself, so the program may open and close it as often as it likes.
start_printer() {
  python3 - "$1" <<'PY' &
import os, sys
base = sys.argv[1]
master, slave = os.openpty()
with open(base + ".bytes", "wb"):
    pass
with open(base + ".path.tmp", "w") as f:
    f.write(os.ttyname(slave))
os.rename(base + ".path.tmp", base + ".path")
with open(base + ".bytes", "ab", buffering=0) as out:
    while True:
        data = os.read(master, 4096)
        if not data:
            break
        out.write(data)
PY
  reader_pid=$!
  wait_for 10 "printer reader ready" file_ready "$1.path"
}

# Starts the program in its own 80x25 session with LPT1 set as given; its
# exit status lands in $WORK/$name.status.
start() {
  local name=$1 lpt1=$2
  cat >"$WORK/$name.sh" <<SCRIPT
LPT1='$lpt1' "$TALMOREN"
echo \$? > "$WORK/$name.status"
echo "program ended"
exec sleep 600
SCRIPT
  tm new-session -d -x 80 -y 25 -s "$name" -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 "bash $WORK/$name.sh"
}

# Answers the seven questions, waiting for each prompt.
answer_all() {
  local name=$1
  shift
  local prompts=("WIND SPEED" "PROJECTED AREA" "TUBULAR" "AREA OF ANTENNA" "HEIGHT OF TOWER"
    "HT. OF ANTENNA" "GUY POINT")
  local i=0 answer
  for answer in "$@"; do
    wait_for 10 "$name: prompt ${prompts[i]}" screen_has "$name" "${prompts[i]}" || return 1
    tm send-keys -t "$name" -l "$answer"
    tm send-keys -t "$name" Enter
    i=$((i + 1))
  done
}

key_menu="HIT 'P' TO PRINT ---'X' TO EXIT or ANY KEY TO REDO"
after_menu="HIT 'X' TO EXIT or ANY KEY TO REDO"

# The page the worked cycle gives, as the printer must receive it.
expected_page() {
  printf '\r\n\r\n'
  printf '%s\r\n' \
    "WITH THE GIVEN WIND SPEED OF 80 MPH, AND AN ANTENNA AREA OF 6 S.F.," \
    "YOUR 50 FOOT HIGH NON-TUBULAR TOWER WITH THE ANTENNA 5 FEET ABOVE THE" \
    "TOP OF ITS 4 S.F. PROJECTED AREA, AND GUYS 40 FEET FROM THE BASE" \
    "HAS THE FOLLOWING CHARACTERISTICS :"
  printf '\r\n\r\n'
  printf '%s\r\n' \
    "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS." \
    "REQUIRED LENGTH OF GUY WIRE ------- 64 FT." \
    "HORIZ. FORCE AT TOP OF TOWER ------ 220.2 LBS." \
    "MIN. ADDED DOWN LOAD ON TOWER ----- 275.2 LBS." \
    "MAX. ADDED DOWN LOAD ON TOWER ----- 550.4 LBS." \
    "TIP OVER MOMENT W/O GUYS ---------- 11008 FT. LBS."
  for _ in $(seq 36); do printf '\r\n'; done
  printf '%s\r\n' "THANKS TO THE AUTHORS OF TALMOREN"
  for _ in $(seq 15); do printf '\r\n'; done
}

# 1. Two reports in one run reach the printer unchanged, one after the other.
start_printer "$WORK/lp"
expected_page >"$WORK/page"
cat "$WORK/page" "$WORK/page" >"$WORK/two-pages"
page_size=$(stat -c %s "$WORK/page")
start two "$(cat "$WORK/lp.path")"
if answer_all two 80 4 N 6 50 5 40 &&
  wait_for 10 "two: key menu" screen_has two "$key_menu"; then
  tm send-keys -t two p
  wait_for 20 "two: first page printed" file_size_is "$WORK/lp.bytes" "$page_size"
  wait_for 10 "two: after-report menu" screen_has two "$after_menu"
  cmp -s "$WORK/page" "$WORK/lp.bytes" || {
    fail "two: the first page differs"
    diff <(od -c "$WORK/page") <(od -c "$WORK/lp.bytes") | head -20
  }
  tm send-keys -t two p # any key but X: a new cycle
  if answer_all two 80 4 N 6 50 5 40 &&
    wait_for 10 "two: key menu again" screen_has two "$key_menu"; then
    tm send-keys -t two P
    wait_for 20 "two: second page printed" file_size_is "$WORK/lp.bytes" "$((2 * page_size))"
    wait_for 10 "two: after-report menu again" screen_has two "$after_menu"
    cmp -s "$WORK/two-pages" "$WORK/lp.bytes" || fail "two: the two pages differ from the expected"
    tm send-keys -t two x
    wait_for 10 "two: program ends" file_ready "$WORK/two.status"
    [[ $(cat "$WORK/two.status" 2>/dev/null) == 0 ]] || fail "two: exit status is not 0"
  fi
fi

# 2. Faults of the printer: the report line on the screen, nothing printed.
#    /dev/full stands for a printer without paper; a missing path for none.
missing=$WORK/no-such-printer
for case_text in "full:/dev/full:Out of paper" "missing:$missing:Device unavailable"; do
  IFS=: read -r name lpt1 message <<<"$case_text"
  [[ $name == full && ! -w /dev/full ]] && continue
  start "$name" "$lpt1"
  if answer_all "$name" 80 4 N 6 50 5 40 &&
    wait_for 10 "$name: key menu" screen_has "$name" "$key_menu"; then
    tm send-keys -t "$name" p
    wait_for 10 "$name: fault report" screen_has "$name" "$message in module TALMOREN at address " ||
      capture "$name"
    screen_has "$name" "$after_menu" && fail "$name: the after-report menu was shown"
    wait_for 10 "$name: key wait" screen_has "$name" "Hit any key to return to system"
    # Keys typed during the pause before the wait are discarded: type until
    # one is taken.
    wait_for 10 "$name: program ends" key_ends "$name"
  fi
done
[[ -e $missing ]] && fail "missing: the printer path was created"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "printer end-to-end: all checks passed"
