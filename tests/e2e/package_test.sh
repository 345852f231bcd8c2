#!/usr/bin/env bash
# The Debian package and the install layout: cpack makes
# talmoren_<version>_<arch>.deb with the stripped program, the compressed
# manual page and the copyright file, a description, and a Depends that
# covers the package of every shared library the program links; unpacked
# into a private root, the program works in batch mode. `cmake --install`
# gives the same files under its prefix.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BUILD=${TALMOREN_BUILD:?set TALMOREN_BUILD}
SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
ARCH=$(dpkg --print-architecture)
WANT_FILES=$'bin/talmoren\nshare/doc/talmoren/copyright\nshare/man/man1/talmoren.1.gz'

# files_under ROOT: the regular files below ROOT, sorted, relative to it.
files_under() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# check_layout NAME ROOT: the three files and nothing else, each as made.
check_layout() {
  local name=$1 root=$2
  e2e_expect_eq "$name: files" "$WANT_FILES" "$(files_under "$root")"
  if [ -f "$root/share/man/man1/talmoren.1.gz" ] &&
    zcat "$root/share/man/man1/talmoren.1.gz" | cmp -s - "$SOURCE/doc/talmoren.1"; then
    e2e_pass "$name: manual page is doc/talmoren.1, gzipped"
  else
    e2e_fail "$name: manual page is doc/talmoren.1, gzipped"
  fi
  e2e_expect_file "$name: copyright file" "$SOURCE/doc/copyright" "$root/share/doc/talmoren/copyright"
  local status=0
  printf '80\n4\nN\n6\n50\n5\n40\nx' | timeout "$((E2E_TIMEOUT * 2))" env -u LPT1 -u NO87 \
    "$root/bin/talmoren" >"$E2E_TMP/$name.out" 2>&1 || status=$?
  e2e_expect_eq "$name: batch run ends with status 0" 0 "$status"
  e2e_expect_file "$name: batch run writes the worked cycle" "$E2E_FIXTURES/batch/cycle_n.out" \
    "$E2E_TMP/$name.out"
  e2e_expect_eq "$name: --version" "talmoren $VERSION" "$("$root/bin/talmoren" --version)"
}

# --- cmake --install -----------------------------------------------------------
if cmake --install "$BUILD" --prefix "$E2E_TMP/prefix" >"$E2E_TMP/install.log" 2>&1; then
  check_layout install "$E2E_TMP/prefix"
else
  e2e_fail "cmake --install" "$(tail -n 20 "$E2E_TMP/install.log")"
fi

# --- the package -----------------------------------------------------------------
if ! (cd "$BUILD" && cpack -G DEB -B "$E2E_TMP/pkg") >"$E2E_TMP/cpack.log" 2>&1; then
  e2e_fail "cpack -G DEB" "$(tail -n 30 "$E2E_TMP/cpack.log")"
  e2e_finish
fi
DEB=$E2E_TMP/pkg/talmoren_${VERSION}_${ARCH}.deb
if [ ! -f "$DEB" ]; then
  e2e_fail "package file talmoren_${VERSION}_${ARCH}.deb" "$(ls "$E2E_TMP/pkg")"
  e2e_finish
fi
e2e_pass "package file talmoren_${VERSION}_${ARCH}.deb"

field() { dpkg-deb -f "$DEB" "$1"; }
e2e_expect_eq "control: Package" talmoren "$(field Package)"
e2e_expect_eq "control: Version" "$VERSION" "$(field Version)"
e2e_expect_eq "control: Architecture" "$ARCH" "$(field Architecture)"
description=$(field Description)
if [ "$(head -n 1 <<<"$description")" != "" ] && [ "$(wc -l <<<"$description")" -ge 3 ]; then
  e2e_pass "control: a summary line and a long description"
else
  e2e_fail "control: a summary line and a long description" "$description"
fi

# Contents as dpkg-deb lists them: the files under /usr, owned by root.
listed=$(dpkg-deb -c "$DEB" | awk '$1 ~ /^-/ {print $2 " " $6}' | LC_ALL=C sort)
# shellcheck disable=SC2001  # a prefix on every line
e2e_expect_eq "contents: the three files, owned by root" \
  "$(sed 's|^|root/root ./usr/|' <<<"$WANT_FILES")" "$listed"

ROOT=$E2E_TMP/root
dpkg-deb -x "$DEB" "$ROOT"
check_layout package "$ROOT/usr"

# Stripped: no symbol table and no debugging sections left.
if readelf -S "$ROOT/usr/bin/talmoren" | grep -qE '\.symtab|\.debug_'; then
  e2e_fail "package: /usr/bin/talmoren is stripped" "$(readelf -S "$ROOT/usr/bin/talmoren" | grep -E 'symtab|debug')"
else
  e2e_pass "package: /usr/bin/talmoren is stripped"
fi

# Depends: every shared library the program needs, found as the dynamic
# loader finds it, belongs to a package that Depends names with a version.
depends=$(field Depends)
# depends_names PACKAGE [VERSIONED]: Depends has "PACKAGE" or
# "PACKAGE (>= VERSION)"; with VERSIONED only the latter.
depends_names() {
  local entry
  IFS=',' read -ra entries <<<"$depends"
  for entry in "${entries[@]}"; do
    entry=${entry# }
    [[ "$entry" == "$1 (>= "*")" ]] && return 0
    [ -z "${2:-}" ] && [ "$entry" == "$1" ] && return 0
  done
  return 1
}
# The shared libraries' own version rules give the C library a least version.
if depends_names libc6 versioned; then
  e2e_pass "Depends: libc6 with the least version its symbols need"
else
  e2e_fail "Depends: libc6 with the least version its symbols need" "Depends: $depends"
fi
needed=$(readelf -d "$ROOT/usr/bin/talmoren" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
  e2e_fail "package: the program needs shared libraries" "readelf shows none"
fi
for lib in $needed; do
  path=$(ldd "$ROOT/usr/bin/talmoren" | awk -v lib="$lib" '$1 == lib {print $3}')
  real=$(readlink -f "$path")
  owner=$(dpkg -S "$real" 2>/dev/null || dpkg -S "$path" 2>/dev/null)
  owner=${owner%%:*}
  if [ -z "$owner" ]; then
    e2e_fail "Depends: $lib" "no package owns $path"
  elif depends_names "$owner"; then
    e2e_pass "Depends: $lib from $owner"
  else
    e2e_fail "Depends: $lib from $owner" "Depends: $depends"
  fi
done

# Recommends: every library the program loads itself at run time (a
# "lib*.so.N" name in the program, not among the linked ones) belongs to a
# package that Depends or Recommends names.
recommends=$(field Recommends)
loaded=$(strings -a "$ROOT/usr/bin/talmoren" | grep -xE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' | LC_ALL=C sort -u)
for lib in $loaded; do
  grep -qxF "$lib" <<<"$needed" && continue
  path=$(/sbin/ldconfig -p | awk -v lib="$lib" '$1 == lib {print $NF; exit}')
  owner=$( { dpkg -S "$(readlink -f "$path")" || dpkg -S "$path"; } 2>/dev/null | head -n 1)
  owner=${owner%%:*}
  if [ -z "$owner" ]; then
    e2e_fail "loaded at run time: $lib" "no package owns '${path}'"
  elif depends_names "$owner" || [[ ", $recommends," == *", $owner,"* ]]; then
    e2e_pass "loaded at run time: $lib from $owner, recommended"
  else
    e2e_fail "loaded at run time: $lib from $owner, recommended" "Recommends: $recommends"
  fi
done

e2e_finish
