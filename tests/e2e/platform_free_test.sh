#!/usr/bin/env bash
# The core rooms of src/ (every room but the platform rooms posix/, windows/
# and browser/, and pdf/, the PDF sheets that the platforms with libharu
# share) compile unchanged on every platform: none of their files includes
# a header of an operating system or of its console, loader, threads or
# print service. A file that does fails with the lines.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}
cd "$SOURCE/src" || exit 1

# Files that still call the system where they are, until they move to
# their platform's room: none now (the printer kinds are in posix/printer).
waiting=()

os_header='^[[:space:]]*#[[:space:]]*include[[:space:]]*<('
os_header+='unistd|signal|termios|dlfcn|fcntl|poll|pthread|spawn|pwd|grp|netdb|dirent|sched|syslog|'
os_header+='langinfo|term|curses|ncurses|windows|winbase|wincon|winsock2|ws2tcpip|io|conio|process|direct|'
os_header+='emscripten|hpdf|paper)\.h>|<csignal>|<(sys|arpa|netinet|linux|cups|emscripten)/'

mapfile -t files < <(find . -path ./posix -prune -o -path ./windows -prune -o -path ./browser -prune \
  -o -path ./pdf -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.in' \) -print | sed 's|^\./||' | sort)
[ "${#files[@]}" -gt 20 ] || e2e_fail "the core rooms are found" "only ${#files[@]} files under $SOURCE/src"

checked=0
clean=1
for file in "${files[@]}"; do
  skip=
  for w in "${waiting[@]}"; do [ "$file" != "$w" ] || skip=1; done
  [ -z "$skip" ] || continue
  checked=$((checked + 1))
  if found=$(grep -nE "$os_header" "$file"); then
    mapfile -t lines <<<"$found"
    e2e_fail "no system header in $file" "${lines[@]}"
    clean=
  fi
done
[ -z "$clean" ] || e2e_pass "the core rooms include no system header ($checked files)"

# The check itself: each kind of line it is to find is found.
for line in '#include <unistd.h>' '#  include <sys/stat.h>' '#include <windows.h>' '#include <csignal>' \
  '#include <dlfcn.h>' '#include <emscripten/emscripten.h>'; do
  if grep -qE "$os_header" <<<"$line"; then
    e2e_pass "the check finds: $line"
  else
    e2e_fail "the check finds: $line"
  fi
done
for line in '#include <cstdint>' '#include <mpfr.h>' '#include "screen/platform.hpp"' '#include <string_view>'; do
  if grep -qE "$os_header" <<<"$line"; then
    e2e_fail "the check leaves alone: $line"
  else
    e2e_pass "the check leaves alone: $line"
  fi
done
e2e_finish
