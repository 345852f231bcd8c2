#!/usr/bin/env bash
# tools/setup against a fake machine: fake dpkg-query, apt-get, sudo and id
# on a PATH of their own record every call. Checked: only the missing
# packages are installed, with what is installed said; a second run installs
# nothing; the test level adds to the program level; a user who is not root
# goes through sudo, and without sudo gets the list to install; a refused
# argument and a failing apt-get fail the set-up.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SETUP=${TALMOREN_SOURCE:-$(cd "$E2E_DIR/../.." && pwd)}/tools/setup
BASH_BIN=$(command -v bash)

# make_machine NAME UID WITH_SUDO APT_FAILS: a fresh fake machine in
# $E2E_TMP/NAME with nothing installed; sets M to its folder.
make_machine() {
  M=$E2E_TMP/$1
  mkdir -p "$M/bin"
  : >"$M/installed"
  : >"$M/calls"
  local tool
  for tool in grep sed cat env; do ln -s "$(command -v "$tool")" "$M/bin/$tool"; done
  cat >"$M/bin/dpkg-query" <<FAKE
#!$BASH_BIN
# dpkg-query -W -f=FORMAT PACKAGE
echo "dpkg-query \${*: -1}" >>'$M/calls'
while read -r p; do
  if [ "\$p" == "\${*: -1}" ]; then printf 'install ok installed'; exit 0; fi
done <'$M/installed'
echo "dpkg-query: no packages found matching \${*: -1}" >&2
exit 1
FAKE
  cat >"$M/bin/apt-get" <<FAKE
#!$BASH_BIN
echo "apt-get \$* [uid \${FAKE_EFFECTIVE_UID:-$2}, DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-}]" >>'$M/calls'
[ "$4" == yes ] && exit 100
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
  fi
  chmod +x "$M"/bin/*
}

# run_setup ARGUMENT...: runs tools/setup on the machine M; sets OUT, ERR,
# STATUS and CALLS (the calls of this run only).
run_setup() {
  local before
  before=$(wc -l <"$M/calls")
  STATUS=0
  PATH=$M/bin "$BASH_BIN" "$SETUP" "$@" >"$M/out" 2>"$M/err" || STATUS=$?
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

# --- root, a fresh machine ----------------------------------------------------
make_machine root 0 no no
run_setup
e2e_expect_eq "program level: status" 0 "$STATUS"
e2e_expect_eq "program level: every package asked about is installed" "$(asked)" "$(installed_now)"
expect_has "program level: compiler, CMake, the print service's and the terminfo library, the package tools" \
  "$(installed_now)" g++ cmake libcups2-dev libncurses-dev dpkg-dev file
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
  "$(installed_now)" libgtest-dev libgmock-dev tmux python3 python3-pyte screen cups-daemon \
  cups-client shellcheck clang clang-format clang-tidy
e2e_expect_eq "test level: installs only what the program level left missing" \
  "$(comm -23 <(asked) <(echo "$program_level"))" "$(installed_now)"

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

# --- failures --------------------------------------------------------------------------
make_machine broken 0 no yes
run_setup
if [ "$STATUS" -ne 0 ]; then e2e_pass "failing apt-get: the set-up fails"; else e2e_fail "failing apt-get: the set-up fails" "$OUT"; fi

make_machine args 0 no no
run_setup --tests
e2e_expect_eq "unknown argument: status 2" 2 "$STATUS"
e2e_expect_eq "unknown argument: nothing asked or installed" "" "$CALLS"

e2e_finish
