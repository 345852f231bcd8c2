#!/usr/bin/env bash
# tools/setup against a fake machine: fake dpkg-query, apt-get, sudo and id
# on a PATH of their own record every call. Checked: the levels are what
# debian/control and debian/tests/control declare, as dpkg's own parser
# reads them, and follow an edit of those files; only the missing packages
# are installed, with what is installed said; a second run installs nothing;
# the test level adds to the program level; a user who is not root goes
# through sudo, and without sudo or when sudo refuses gets the list to
# install; a cross level adds the target's architecture to dpkg once, before
# the lists are updated, and installs its compiler, qemu-user and its
# libraries for that architecture; a refused argument or architecture and a
# failing apt-get fail the set-up.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SOURCE=${TALMOREN_SOURCE:-$(cd "$E2E_DIR/../.." && pwd)}
SETUP=$SOURCE/tools/setup
BASH_BIN=$(command -v bash)

# make_machine NAME UID WITH_SUDO APT_FAILS: a fresh fake machine in
# $E2E_TMP/NAME with nothing installed; sets M to its folder. WITH_SUDO is
# yes, no or refuses (a sudo that says the user is not in the sudoers file).
make_machine() {
  M=$E2E_TMP/$1
  mkdir -p "$M/bin"
  : >"$M/installed"
  : >"$M/calls"
  : >"$M/foreign"
  local tool
  for tool in grep sed cat env awk sort mktemp rm mkdir mv tee find readlink ln cp head nproc; do
    ln -s "$(command -v "$tool")" "$M/bin/$tool"
  done
  # apt-cache depends --recurse gives each package asked for and one
  # dependency of its own, dep-of-NAME; apt-get download makes NAME.deb; and
  # dpkg -x unpacks a package as usr/lib/NAME, libncurses-dev also as a link
  # to an absolute path, as Debian's development links are.
  cat >"$M/bin/apt-cache" <<FAKE
#!$BASH_BIN
echo "apt-cache \$*" >>'$M/calls'
for p in "\$@"; do
  case "\$p" in -* | depends) ;; *) echo "\$p"; echo "  Depends: dep-of-\$p"; echo "dep-of-\$p"; echo "<virtual:s390x>" ;; esac
done
FAKE
  # An installed line is NAME (installed for amd64, this machine's
  # architecture) or NAME:ARCH.
  cat >"$M/bin/dpkg-query" <<FAKE
#!$BASH_BIN
# dpkg-query -W -f='\${Architecture} \${Status}\n' PACKAGE
echo "dpkg-query \${*: -1}" >>'$M/calls'
found=1
while read -r p; do
  if [ "\$p" == "\${*: -1}" ]; then
    if [ "\${p%:*}" != "\$p" ]; then echo "\${p#*:} install ok installed"; else echo 'amd64 install ok installed'; fi
    found=0
  fi
  if [ "\${p%:*}" == "\${*: -1}" ] && [ "\${p%:*}" != "\$p" ]; then echo "\${p#*:} install ok installed"; found=0; fi
done <'$M/installed'
[ \$found -eq 0 ] || echo "dpkg-query: no packages found matching \${*: -1}" >&2
exit \$found
FAKE
  cat >"$M/bin/dpkg" <<FAKE
#!$BASH_BIN
case "\$1" in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat '$M/foreign' ;;
  --add-architecture)
    echo "dpkg \$* [uid \${FAKE_EFFECTIVE_UID:-$2}]" >>'$M/calls'
    echo "\$2" >>'$M/foreign'
    ;;
  -x)
    name=\$(cat "\$2")
    mkdir -p "\$3/usr/lib"
    cp "\$2" "\$3/usr/lib/\$name"
    [ "\$name" != libncurses-dev:s390x ] || ln -s /usr/lib/libtinfo6:s390x "\$3/usr/lib/libtinfo.so"
    ;;
  *) exit 2 ;;
