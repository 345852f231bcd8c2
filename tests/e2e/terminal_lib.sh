# shellcheck shell=bash
# Shared by the scripts of the calculator on a terminal of their own kind
# (terminal_kinds_test.sh, terminal_cases_test.sh): the fixtures and answers
# they use, a wrapper script in place of the program, and the environment of
# a terminal that cannot address its cursor. Source it after lib.sh and
# e2e_start_tmux, once E2E_PROGRAM is the installed program.

# shellcheck disable=SC2034  # the globals are read by the sourcing scripts
SCREENS=$E2E_FIXTURES/screen
ANSWERS_N=(80 4 N 6 50 5 40)
BANNER="TALMOREN GUYED TOWER CALCULATOR - WRITTEN BY THE AUTHORS OF TALMOREN"

# with_wrapper NAME BODY: makes E2E_PROGRAM a shell script whose BODY runs
# the program ("$P" in BODY); the script's status is what BODY makes it (the
# program's where BODY execs it or exits with its status). The real program
# stays in REAL_PROGRAM.
REAL_PROGRAM=${E2E_PROGRAM:?source terminal_lib.sh once the program is installed}
with_wrapper() {
  local file=$E2E_TMP/$1.wrapper.sh
  {
    echo '#!/bin/bash'
    printf 'P=%q\n' "$REAL_PROGRAM"
    printf '%s\n' "$2"
  } >"$file"
  chmod +x "$file"
  E2E_PROGRAM=$file
}
plain_program() {
  E2E_PROGRAM=$REAL_PROGRAM
}

# dumb_term_env dumb|unset|empty: the env command that runs a program with
# TERM=dumb, with TERM unset or with TERM empty.
dumb_term_env() {
  case $1 in
    dumb) echo "env TERM=dumb" ;;
    unset) echo "env -u TERM" ;;
    empty) echo "env TERM=" ;;
    *) echo "dumb_term_env: no such kind: $1" >&2; return 1 ;;
  esac
}
