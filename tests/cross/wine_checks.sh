# The checks of the Windows tests, sourced by each: the count of checks and
# of failures, and a line "ok: NAME" or "FAILED: NAME: ..." for each.
# check NAME ACTUAL EXPECTED; same_file NAME FILE EXPECTED_FILE
# shellcheck shell=bash
failures=0
checks=0
check() {
  checks=$((checks + 1))
  if [ "$2" = "$3" ]; then echo "ok: $1"; else
    echo "FAILED: $1: expected [$3], got [$2]"
    failures=$((failures + 1))
  fi
}
same_file() {
  checks=$((checks + 1))
  if cmp -s "$2" "$3"; then echo "ok: $1"; else
    echo "FAILED: $1: $2 differs from $3: $(cmp "$2" "$3" 2>&1 | head -n 1)"
    failures=$((failures + 1))
  fi
}
