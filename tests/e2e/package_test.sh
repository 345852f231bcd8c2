#!/usr/bin/env bash
# The install layout and the Debian package. `cmake --install` puts the
# program, the compressed manual page and the copyright file under its
# prefix. dpkg-buildpackage, run in a clean copy of the source tree, makes
# the source package and talmoren_<version>_<arch>.deb: lintian finds no tag
# of any level in them, the program is hardened (PIE, RELRO, BIND_NOW,
# fortified functions, stack protector), the package holds the program, the
# manual page, the changelog and the copyright file, its Depends covers every
# shared library the program links and its Recommends the one it loads at run
# time. As root, the autopkgtest suite runs against the package installed in
# a testbed of its own (a minimal root of this machine's release, cached as
# a tarball); this machine's packages are never touched.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BUILD=${TALMOREN_BUILD:?set TALMOREN_BUILD}
SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
ARCH=$(dpkg --print-architecture)
# The compiler jobs: as many as ctest counted for this test (its PROCESSORS,
# in TALMOREN_TEST_JOBS), and no more than the processors it may use.
JOBS=$(e2e_build_jobs)

e2e_require dpkg-buildpackage dpkg-checkbuilddeps lintian hardening-check autopkgtest

# --- cmake --install -----------------------------------------------------------
if cmake --install "$BUILD" --prefix "$E2E_TMP/prefix" >"$E2E_TMP/install.log" 2>&1; then
  e2e_expect_eq "cmake --install: the three files" \
    $'bin/talmoren\nshare/doc/talmoren/copyright\nshare/man/man1/talmoren.1.gz' \
    "$(cd "$E2E_TMP/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
  e2e_expect_file "cmake --install: the copyright file" "$SOURCE/debian/copyright" \
    "$E2E_TMP/prefix/share/doc/talmoren/copyright"
else
  e2e_fail "cmake --install" "$(tail -n 20 "$E2E_TMP/install.log")"
fi

# --- the source and binary packages ------------------------------------------------
# The version the package gets is the project's.
e2e_expect_eq "debian/changelog: the version is the project's" "$VERSION" \
  "$(cd "$SOURCE" && dpkg-parsechangelog -S Version)"

# A clean copy of the tree: the files git knows (or would add), without any
# build folder of the working tree.
TREE=$E2E_TMP/src/talmoren
e2e_clean_copy "$SOURCE" "$TREE"

TREE_FILES=$(cd "$TREE" && find . ! -type d -printf '%P\n' | grep -vE '(^|/)\.git[a-z]*$' | LC_ALL=C sort)

if ! (cd "$TREE" && dpkg-checkbuilddeps) >"$E2E_TMP/builddeps.log" 2>&1; then
  e2e_fail "build dependencies installed (tools/setup --test)" "$(cat "$E2E_TMP/builddeps.log")"
  e2e_finish
fi
OUT=$E2E_TMP/src
if (cd "$TREE" && DEB_BUILD_OPTIONS="parallel=$JOBS terse" dpkg-buildpackage -us -uc) \
  >"$E2E_TMP/dpkg-buildpackage.log" 2>&1; then
  e2e_pass "dpkg-buildpackage -us -uc"
else
  e2e_fail "dpkg-buildpackage -us -uc" "$(tail -n 40 "$E2E_TMP/dpkg-buildpackage.log")"
  e2e_finish
fi
DSC=$OUT/talmoren_$VERSION.dsc
CHANGES=$OUT/talmoren_${VERSION}_$ARCH.changes
DEB=$OUT/talmoren_${VERSION}_$ARCH.deb
for f in "$DSC" "$CHANGES" "$DEB" "$OUT/talmoren_$VERSION.tar.xz"; do
  if [ -f "$f" ]; then e2e_pass "made $(basename "$f")"; else e2e_fail "made $(basename "$f")" "$(ls "$OUT")"; fi
done
[ -f "$DEB" ] || e2e_finish

# The unit tests ran at build time; the end-to-end scripts did not.
if grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$E2E_TMP/dpkg-buildpackage.log" &&
  ! grep -qE 'Test +#[0-9]+: e2e\.' "$E2E_TMP/dpkg-buildpackage.log"; then
  e2e_pass "build time: the unit tests ran and passed, no end-to-end script"
