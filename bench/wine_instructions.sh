#!/usr/bin/env bash
# Instructions of the Windows program itself under wine, counted exactly:
#   bench/wine_instructions.sh BUILD_WINDOWS [LINUX_PROGRAM]
# No performance counter is needed (nor valgrind, which cannot run wine):
# wine runs under qemu-x86_64 with one instruction per translated block
# (-singlestep) and the log of every block executed (-d nochain,exec), and
# each logged address is counted by the image it falls in: talmoren.exe
# itself (its image base and size from its PE header), wine's C run-time
# library msvcrt.dll that the program calls (malloc, memcpy, ...), and the
# rest (wine's own loader, ntdll and kernel32, the file calls). Runs: an
# empty input (the start, the first prompt and the end of input there), 10
# and 100 worked cycles; per cycle is the difference of the last two over
# 90. With LINUX_PROGRAM, the same inputs under callgrind for the Linux
# figures (its whole process, C library and loader included).
set -euo pipefail
build=$(cd "$1" && pwd)
linux=${2:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/talmoren-wineinsn.XXXXXX")
trap '"$here/../tests/cross/wine_prefix.sh" down "$work/wine"; rm -rf "$work"' EXIT
exe=$build/talmoren.exe
crt=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/msvcrt.dll
range() { x86_64-w64-mingw32-objdump -p "$1" | awk '$1 == "ImageBase" { b = $2 } $1 == "SizeOfImage" { s = $2 } END { print b ":" s }'; }
exe_range=$(range "$exe")
crt_range=$(range "$crt")

"$here/../tests/cross/wine_prefix.sh" up "$work/wine"
export WINEPREFIX=$work/wine/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
# The loader runs itself again through its preloader unless told not to;
# so it stays under qemu.
export WINELOADERNOEXEC=1

cycles_input() {
  local i
  {
    for ((i = 1; i < $1; i++)); do printf '80\n4\nN\n6\n50\n5\n40\n '; done
    printf '80\n4\nN\n6\n50\n5\n40\nx'
  } >"$2"
}
: >"$work/in.0"
cycles_input 10 "$work/in.10"
cycles_input 100 "$work/in.100"

# The counter of a log: each executed block's address by its image.
cat >"$work/count.py" <<'PY'
import sys
(exe_lo, exe_size), (crt_lo, crt_size) = (tuple(int(x, 16) for x in a.split(":")) for a in sys.argv[1:3])
exe = crt = other = 0
with open(sys.argv[3]) as log:
    for line in log:
        at = line.find("[")
        if at < 0:
            continue
        pc = int(line[at + 1:].split("/", 2)[1], 16)
        if exe_lo <= pc < exe_lo + exe_size:
            exe += 1
        elif crt_lo <= pc < crt_lo + crt_size:
            crt += 1
        else:
            other += 1
print(exe, crt, other)
PY

# count INPUT: "EXE CRT OTHER" for one run of the program on INPUT.
count() {
  local fifo=$work/log.fifo
  rm -f "$fifo"
  mkfifo "$fifo"
  python3 "$work/count.py" "$exe_range" "$crt_range" "$fifo" >"$work/count" &
  local counter=$!
  qemu-x86_64 -singlestep -d nochain,exec -D "$fifo" "$WINELOADER" "$exe" <"$1" >/dev/null 2>&1 || true
  wait "$counter"
  cat "$work/count"
}

read -r e0 c0 o0 < <(count "$work/in.0")
read -r e10 c10 o10 < <(count "$work/in.10")
read -r e100 c100 o100 < <(count "$work/in.100")
per() { echo $((($2 - $1) / 90)); }
echo "run on an empty input: talmoren.exe $e0, with msvcrt $((e0 + c0)), with all of wine $((e0 + c0 + o0))"
echo "per cycle (batch): talmoren.exe $(per "$e10" "$e100"), with msvcrt $(per $((e10 + c10)) $((e100 + c100))), with all of wine $(per $((e10 + c10 + o10)) $((e100 + c100 + o100)))"
if [ -n "$linux" ]; then
  callgrind() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$linux" <"$1" >/dev/null 2>/dev/null
    awk '/^summary:/ { print $2 }' "$work/cg"
  }
  l0=$(callgrind "$work/in.0")
  l10=$(callgrind "$work/in.10")
  l100=$(callgrind "$work/in.100")
  echo "Linux (callgrind, whole process): run on an empty input $l0, per cycle $(per "$l10" "$l100")"
fi