esac
FAKE
  cat >"$M/bin/apt-get" <<FAKE
#!$BASH_BIN
echo "apt-get \$* [uid \${FAKE_EFFECTIVE_UID:-$2}, DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-}]" >>'$M/calls'
[ "$4" == yes ] && exit 100
if [ "\$1" == download ]; then
  for p in "\$@"; do
    case "\$p" in -* | download) ;; *) echo "\$p" >"\$p.deb" ;; esac
  done
fi
if [ "\$1" == install ]; then
  for p in "\$@"; do
    case "\$p" in -*|install) ;; *) echo "\$p" >>'$M/installed' ;; esac
  done
fi
exit 0
FAKE
  cat >"$M/bin/id" <<FAKE
#!$BASH_BIN
echo "\${FAKE_EFFECTIVE_UID:-$2}"
FAKE
  if [ "$3" == yes ]; then
    # sudo drops the environment, as the real one does by default.
    cat >"$M/bin/sudo" <<FAKE
#!$BASH_BIN
echo "sudo \$*" >>'$M/calls'
exec env -i PATH="\$PATH" FAKE_EFFECTIVE_UID=0 "\$@"
FAKE
  elif [ "$3" == refuses ]; then
    cat >"$M/bin/sudo" <<FAKE
#!$BASH_BIN
echo "sudo \$*" >>'$M/calls'
echo "user is not in the sudoers file.  This incident will be reported." >&2
exit 1
FAKE
  fi
  chmod +x "$M"/bin/*
}

# run_setup ARGUMENT...: runs tools/setup on the machine M; sets OUT, ERR,
# STATUS and CALLS (the calls of this run only).
run_setup() {
  local before
  before=$(wc -l <"$M/calls")
  STATUS=0
  PATH=$M/bin TALMOREN_CROSS_ROOTS=$M/roots "$BASH_BIN" "$SETUP" "$@" >"$M/out" 2>"$M/err" || STATUS=$?
  OUT=$(cat "$M/out")
  ERR=$(cat "$M/err")
  CALLS=$(tail -n +"$((before + 1))" "$M/calls")
}

# The packages this run asked dpkg-query about, and which apt-get installed.
asked() { sed -n 's/^dpkg-query //p' <<<"$CALLS" | LC_ALL=C sort; }
installed_now() {
  sed -n 's/^apt-get install -y -q --no-install-recommends \(.*\) \[.*/\1/p' <<<"$CALLS" |
    tr ' ' '\n' | LC_ALL=C sort
}

