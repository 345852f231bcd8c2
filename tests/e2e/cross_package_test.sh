#!/usr/bin/env bash
# The Debian package cross-built as Debian builds it for other machines:
# dpkg-buildpackage -a ARCH in a clean copy of the source tree, for arm64
# and armhf (the cross and nocheck profiles: the unit tests under emulation
# are the cross build's own tests). Each package is for its architecture,
# lintian finds no tag in it, its program is hardened, and under qemu-user
# it passes the batch fixtures with their printed pages and answers
# --version. An architecture whose cross compiler, qemu-user or build
# dependencies (apt-get build-dep -a ARCH ./) are missing here is skipped,
# and said so; with none left the script is skipped.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}
VERSION=$(cd "$SOURCE" && dpkg-parsechangelog -S Version)
# The compiler jobs: as many as ctest counted for this test (its PROCESSORS,
# in TALMOREN_TEST_JOBS), and no more than the processors it may use.
JOBS=$(e2e_build_jobs)
# TALMOREN_CROSS_ARCHES, a list, chooses others among those below.
read -ra ARCHES <<<"${TALMOREN_CROSS_ARCHES:-arm64 armhf}"

e2e_require dpkg-buildpackage dpkg-checkbuilddeps dpkg-architecture lintian hardening-check

# The qemu-user program and the ELF machine of each architecture.
declare -A QEMU=([arm64]=qemu-aarch64 [armhf]=qemu-arm)
declare -A MACHINE=([arm64]=AArch64 [armhf]=ARM)

# A clean copy of the tree, as the package test makes it.
TREE=$E2E_TMP/src/talmoren
e2e_clean_copy "$SOURCE" "$TREE"

tried=0
for arch in "${ARCHES[@]}"; do
  gnu_type=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  qemu=${QEMU[$arch]:-}
  if [ -z "$qemu" ] || ! command -v "$qemu" >/dev/null; then
    echo "skip - $arch: no qemu-user program for it (${qemu:-unknown}; Debian package qemu-user)"
    continue
  fi
  if ! command -v "$gnu_type-g++" >/dev/null; then
    echo "skip - $arch: no cross compiler $gnu_type-g++ (apt-get build-dep -a $arch ./)"
    continue
  fi
  if ! (cd "$TREE" && dpkg-checkbuilddeps -a "$arch" -P cross,nocheck) >"$E2E_TMP/$arch-deps.log" 2>&1; then
    echo "skip - $arch: $(tail -n 1 "$E2E_TMP/$arch-deps.log") (apt-get build-dep -a $arch ./)"
    continue
  fi
  tried=$((tried + 1))

  # Each build in a copy of its own, so one architecture's build folder and
  # package files never meet the other's.
  dir=$E2E_TMP/$arch
  mkdir -p "$dir"
  cp -a "$TREE" "$dir/talmoren"
  if (cd "$dir/talmoren" && DEB_BUILD_OPTIONS="parallel=$JOBS nocheck terse" \
    dpkg-buildpackage -a "$arch" -us -uc -b --build-profiles=cross,nocheck) \
    >"$dir/build.log" 2>&1; then
    e2e_pass "$arch: dpkg-buildpackage -a $arch -us -uc -b"
  else
    e2e_fail "$arch: dpkg-buildpackage -a $arch -us -uc -b" "$(grep -m 5 -E 'error|Error' "$dir/build.log")" \
      "$(tail -n 10 "$dir/build.log")"
    continue
  fi
  deb=$dir/talmoren_${VERSION}_$arch.deb
  if [ ! -f "$deb" ]; then
    e2e_fail "$arch: made talmoren_${VERSION}_$arch.deb" "$(ls "$dir")"
    continue
  fi
  e2e_expect_eq "$arch: control: Architecture" "$arch" "$(dpkg-deb -f "$deb" Architecture)"

  e2e_expect_no_lintian_tag "$arch: lintian -EvIL +pedantic: no tag" "$dir/lintian.log" "$deb"

  root=$dir/root
  dpkg-deb -x "$deb" "$root"
  program=$root/usr/bin/talmoren
  e2e_expect_eq "$arch: the program is for ${MACHINE[$arch]}" "${MACHINE[$arch]}" \
    "$(readelf -h "$program" | sed -n 's/^ *Machine: *//p' | awk '{print $1}')"
  e2e_expect_hardened "$arch: hardening" "$program"

  # The program under qemu-user: the dynamic loader and the libraries of
  # the architecture come from its multiarch packages, installed with the
  # build dependencies.
  runner=$dir/talmoren-under-qemu
  printf '#!/usr/bin/env bash\nexec %q %q "$@"\n' "$qemu" "$program" >"$runner"
  chmod +x "$runner"
  e2e_expect_eq "$arch: --version under $qemu" "talmoren $VERSION" "$("$runner" --version 2>&1)"
  status=0
  env -u TALMOREN_BUILD TALMOREN="$runner" TALMOREN_SOURCE="$TREE" \
    bash "$TREE/tests/e2e/batch_test.sh" >"$dir/batch.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    e2e_pass "$arch: the batch fixtures under $qemu ($(tail -n 1 "$dir/batch.log"))"
  else
    e2e_fail "$arch: the batch fixtures under $qemu" "$(grep -A 8 '^FAIL' "$dir/batch.log" | head -n 40)"
  fi
done

if [ "$tried" -eq 0 ]; then
  echo "no architecture could be cross-built here"
  exit 77
fi
e2e_finish
