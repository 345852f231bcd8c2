#!/usr/bin/env bash
# The long run of the arithmetic's proofs: every Extended operation against
# the x87 (on x86 only) and every function's fast form against MPFR, with
# COUNT random operand sets per operation and per function (the test suite's
# own run uses 2,000,000 and 40,000).
# Usage: bench/arith_differential.sh [COUNT] [BUILD_FOLDER]
#   COUNT defaults to 50,000,000; BUILD_FOLDER to build-arith beside the source.
set -u

SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
COUNT=${1:-50000000}
BUILD=${2:-$SOURCE/build-arith}

case "$COUNT" in
  '' | *[!0-9]*)
    echo "arith_differential: COUNT must be a whole number, not '$COUNT'" >&2
    exit 2
    ;;
esac

bash "$SOURCE/tools/setup" --test || exit 1
mkdir -p "$BUILD"
if ! { cmake -S "$SOURCE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTALMOREN_TESTS=ON &&
  cmake --build "$BUILD" --target test_numbers -j4; } >"$BUILD/arith-build.log" 2>&1; then
  tail -n 30 "$BUILD/arith-build.log"
  echo "build failed"
  exit 1
fi

# The function checks call MPFR at 256 bits for every argument: a tenth of
# the count keeps the two parts of the run about as long.
TALMOREN_DIFFERENTIAL_COUNT=$COUNT TALMOREN_ELEMENTARY_COUNT=$((COUNT / 10)) \
  "$BUILD/test_numbers" --gtest_filter='X87.*:Elementary.*'
