#!/usr/bin/env bash
# The calculator with standard input and output redirected: every case feeds
# a byte stream and compares standard output byte for byte (CR LF included)
# with a fixture in fixtures/batch, and the exit status with the table. The
# printing cases send the page to a pseudo-terminal printer and compare it
# with fixtures/page.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install_program

# run_case NAME INPUT STATUS OUTPUT_FIXTURE [PAGE_FIXTURE...]
# INPUT is a printf format. With page fixtures, LPT1 names a pseudo-terminal
# and what it receives must be those pages, one after the other. The array
# CASE_ENV adds environment entries for the next case only; CASE_PRINTER=file
# makes the next case's printer an empty regular file instead, which must
# hold the pages after the run.
CASE_ENV=()
CASE_PRINTER=pty
run_case() {
  local name=$1 input=$2 want_status=$3 out_fixture=$4
  shift 4
  local dir=$E2E_TMP/batch-$name
  mkdir -p "$dir"
  # shellcheck disable=SC2059
  printf "$input" >"$dir/in"
  local env_args=(-u LPT1 -u NO87 "${CASE_ENV[@]}")
  local printer=$CASE_PRINTER
  CASE_ENV=()
  CASE_PRINTER=pty
  if [ $# -gt 0 ]; then
    if [ "$printer" == file ]; then
      E2E_PRINTER_OUT=$dir/report.prn
      : >"$E2E_PRINTER_OUT"
      env_args+=("LPT1=$E2E_PRINTER_OUT")
    else
      e2e_start_printer "$name"
      env_args+=("LPT1=$E2E_PRINTER_DEVICE")
    fi
    cat "$@" >"$dir/pages"
  fi
  local status=0
  timeout "$((E2E_TIMEOUT * 2))" env "${env_args[@]}" "$E2E_PROGRAM" <"$dir/in" >"$dir/out" \
    2>"$dir/err" || status=$?
  e2e_expect_eq "$name: exit status" "$want_status" "$status"
  e2e_expect_file "$name: standard output" "$E2E_FIXTURES/batch/$out_fixture" "$dir/out"
  if [ -s "$dir/err" ]; then
    e2e_fail "$name: nothing on standard error" "$(head -c 2000 "$dir/err")"
  else
    e2e_pass "$name: nothing on standard error"
  fi
  if [ $# -gt 0 ]; then
    e2e_wait_printer_bytes "$E2E_PRINTER_OUT" "$(stat -c %s "$dir/pages")"
    e2e_expect_file "$name: printed page" "$dir/pages" "$E2E_PRINTER_OUT"
    local lines
    lines=$(grep -c $'\r$' "$E2E_PRINTER_OUT")
    e2e_expect_eq "$name: lines ending CR LF on the paper" "$(($# * 66))" "$lines"
  fi
}

if [ -n "${TALMOREN_BUILD:-}" ]; then
  if [ -f "$E2E_TMP/prefix/share/man/man1/talmoren.1.gz" ]; then
    e2e_pass "install layout: bin/talmoren and share/man/man1/talmoren.1.gz"
  else
    e2e_fail "install layout: bin/talmoren and share/man/man1/talmoren.1.gz" "no manual page installed"
  fi
fi

N='80\n4\nN\n6\n50\n5\n40\n'
Y='80\n4\nY\n6\n50\n5\n40\n'
PAGES=$E2E_FIXTURES/page

# name            input                                   status output
run_case cycle_n "${N}x" 0 cycle_n.out
run_case cycle_y "${Y}X" 0 cycle_y.out
run_case cr_line_ends '80\r4\rN\r6\r50\r5\r40\rx' 0 cycle_n.out
run_case menu_at_end_of_input "$N" 0 cycle_n.out
run_case refusals '1,000\n12.5%%\n1E39\n'"${N}x" 0 refusals.out
run_case restart '80\n4\nN\n6\n-1\n5\n40\n80\n4\nN\n6\n50\n5\n0\n'"${N}x" 0 restart.out
# Backspace, Esc, a typed blank that scans away, and Ctrl-G's bell.
run_case edits '81\b0\n4 \nQ\033N\n6\n5\a0\n5\n40\nx' 0 edits.out
run_case fault_division '100\n10\nN\n5\n0\n10\n50\n' 1 fault_division.out
run_case fault_zero_by_zero '100\n10\nN\n5\n0\n0\n50\n' 1 fault_zero_by_zero.out
run_case fault_wind '3E+20\n' 1 fault_wind.out
run_case end_of_input_in_answer '80\n' 1 eof_answer.out
run_case empty_input '' 1 eof_empty.out
run_case break '12\003' 130 break.out
# A tower of 1E30 feet: its figures take an argument beyond the fast forms
# of the functions, so MPFR is loaded to compute them.
run_case tall_tower '80\n4\nY\n6\n1e30\n5\n40\nX' 0 tall_tower.out
# The start-up entry is written before anything else, its leading blanks
# skipped; an entry of blanks only writes nothing.
CASE_ENV=("NO87=   ABC")
run_case start_up_entry "${N}x" 0 start_up_entry.out
CASE_ENV=("NO87=   ")
run_case blank_start_up_entry "${N}x" 0 cycle_n.out
run_case print "${N}px" 0 print_n.out "$PAGES/page_n.prn"
# Answer files as editors write them: the LF of a CR LF pair is part of that
# line end at a key menu too, and the line end right after a menu key goes
# with the key.
R='80\r\n4\r\nN\r\n6\r\n50\r\n5\r\n40\r\n'
run_case crlf_key_on_its_own_line "${R}x\r\n" 0 cycle_n.out
run_case crlf_input_ends_at_the_menu "$R" 0 cycle_n.out
run_case lf_redo_on_its_own_line "${N}r\n${N}x\n" 0 two_cycles_n.out
run_case crlf_redo_on_its_own_line "${R}r\r\n${R}x\r\n" 0 two_cycles_n.out
run_case empty_line_as_the_key "${N}\n${N}x" 0 two_cycles_n.out
run_case crlf_print_then_exit "${R}p\r\nx\r\n" 0 print_n.out "$PAGES/page_n.prn"
# P at the after-report menu starts a new cycle like any other key.
run_case print_twice "${N}pp${Y}pX" 0 print_twice.out "$PAGES/page_n.prn" "$PAGES/page_y.prn"
# The worked cycles printed to a file standing for the printer: each page is
# added at the file's end.
CASE_PRINTER="file"
run_case print_to_file "${N}px" 0 print_n.out "$PAGES/page_n.prn"
CASE_PRINTER="file"
run_case print_twice_to_file "${N}pp${Y}pX" 0 print_twice.out "$PAGES/page_n.prn" "$PAGES/page_y.prn"

e2e_finish