# expect_has NAME HAYSTACK WORD...: every word is one of the lines.
expect_has() {
  local name=$1 haystack=$2 missing=() w
  shift 2
  for w in "$@"; do grep -qxF -- "$w" <<<"$haystack" || missing+=("$w"); done
  if [ ${#missing[@]} -eq 0 ]; then e2e_pass "$name"; else e2e_fail "$name" "missing: ${missing[*]}"; fi
}

# dpkg_relations FILE FIELD PROFILE...: the package names of FIELD in every
# stanza of FILE as dpkg's own parser reads them with the given build
# profiles, debhelper's compatibility level as the package debhelper; sorted.
dpkg_relations() {
  perl -MDpkg::Control::HashCore -MDpkg::Deps -e '
    my ($file, $field, @profiles) = @ARGV;
    open(my $fh, "<", $file) or die "$file: $!\n";
    while (1) {
      my $stanza = Dpkg::Control::HashCore->new;
      last unless $stanza->parse($fh, $file);
      next unless defined $stanza->{$field};
      my $deps = deps_parse($stanza->{$field}, build_dep => 1, reduce_profiles => 1,
        build_profiles => \@profiles) or die "$file: $field does not parse\n";
      deps_iterate($deps, sub { print $_[0]->{package}, "\n"; 1 });
    }' "$@" | sed 's/^debhelper-compat$/debhelper/' | LC_ALL=C sort -u
}

# --- root, a fresh machine ----------------------------------------------------
make_machine root 0 no no
run_setup
e2e_expect_eq "program level: status" 0 "$STATUS"
e2e_expect_eq "program level: every package asked about is installed" "$(asked)" "$(installed_now)"
expect_has "program level: compiler, CMake, the print service's and the terminfo library, the package tools" \
  "$(installed_now)" build-essential cmake libcups2-dev libncurses-dev debhelper
# The program level is build-essential and the Build-Depends that a build
# without its tests (the nocheck profile) needs, nothing more.
e2e_expect_eq "program level: build-essential and debian/control's Build-Depends <nocheck>" \
  "$( (echo build-essential; dpkg_relations "$SOURCE/debian/control" Build-Depends nocheck) | LC_ALL=C sort -u)" \
  "$(installed_now)"
if grep -qxF libgtest-dev <<<"$(installed_now)"; then
  e2e_fail "program level: no test package" "$(installed_now)"
else
  e2e_pass "program level: no test package"
fi
e2e_expect_eq "program level: the list is updated first, as root, non-interactive" \
  "apt-get update -q [uid 0, DEBIAN_FRONTEND=noninteractive]" "$(grep '^apt-get update' <<<"$CALLS")"
said=$(sed -n 's/^tools\/setup: installing //p' <<<"$OUT" | tr ' ' '\n' | LC_ALL=C sort)
e2e_expect_eq "program level: says what it installs" "$(installed_now)" "$said"

run_setup
e2e_expect_eq "program level again: status" 0 "$STATUS"
e2e_expect_eq "program level again: apt-get not called" "" "$(grep '^apt-get' <<<"$CALLS")"
e2e_expect_eq "program level again: says so" "tools/setup: everything for the program level is installed" "$OUT"

program_level=$(LC_ALL=C sort "$M/installed")
run_setup --test
e2e_expect_eq "test level: status" 0 "$STATUS"
expect_has "test level: GoogleTest, tmux, python3 with pyte, screen, the print service, shellcheck, clang tools" \
  "$(installed_now)" libgtest-dev libgmock-dev tmux python3 python3-pyte screen cups-daemon cups-filters poppler-utils \
  cups-client shellcheck clang clang-format clang-tidy
e2e_expect_eq "test level: installs only what the program level left missing" \
  "$(comm -23 <(asked) <(echo "$program_level"))" "$(installed_now)"
# Everything a build with its tests and the autopkgtest suite need.
declared=$( (dpkg_relations "$SOURCE/debian/control" Build-Depends
  dpkg_relations "$SOURCE/debian/tests/control" Depends) | grep -vx talmoren | LC_ALL=C sort -u)
missing_declared=$(comm -23 <(echo "$declared") <(LC_ALL=C sort "$M/installed"))
e2e_expect_eq "test level: every Build-Depends and autopkgtest Depends is installed" "" "$missing_declared"
if grep -qxF talmoren "$M/installed"; then
  e2e_fail "test level: not the package itself" "$(cat "$M/installed")"
else
  e2e_pass "test level: not the package itself"
fi

run_setup --test
e2e_expect_eq "test level again: apt-get not called" "" "$(grep '^apt-get' <<<"$CALLS")"

# --- a user with sudo -------------------------------------------------------------
make_machine user 1000 yes no
run_setup
e2e_expect_eq "through sudo: status" 0 "$STATUS"
if [ -n "$(installed_now)" ] && grep -q '^apt-get install .*\[uid 0, DEBIAN_FRONTEND=noninteractive\]$' <<<"$CALLS" &&
  grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install' <<<"$CALLS"; then
  e2e_pass "through sudo: apt-get runs as root, non-interactive"
else
  e2e_fail "through sudo: apt-get runs as root, non-interactive" "$CALLS"
fi

run_setup --cross i386
if grep -q '^dpkg --add-architecture i386 \[uid 0\]$' <<<"$CALLS" &&
  grep -q '^sudo dpkg --add-architecture i386' <<<"$CALLS"; then
  e2e_pass "through sudo: a target's architecture is added as root"
else
  e2e_fail "through sudo: a target's architecture is added as root" "$CALLS"
fi

# --- cross builds ------------------------------------------------------------------
make_machine cross 0 no no
run_setup --cross arm64
e2e_expect_eq "cross arm64: status" 0 "$STATUS"
expect_has "cross arm64: the program level, the cross compiler, qemu-user, the target's libraries" \
  "$(installed_now)" build-essential cmake libcups2-dev g++-aarch64-linux-gnu qemu-user python3 \
  "libc6:arm64" "libstdc++6:arm64" "libncurses-dev:arm64" \
  "libgtest-dev:arm64" "libgmock-dev:arm64" "libcups2-dev:arm64"
# Every library among the Build-Depends of a cross build (the cross
# profile) for the target, so that dpkg-buildpackage -a arm64 finds them.
mapfile -t target_libraries < <(dpkg_relations "$SOURCE/debian/control" Build-Depends cross |
  sed -n 's/^lib.*/&:arm64/p')
expect_has "cross arm64: each library Build-Depends of debian/control for arm64" "$(installed_now)" \
  "${target_libraries[@]}"
e2e_expect_eq "cross arm64: the architecture added to dpkg once, then the lists updated" \
  "dpkg --add-architecture arm64 [uid 0]
apt-get update -q [uid 0, DEBIAN_FRONTEND=noninteractive]" \
  "$(grep -E '^(dpkg |apt-get update)' <<<"$CALLS")"
if grep -q '^tools/setup: adding the architecture arm64' <<<"$OUT"; then
  e2e_pass "cross arm64: says that it adds the architecture"
else
  e2e_fail "cross arm64: says that it adds the architecture" "$OUT"
fi
run_setup --cross arm64
e2e_expect_eq "cross arm64 again: neither dpkg nor apt-get called" "" "$(grep -E '^(dpkg |apt-get)' <<<"$CALLS")"
e2e_expect_eq "cross arm64 again: says so" \
  "tools/setup: everything for the program level and the cross builds for arm64 is installed" "$OUT"
# Two more targets with the test level: only their architectures are added.
run_setup --test --cross armhf --cross ppc64el
e2e_expect_eq "cross armhf and ppc64el with the test level: status" 0 "$STATUS"
e2e_expect_eq "cross armhf and ppc64el: both architectures added, no other" \
  "dpkg --add-architecture armhf [uid 0]
dpkg --add-architecture ppc64el [uid 0]" "$(grep '^dpkg ' <<<"$CALLS")"
expect_has "cross armhf and ppc64el: both compilers, their libraries and the test level" \
  "$(installed_now)" g++-arm-linux-gnueabihf g++-powerpc64le-linux-gnu "libgtest-dev:armhf" \
  "libgtest-dev:ppc64el" libgtest-dev tmux
if grep -qxE 'cmake|qemu-user|python3' <<<"$(installed_now)"; then
  e2e_fail "cross armhf and ppc64el: nothing installed twice" "$(installed_now)"
else
  e2e_pass "cross armhf and ppc64el: nothing installed twice"
fi
# s390x: its libraries and what they depend on unpacked into a root.
make_machine s390x 0 no no
run_setup --cross s390x
ROOT=$M/roots/s390x
e2e_expect_eq "cross s390x: status" 0 "$STATUS"
e2e_expect_eq "cross s390x: the architecture added, then the lists updated" \
  "dpkg --add-architecture s390x [uid 0]
apt-get update -q [uid 0, DEBIAN_FRONTEND=noninteractive]" \
  "$(grep -E '^(dpkg |apt-get update)' <<<"$CALLS")"
expect_has "cross s390x: the compiler and qemu-user installed" "$(installed_now)" \
  g++-s390x-linux-gnu qemu-user
e2e_expect_eq "cross s390x: no package installed for s390x" "" "$(grep ':' <<<"$(installed_now)")"
unpacked=$(printf '%s\n' libc6 libstdc++6 libcups2-dev libgmock-dev libgtest-dev libhpdf-dev \
  libmpfr-dev libncurses-dev libpaper-dev |
  sed 's/.*/&:s390x\ndep-of-&:s390x/' | LC_ALL=C sort)
e2e_expect_eq "cross s390x: the root lists the libraries and what they depend on" "$unpacked" \
  "$(cat "$ROOT/.packages" 2>/dev/null)"
e2e_expect_eq "cross s390x: each of them unpacked" "$unpacked" \
  "$(find "$ROOT/usr/lib" -type f -printf '%f\n' | LC_ALL=C sort)"
e2e_expect_eq "cross s390x: a link to an absolute path points into the root" \
  "$ROOT/usr/lib/libtinfo6:s390x" "$(readlink "$ROOT/usr/lib/libtinfo.so")"
if grep -q "^tools/setup: unpacking 18 packages of s390x into $ROOT" <<<"$OUT"; then
  e2e_pass "cross s390x: says what it unpacks, and where"
else
  e2e_fail "cross s390x: says what it unpacks, and where" "$OUT"
fi
run_setup --cross s390x
e2e_expect_eq "cross s390x again: nothing called" "" "$(grep -E '^(dpkg |apt-get|apt-cache)' <<<"$CALLS")"
# A root that was not finished (no list) is made again.
rm "$ROOT/.packages"
run_setup --cross s390x
e2e_expect_eq "cross s390x, an unfinished root: unpacked again" "$unpacked" "$(cat "$ROOT/.packages" 2>/dev/null)"
# A root made for an older list of libraries (one that lacked a library
# the build now depends on) is made again, with the library.
sed -i '/^libhpdf-dev$/d' "$ROOT/.wanted"
rm -rf "${ROOT:?}/usr"
run_setup --cross s390x
e2e_expect_eq "cross s390x, a root of older libraries: unpacked again" "$unpacked" \
  "$(find "$ROOT/usr/lib" -type f -printf '%f\n' 2>/dev/null | LC_ALL=C sort)"
# Windows: the cross compiler, wine, wixl, zip and what builds GMP, MPFR and
# libharu from their source packages; a prefix made for today's versions is
# not made again. On this fake machine the versions read empty for GMP,
# MPFR and libharu (no binary package of theirs installed) and as the fake
# answers for GoogleTest.
make_machine windows 0 no no
echo googletest >>"$M/installed"
mkdir -p "$M/roots/windows"
printf 'gmp \nmpfr4 \nlibharu \ngoogletest amd64 install ok installed\n' >"$M/roots/windows/.built"
run_setup --cross windows
e2e_expect_eq "cross windows: status" 0 "$STATUS"
expect_has "cross windows: the compiler, wine, wixl, zip and the source build's tools" "$(installed_now)" \
  g++-mingw-w64-x86-64-posix wine wine64 msitools zip dpkg-dev autoconf automake libtool m4
e2e_expect_eq "cross windows, a current prefix: no source fetched" "" "$(grep ' source ' <<<"$CALLS")"
e2e_expect_eq "cross windows: no architecture added" "" "$(grep '^dpkg ' <<<"$CALLS")"
run_setup --cross windows
e2e_expect_eq "cross windows again: nothing called" "" "$(grep -E '^(dpkg |apt-get|apt-cache)' <<<"$CALLS")"
# A prefix made from other versions is made again: the sources are asked
# for with apt's lists in a folder of the set-up's own (this machine's
# lists and sources stay as they are); the fake machine cannot build them.
printf 'gmp 1\n' >"$M/roots/windows/.built"
run_setup --cross windows
e2e_expect_eq "cross windows, an old prefix: the source packages asked for" \
  "source --download-only gmp= mpfr4= libharu=" "$(grep -o 'source --download-only [^[]*[^ []' <<<"$CALLS")"
private=$(grep -E '^apt-get -q .* update ' <<<"$CALLS" || true)
if [ -n "$private" ] && ! grep -q 'Dir::State::Lists=/var' <<<"$private" &&
  grep -q 'Dir::Etc::SourceList=/tmp/' <<<"$private" && grep -q 'Dir::State::Lists=/tmp/' <<<"$private"; then
  e2e_pass "cross windows, an old prefix: the lists in a folder of its own"
else
  e2e_fail "cross windows, an old prefix: the lists in a folder of its own" "$CALLS"
fi
e2e_expect_eq "cross windows, a prefix that cannot be built: status" 1 "$STATUS"
e2e_expect_eq "cross windows, a prefix that cannot be built: the old one kept" "gmp 1" \
  "$(cat "$M/roots/windows/.built")"
# A library installed for this machine only is missing for the target.
make_machine cross_native 0 no no
run_setup
echo libgtest-dev >>"$M/installed"
run_setup --cross armhf
expect_has "cross armhf: GoogleTest of this machine does not count for the target" \
  "$(installed_now)" "libgtest-dev:armhf"
# riscv64: no archive of its own in Debian 12, so no architecture to add;
# its root comes from Debian 13's archive, read with lists of its own.
make_machine riscv 0 no no
run_setup --cross riscv64
e2e_expect_eq "cross riscv64: status" 0 "$STATUS"
e2e_expect_eq "cross riscv64: no architecture added" "" "$(grep '^dpkg ' <<<"$CALLS")"
expect_has "cross riscv64: the compiler, qemu-user and GoogleTest's source" "$(installed_now)" \
  g++-riscv64-linux-gnu qemu-user googletest
e2e_expect_eq "cross riscv64: no package of the target's architecture" "" \
  "$(grep ':' <<<"$(installed_now)")"
# Each look at the riscv64 archive (its lists, the dependencies, the
# downloads) goes through the private list, never this machine's.
archive_calls=$(grep -E '^apt-(get update|cache depends|get download).*riscv64' <<<"$CALLS")
e2e_expect_eq "cross riscv64: the lists, dependencies and downloads all from a list of its own" \
  "3 3" "$(wc -l <<<"$archive_calls") $(grep -c -- '-oDir::Etc::SourceList=.*-oDir::State::Lists=' <<<"$archive_calls")"
RV_ROOT=$M/roots/riscv64
rv_unpacked=$(printf '%s\n' libc6 libstdc++6 libc6-dev libcups2-dev libhpdf-dev libmpfr-dev \
  libncurses-dev libpaper-dev | sed 's/.*/&:riscv64\ndep-of-&:riscv64/' | LC_ALL=C sort)
e2e_expect_eq "cross riscv64: the root has the C library's development files, no GoogleTest" \
  "$rv_unpacked" "$(cat "$RV_ROOT/.packages" 2>/dev/null)"
e2e_expect_eq "cross riscv64: the root's /lib is its /usr/lib" "usr/lib" "$(readlink "$RV_ROOT/lib")"
run_setup --cross riscv64
e2e_expect_eq "cross riscv64 again: nothing called" "" "$(grep -E '^(dpkg |apt-get|apt-cache)' <<<"$CALLS")"

# --- installed for another architecture only -----------------------------------------
# The print service's library installed for arm64 only (for a cross build)
# is still missing here; installed for both, it is not.
make_machine foreign 0 no no
echo libcups2-dev:arm64 >"$M/installed"
run_setup
expect_has "installed for another architecture: installed for this one" "$(installed_now)" libcups2-dev
make_machine both 0 no no
printf 'libcups2-dev:arm64\nlibcups2-dev:amd64\n' >"$M/installed"
run_setup
if grep -qxF libcups2-dev <<<"$(installed_now)"; then
  e2e_fail "installed for this and another architecture: not installed again" "$(installed_now)"
else
  e2e_pass "installed for this and another architecture: not installed again"
fi

# --- the levels follow the control files ---------------------------------------------
# A copy of the tree whose control files declare one more package at each
# level: tools/setup asks for each at its level.
TREE=$E2E_TMP/tree
mkdir -p "$TREE/tools" "$TREE/debian/tests"
cp "$SETUP" "$TREE/tools/setup"
sed 's/^Build-Depends: /Build-Depends: extra-build-tool,\n               extra-test-library <!nocheck>,\n               /' \
  "$SOURCE/debian/control" >"$TREE/debian/control"
printf '\nTest-Command: true\nDepends: extra-test-tool, talmoren\n' |
  cat "$SOURCE/debian/tests/control" - >"$TREE/debian/tests/control"
make_machine edited 0 no no
SETUP_SAVED=$SETUP
SETUP=$TREE/tools/setup
run_setup
expect_has "edited control: the program level installs the new build dependency" "$(installed_now)" \
  extra-build-tool
if grep -qxE 'extra-test-library|extra-test-tool' <<<"$(installed_now)"; then
  e2e_fail "edited control: the program level leaves the new test dependencies out" "$(installed_now)"
else
  e2e_pass "edited control: the program level leaves the new test dependencies out"
fi
run_setup --test
expect_has "edited control: the test level installs the new <!nocheck> and autopkgtest ones" \
  "$(installed_now)" extra-test-library extra-test-tool
SETUP=$SETUP_SAVED

# --- a user without sudo ------------------------------------------------------------
make_machine nosudo 1000 no no
run_setup
e2e_expect_eq "no sudo: status 1" 1 "$STATUS"
e2e_expect_eq "no sudo: apt-get not called" "" "$(grep '^apt-get' <<<"$CALLS")"
if grep -q 'not root and no sudo' <<<"$ERR" && grep -qw libcups2-dev <<<"$ERR"; then
  e2e_pass "no sudo: names the packages to install"
else
  e2e_fail "no sudo: names the packages to install" "$ERR"
fi

# --- a user whom sudo refuses ---------------------------------------------------------
make_machine refused 1000 refuses no
run_setup
e2e_expect_eq "sudo refuses: status 1" 1 "$STATUS"
e2e_expect_eq "sudo refuses: apt-get not run" "" "$(grep '^apt-get' <<<"$CALLS")"
if grep -q 'install these as root' <<<"$ERR" && grep -qw libcups2-dev <<<"$ERR" &&
  grep -qw build-essential <<<"$ERR"; then
  e2e_pass "sudo refuses: names the packages to install"
else
  e2e_fail "sudo refuses: names the packages to install" "$ERR"
fi

# --- failures --------------------------------------------------------------------------
make_machine broken 0 no yes
run_setup
if [ "$STATUS" -ne 0 ]; then e2e_pass "failing apt-get: the set-up fails"; else e2e_fail "failing apt-get: the set-up fails" "$OUT"; fi

make_machine args 0 no no
run_setup --tests
e2e_expect_eq "unknown argument: status 2" 2 "$STATUS"
e2e_expect_eq "unknown argument: nothing asked or installed" "" "$CALLS"

run_setup --cross mips
e2e_expect_eq "unknown architecture: status 2" 2 "$STATUS"
e2e_expect_eq "unknown architecture: nothing asked or installed" "" "$CALLS"
if grep -q "no cross build for 'mips'.*s390x, windows" <<<"$ERR"; then
  e2e_pass "unknown architecture: named, with the known ones"
else
  e2e_fail "unknown architecture: named, with the known ones" "$ERR"
fi
run_setup --cross
e2e_expect_eq "--cross without an architecture: status 2" 2 "$STATUS"
e2e_expect_eq "--cross without an architecture: nothing asked or installed" "" "$CALLS"

e2e_finish