else
  e2e_fail "build time: the unit tests ran and passed, no end-to-end script" \
    "$(grep -E 'tests passed|e2e\.' "$E2E_TMP/dpkg-buildpackage.log" | head -n 5)"
fi

# The source package is the tree as checked in: every file of the clean
# copy but git's own (.gitignore, .gitattributes), and no build output.
e2e_expect_eq "source package: the files of the tree, nothing else" "$TREE_FILES" \
  "$(tar -tf "$OUT/talmoren_$VERSION.tar.xz" | grep -v '/$' | sed 's|^talmoren/||' | LC_ALL=C sort)"

# lintian at every level, the experimental tags too: not one tag.
e2e_expect_no_lintian_tag "lintian -EvIL +pedantic: no tag" "$E2E_TMP/lintian.log" \
  "$DSC" "$CHANGES" "$DEB"

# --- the binary package --------------------------------------------------------------
field() { dpkg-deb -f "$DEB" "$1"; }
e2e_expect_eq "control: Package" talmoren "$(field Package)"
e2e_expect_eq "control: Version" "$VERSION" "$(field Version)"
e2e_expect_eq "control: Architecture" "$ARCH" "$(field Architecture)"
e2e_expect_eq "control: the Maintainer of debian/control" \
  "$(sed -n 's/^Maintainer: //p' "$SOURCE/debian/control")" "$(field Maintainer)"
description=$(field Description)
if [ "$(head -n 1 <<<"$description")" != "" ] && [ "$(wc -l <<<"$description")" -ge 3 ]; then
  e2e_pass "control: a summary line and a long description"
else
  e2e_fail "control: a summary line and a long description" "$description"
fi

# Contents as dpkg-deb lists them: the files under /usr, owned by root.
e2e_expect_eq "contents: program, changelog, copyright, manual page, owned by root" \
  "$(printf 'root/root ./usr/%s\n' bin/talmoren share/doc/talmoren/changelog.gz \
    share/doc/talmoren/copyright share/man/man1/talmoren.1.gz)" \
  "$(dpkg-deb -c "$DEB" | awk '$1 ~ /^-/ {print $2 " " $6}' | LC_ALL=C sort)"

ROOT=$E2E_TMP/root
dpkg-deb -x "$DEB" "$ROOT"
PROGRAM=$ROOT/usr/bin/talmoren
if zcat "$ROOT/usr/share/man/man1/talmoren.1.gz" | cmp -s - "$SOURCE/doc/talmoren.1"; then
  e2e_pass "package: the manual page is doc/talmoren.1, compressed"
else
  e2e_fail "package: the manual page is doc/talmoren.1, compressed"
fi
if zcat "$ROOT/usr/share/doc/talmoren/changelog.gz" | cmp -s - "$SOURCE/debian/changelog"; then
  e2e_pass "package: the changelog is debian/changelog, compressed"
else
  e2e_fail "package: the changelog is debian/changelog, compressed"
fi
e2e_expect_file "package: the copyright file" "$SOURCE/debian/copyright" \
  "$ROOT/usr/share/doc/talmoren/copyright"

status=0
printf '80\n4\nN\n6\n50\n5\n40\nx' | timeout "$((E2E_TIMEOUT * 2))" env -u LPT1 -u NO87 \
  "$PROGRAM" >"$E2E_TMP/batch.out" 2>&1 || status=$?
e2e_expect_eq "package: batch run ends with status 0" 0 "$status"
e2e_expect_file "package: batch run writes the worked cycle" "$E2E_FIXTURES/batch/cycle_n.out" \
  "$E2E_TMP/batch.out"
e2e_expect_eq "package: --version" "talmoren $VERSION" "$("$PROGRAM" --version)"

# Stripped: no symbol table, no debugging sections, no compiler notes.
sections=$(readelf -SW "$PROGRAM" | grep -oE '\.(symtab|debug_[a-z_]+|comment)\b' | sort -u | tr '\n' ' ')
e2e_expect_eq "package: the program is stripped" "" "$sections"

# Hardened: each feature hardening-check looks for.
e2e_expect_hardened hardening "$PROGRAM"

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
if depends_names libc6 versioned; then
  e2e_pass "Depends: libc6 with the least version its symbols need"
else
  e2e_fail "Depends: libc6 with the least version its symbols need" "Depends: $depends"
