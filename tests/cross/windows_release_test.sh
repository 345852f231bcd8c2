#!/usr/bin/env bash
# The Windows release, made by tools/release-windows from a Windows build
# folder, in a folder of the test's own:
# - the zip holds talmoren.exe, README.txt and copyright.txt, the two texts
#   with CR LF line ends; talmoren.exe imports no DLL but the system's;
#   talmoren.exe is at most 3 MB and the zip at most 1.5 MB;
# - the MSI, installed under wine (msiexec /i /qn) in a private prefix for
#   a user whose PATH already holds a folder: the program, the texts and the
#   Start-menu entry are there, the folder is added at the end of the user's
#   PATH, and talmoren started by name from cmd through that PATH gives the
#   fixture's bytes; uninstalled (msiexec /x /qn): the folder, the entry,
#   the registry key and the PATH entry are gone, the user's own PATH entry
#   stays, and the user's files are as before the installation.
#   windows_release_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-winrelease.XXXXXX")
trap '"$here/wine_prefix.sh" down "$work/wine"; rm -rf "$work"' EXIT

# shellcheck source=tests/cross/wine_checks.sh
source "$here/wine_checks.sh"
holds() {
  checks=$((checks + 1))
  if [ "$2" = yes ]; then echo "ok: $1"; else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}
yes_if() { if "$@"; then echo yes; else echo no; fi; }

"$source_dir/tools/release-windows" "$build" "$work" || exit 1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
name=talmoren-$version-windows-x86_64

# The zip.
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$work/$name.zip")
check "zip: its files" "$(cd "$work/zip" && find . -type f | LC_ALL=C sort | tr '\n' ' ')" \
  "./README.txt ./copyright.txt ./talmoren.exe "
for text in README.txt copyright.txt; do
  holds "zip: $text has CR LF line ends only" \
    "$(yes_if test "$(grep -c $'\r$' "$work/zip/$text")" = "$(wc -l <"$work/zip/$text")")"
done
holds "zip: README.txt names the version" "$(yes_if grep -q "talmoren $version for Windows" "$work/zip/README.txt")"
imports=$(x86_64-w64-mingw32-objdump -p "$work/zip/talmoren.exe" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
check "talmoren.exe: the system's DLLs only" "$imports" "KERNEL32.dll msvcrt.dll "
exe_size=$(stat -c %s "$work/zip/talmoren.exe")
zip_size=$(stat -c %s "$work/$name.zip")
echo "sizes: talmoren.exe $exe_size bytes, $name.zip $zip_size bytes"
holds "talmoren.exe at most 3 MB" "$(yes_if test "$exe_size" -le 3145728)"
holds "zip at most 1.5 MB" "$(yes_if test "$zip_size" -le 1572864)"

# The MSI under wine.
"$here/wine_prefix.sh" up "$work/wine" || exit 1
export WINEPREFIX=$work/wine/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
wine() { "$WINELOADER" "$@"; }
user_path() { wine reg query 'HKCU\Environment' /v PATH 2>/dev/null | sed -n 's/^ *PATH *REG_[A-Z_]* *//p' | tr -d '\r'; }
cp "$work/$name.msi" "$work/wine/prefix/drive_c/$name.msi"
wine reg add 'HKCU\Environment' /v PATH /t REG_SZ /d 'C:\keep' /f >/dev/null
users=$work/wine/prefix/drive_c/users
listing() { (cd "$users" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort); }
listing >"$work/before"

wine msiexec /i "C:\\$name.msi" /qn
check "install: msiexec status" "$?" 0
folder=$(find "$users" -path '*/AppData/Local/Programs/talmoren' -type d)
holds "install: the folder under the user's local programs" "$(yes_if test -n "$folder")"
for f in talmoren.exe README.txt copyright.txt; do
  same=no
  [ -n "$folder" ] && cmp -s "$folder/$f" "$work/zip/$f" && same=yes
  holds "install: $f as in the zip" "$same"
done
holds "install: the Start-menu entry" \
  "$(yes_if test -n "$(find "$users" -path '*Start Menu/Programs/talmoren.lnk')")"
user=${folder#"$users"/}
user=${user%%/*}
windows_folder="C:\\users\\$user\\AppData\\Local\\Programs\\talmoren\\"
check "install: the folder last in the user's PATH" "$(user_path)" "C:\\keep;$windows_folder"
printf '80\n4\nN\n6\n50\n5\n40\nx' >"$work/wine/prefix/drive_c/in.txt"
wine cmd /c 'cd /d C:\ && talmoren < in.txt' >"$work/out"
check "install: talmoren from PATH, status" "$?" 0
checks=$((checks + 1))
if cmp -s "$work/out" "$source_dir/tests/e2e/fixtures/batch/cycle_n.out"; then echo "ok: install: talmoren from PATH, its output"; else
  echo "FAILED: install: talmoren from PATH gives other bytes than cycle_n.out"
  failures=$((failures + 1))
fi
rm "$work/wine/prefix/drive_c/in.txt"

wine msiexec /x "C:\\$name.msi" /qn
check "uninstall: msiexec status" "$?" 0
holds "uninstall: the folder is gone" "$(yes_if test ! -e "$folder")"
wine reg query 'HKCU\Software\talmoren' >/dev/null 2>&1
check "uninstall: the registry key is gone" "$?" 1
# Windows takes the entry and its separator out; wine leaves the separator
# ("C:\keep;"), which names no folder.
check "uninstall: the user's PATH as before" "$(user_path | sed 's/;$//')" 'C:\keep'
listing >"$work/after"
check "uninstall: the user's files as before" "$(diff "$work/before" "$work/after")" ""

echo "windows release: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
