#!/usr/bin/env bash
# User-space instructions per batch cycle of the node build beside this
# machine's program (valgrind's callgrind; node run with --smc-check=all
# for the code it compiles as it goes): the count of 1,001 worked cycles
# less that of one cycle, over 1,000. A measurement to read, not a test.
#   bench/node_cycles.sh [WEB_BUILD [NATIVE_BUILD]]   default: build-web build
set -euo pipefail
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WEB=${1:-$SOURCE/build-web}
NATIVE=${2:-$SOURCE/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-node-cycles.XXXXXX")
trap 'rm -rf "$work"' EXIT

cycle='80\n4\nN\n6\n50\n5\n40\n'
printf '%b' "${cycle}x" >"$work/one"
{
  for _ in $(seq 1000); do printf '%b' "${cycle}r\n"; done
  printf '%b' "${cycle}x"
} >"$work/many"

# instructions INPUT COMMAND...: callgrind's count of the whole run.
instructions() {
  local input=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" >/dev/null 2>"$work/log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}

for program in node native; do
  if [ "$program" = node ]; then
    command=(--smc-check=all node --no-experimental-fetch "$WEB/talmoren.js")
  else
    command=("$NATIVE/talmoren")
  fi
  one=$(instructions "$work/one" "${command[@]}")
  many=$(instructions "$work/many" "${command[@]}")
  echo "$program: $(((many - one) / 1000)) instructions per cycle ($one for one cycle, $many for 1,001)"
done