fi
needed=$(readelf -d "$PROGRAM" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
  e2e_fail "package: the program needs shared libraries" "readelf shows none"
fi
for lib in $needed; do
  path=$(ldd "$PROGRAM" | awk -v lib="$lib" '$1 == lib {print $3}')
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
# package that Depends or Recommends names, as an alternative too, or that
# provides a name Recommends has (Debian 13's libcups2t64 provides
# libcups2). Of the names of one library (libpaper.so.2, libpaper.so.1) a
# system has one: the others are not there, and at least one is.
recommends=$(field Recommends)
# recommended PACKAGE: Recommends names PACKAGE or a name it provides.
recommended() {
  local names entry
  names=" $1 $(dpkg-query -W -f='${Provides}' "$1" 2>/dev/null | sed 's/([^)]*)//g; s/,/ /g') "
  IFS=',|' read -ra entries <<<"$recommends"
  for entry in "${entries[@]}"; do
    entry=${entry// /}
    [[ "$names" == *" $entry "* ]] && return 0
  done
  return 1
}
loaded=$(strings -a "$PROGRAM" | grep -xE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' | LC_ALL=C sort -u)
if [ -z "$loaded" ]; then
  e2e_fail "package: the program names the library it loads at run time" "none found"
fi
declare -A found_of=()
for lib in $loaded; do
  grep -qxF "$lib" <<<"$needed" && continue
  family=${lib%%.so.*}
  found_of[$family]=${found_of[$family]:-}
  path=$(/sbin/ldconfig -p | awk -v lib="$lib" '$1 == lib {print $NF; exit}')
  [ -n "$path" ] || continue
  found_of[$family]=$lib
  owner=$( { dpkg -S "$(readlink -f "$path")" || dpkg -S "$path"; } 2>/dev/null | head -n 1)
  owner=${owner%%:*}
  if [ -z "$owner" ]; then
    e2e_fail "loaded at run time: $lib" "no package owns '${path}'"
  elif depends_names "$owner" || recommended "$owner"; then
    e2e_pass "loaded at run time: $lib from $owner, recommended"
  else
    e2e_fail "loaded at run time: $lib from $owner, recommended" "Recommends: $recommends"
  fi
done
for family in "${!found_of[@]}"; do
  if [ -z "${found_of[$family]}" ]; then
    e2e_fail "loaded at run time: $family" "none of its names is on this system: $(grep "^$family\." <<<"$loaded" | tr '\n' ' ')"
  fi
done

# --- autopkgtest in a testbed of its own -----------------------------------------
# The suite runs against the package installed in a testbed, never on this
# machine: a minimal root of this machine's release made by mmdebstrap with
# what the suite and the package depend on, kept as a tarball, unpacked
# anew for the run by autopkgtest's unshare runner and removed after it.
# Nothing here takes dpkg's lock or changes this machine's packages, so
# another apt or dpkg run at the same time, or this script's failure at any
# point, leaves this machine as it was.
if [ "$(id -u)" -ne 0 ]; then
  echo "skip - autopkgtest: making the testbed with mmdebstrap needs root"
  e2e_finish
fi
for tool in mmdebstrap newuidmap newgidmap; do
  if ! command -v "$tool" >/dev/null; then
    echo "skip - autopkgtest: no $tool for the testbed (tools/setup --test installs mmdebstrap and uidmap)"
    e2e_finish
  fi
done
# The runner maps the testbed's users onto subordinate ids, which root has
# none of in /etc/subuid; in a mount namespace of this run's own, the files
# give it a range, and this machine's files stay as they are.
printf 'root:100000:65536\n' >"$E2E_TMP/subid"
# with_subids COMMAND...: COMMAND in that mount namespace.
with_subids() {
  # shellcheck disable=SC2016  # expanded by the namespace's shell
  unshare --mount --propagation private -- sh -ec '
    mount --bind "$1" /etc/subuid
    mount --bind "$1" /etc/subgid
    shift
    exec "$@"' testbed "$E2E_TMP/subid" "$@"
}
# A chroot (a package build's) can make no user namespace: the testbed
# cannot run there, and the test says so. (tools/fresh-roots' roots are the
# root of a mount namespace of their own, not a chroot: it runs there.)
if ! why=$(with_subids unshare --map-auto --map-root-user --user true 2>&1); then
  echo "skip - autopkgtest: no user namespace for the testbed here (${why:-unshare failed})"
  e2e_finish
fi
RELEASE=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release | tr -d '"')
if [ -z "$RELEASE" ]; then
  echo "skip - autopkgtest: /etc/os-release names no release to make the testbed of"
  e2e_finish
fi
# The testbed holds the suite's Depends (but the package) and the package's
# own, so that autopkgtest installs only the package itself there, and
# apt-utils, with which autopkgtest makes the package's file an archive of
# its own there. The list is part of the tarball's name: a change to it
# makes a new testbed.
testbed_packages=$( {
  echo apt-utils
  sed -n '/^Depends:/ { s/^Depends://; s/,/\n/g; p }' "$TREE/debian/tests/control" | sed 's/^ *//; s/ *$//'
  field Depends | sed 's/([^)]*)//g; s/|[^,]*//g; s/,/\n/g' | sed 's/^ *//; s/ *$//'
} | grep -vxE 'talmoren|' | LC_ALL=C sort -u | paste -sd, -)
TESTBED_CACHE=${TALMOREN_TESTBED_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talmoren}
TESTBED=$TESTBED_CACHE/testbed-$RELEASE-$ARCH-$(printf '%s' "$testbed_packages" | md5sum | cut -c1-8).tar
# A week-old testbed is made again, so that it has the archive's updates.
if [ ! -s "$TESTBED" ] || [ -n "$(find "$TESTBED" -mtime +7)" ]; then
  mkdir -p "$TESTBED_CACHE"
  # A file of its own first (the tarball's kind from its name), taking the
  # cached name whole once made: two package tests never see half a file.
  new=$(mktemp -u "$TESTBED_CACHE/.testbed.XXXXXX").tar
  if mmdebstrap --quiet --variant=minbase --include="$testbed_packages" "$RELEASE" "$new" </dev/null \
    >"$E2E_TMP/mmdebstrap.log" 2>&1; then
    mv "$new" "$TESTBED"
    # The testbeds made for other lists are of no more use.
    find "$TESTBED_CACHE" -maxdepth 1 -name "testbed-$RELEASE-$ARCH-*.tar" ! -path "$TESTBED" -delete
  else
    rm -f "$new"
    e2e_fail "the testbed: mmdebstrap $RELEASE with $testbed_packages" "$(tail -n 20 "$E2E_TMP/mmdebstrap.log")"
    e2e_finish
  fi
fi
# The suite runs as it would on any machine: the settings that point this
# build's end-to-end scripts at its build folder and sources are left out,
# so the scripts test /usr/bin/talmoren with the fixtures of the package's
# own tree.
status=0
(cd "$OUT" && unset TALMOREN_BUILD TALMOREN_SOURCE TALMOREN E2E_KEEP E2E_ONLY &&
  with_subids autopkgtest --summary-file="$E2E_TMP/autopkgtest.summary" --output-dir="$E2E_TMP/autopkgtest" \
    "$DEB" "$TREE/" -- unshare --tarball "$TESTBED") >"$E2E_TMP/autopkgtest.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  e2e_pass "autopkgtest (unshare runner, a testbed of $RELEASE)"
else
  e2e_fail "autopkgtest (unshare runner, a testbed of $RELEASE): status $status" "$(tail -n 40 "$E2E_TMP/autopkgtest.log")"
fi
# Every test of debian/tests/control ran and passed.
e2e_expect_eq "autopkgtest: each test passed" \
  "batch PASS|command-line PASS|terminal PASS|manual-page PASS" \
  "$(awk '{printf "%s%s %s", sep, $1, $2; sep="|"}' "$E2E_TMP/autopkgtest.summary" 2>/dev/null)"
# The package was installed in the testbed, from the file made here, and
# the end-to-end scripts ran the installed program: none of them installed
# a build of its own into a private prefix.
if grep -q "Unpacking talmoren (" "$E2E_TMP/autopkgtest.log"; then
  e2e_pass "autopkgtest: the package installed in the testbed"
else
  e2e_fail "autopkgtest: the package installed in the testbed" "$(grep -m 5 -i "talmoren" "$E2E_TMP/autopkgtest.log")"
fi
if grep -q "cmake --install\|install layout" "$E2E_TMP/autopkgtest.log"; then
  e2e_fail "autopkgtest: the scripts ran /usr/bin/talmoren" "$(grep -m 3 "install" "$E2E_TMP/autopkgtest.log")"
else
  e2e_pass "autopkgtest: the scripts ran /usr/bin/talmoren"
fi

e2e_finish
