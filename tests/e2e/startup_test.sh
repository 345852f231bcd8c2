#!/usr/bin/env bash
# The start of the program as the Debian package builds it (debian/rules:
# Debian's compiler and linker flags with every hardening feature, immediate
# binding among them, and the C++ run-time as the shared library) costs at
# most 2,000,000 instructions up to the first question on a terminal, as
# the README states. The program is built here in a folder of its own with
# those flags; callgrind counts its instructions (tests/e2e/startup_count.py).
# Beside the count, the floor that no program of the kind goes below: a C++
# program that does nothing but use the shared C++ run-time, linked alike.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}
BOUND=2000000

for tool in valgrind dpkg-buildflags; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (tools/setup --test installs it)"
    exit 77
  fi
done
e2e_have_pyte || exit 1

# The package's flags: the hardening options debian/rules exports, and the
# C++ run-time linked as it links it.
DEB_BUILD_MAINT_OPTIONS=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' "$SOURCE/debian/rules")
export DEB_BUILD_MAINT_OPTIONS
static_runtime=ON
if grep -q -- '-DTALMOREN_STATIC_CXX_RUNTIME=OFF' "$SOURCE/debian/rules"; then
  static_runtime=OFF
fi
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
echo "flags: $CXXFLAGS | $LDFLAGS | shared C++ run-time: $([ "$static_runtime" = OFF ] && echo yes || echo no)"

BUILD=$E2E_TMP/package-build
if ! { cmake -S "$SOURCE" -B "$BUILD" -DCMAKE_BUILD_TYPE=None -DTALMOREN_TESTS=OFF \
  -DTALMOREN_WERROR=OFF "-DTALMOREN_STATIC_CXX_RUNTIME=$static_runtime" &&
  e2e_foreground cmake --build "$BUILD" --target talmoren -j"$(e2e_build_jobs)"; } \
  >"$E2E_TMP/build.log" 2>&1; then
  e2e_fail "the program builds with the package's flags" "$(tail -n 30 "$E2E_TMP/build.log")"
  e2e_finish
fi
if readelf -d "$BUILD/talmoren" | grep -q 'BIND_NOW'; then
  e2e_pass "the program binds its symbols at the start, as the package's does"
else
  e2e_fail "the program binds its symbols at the start, as the package's does" \
    "$(readelf -d "$BUILD/talmoren" | grep -i flags)"
fi

count=$(e2e_foreground "$E2E_PYTHON" "$E2E_DIR/startup_count.py" "$BUILD/talmoren" \
  "$E2E_FIXTURES/screen/first_question.txt" "$E2E_TMP/callgrind.start" "$((E2E_TIMEOUT * 4))" \
  "$E2E_TMP")
if [[ $count =~ ^[0-9]+$ ]] && [ "$count" -le "$BOUND" ]; then
  e2e_pass "start to the first question: $count instructions (at most $BOUND)"
else
  e2e_fail "start to the first question: at most $BOUND instructions" "counted: $count" \
    "$(callgrind_annotate --inclusive=yes "$E2E_TMP/callgrind.start" 2>/dev/null | sed -n '20,45p')"
fi

# The floor, for reading the count: the dynamic loader's work for the shared
# C++ run-time alone.
cat >"$E2E_TMP/nothing.cpp" <<'CPP'
#include <cstdio>
#include <string>
int main(int argc, char**) {
  const std::string text(static_cast<std::size_t>(argc) * 20, '-');
  std::puts(text.c_str());
}
CPP
runtime_flags=()
[ "$static_runtime" = OFF ] || runtime_flags=(-static-libstdc++ -static-libgcc)
# shellcheck disable=SC2086  # the flags are words
if c++ $CXXFLAGS "$E2E_TMP/nothing.cpp" -o "$E2E_TMP/nothing" $LDFLAGS "${runtime_flags[@]}" \
  2>"$E2E_TMP/nothing.log"; then
  env -i "HOME=$E2E_TMP" LC_ALL=C.UTF-8 "TALMOREN_E2E_RUN=$TALMOREN_E2E_RUN" \
    valgrind --tool=callgrind --callgrind-out-file="$E2E_TMP/callgrind.nothing" \
    "$E2E_TMP/nothing" >/dev/null 2>&1
  floor=$(awk '/^summary:/ { print $2 }' "$E2E_TMP/callgrind.nothing")
  echo "floor: $floor instructions for a C++ program that does nothing, linked alike"
  if [[ $count =~ ^[0-9]+$ ]] && [[ $floor =~ ^[0-9]+$ ]]; then
    echo "the program's own share: $((count - floor)) instructions"
  fi
fi

e2e_finish
