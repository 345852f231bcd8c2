#!/usr/bin/env bash
# The WebAssembly build and its tests: the set-up (tools/setup --web), the
# -Werror build of site/ and of the node program, the node program against
# this machine's (tests/cross/compare.py: the batch fixtures, the worked
# cycles with their pages, 20,000 generated answer sets), then node's test
# runner on tests/browser/: the page in headless chromium, and the node
# program against this machine's on the printer that cannot be opened, the
# command line and a reader that goes away.
#   tests/browser/run.sh [NATIVE_BUILD [WEB_BUILD]]    default: build build-web
# NATIVE_BUILD holds this machine's program (the talmoren target built).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
native=${1:-build}
web=${2:-build-web}
jobs=$(nproc)
sets=${TALMOREN_WEB_SETS:-20000}
mkdir -p "$native"

tools/setup --web >"$native/setup-web.log" 2>&1 || { cat "$native/setup-web.log"; exit 1; }
tail -n 1 "$native/setup-web.log"
cmake -S . -B "$web" --toolchain cmake/toolchain-web.cmake -DTALMOREN_WERROR=ON >"$native/configure-web.log" 2>&1 ||
  { cat "$native/configure-web.log"; exit 1; }
cmake --build "$web" -j"$jobs" >"$native/build-web.log" 2>&1 || { tail -n 50 "$native/build-web.log"; exit 1; }
python3 tests/cross/compare.py "$web" "$native" --jobs "$jobs" --sets "$sets"
TALMOREN_SITE="$PWD/$web/site" TALMOREN_WEB_BUILD="$PWD/$web" TALMOREN_NATIVE_BUILD="$PWD/$native" \
  node --test --test-concurrency=1 --test-reporter=tap tests/browser/
