#!/usr/bin/env bash
# A private wine prefix with a wineserver of its own, for one test run.
#   wine_prefix.sh up DIR     makes DIR/prefix, starts its wineserver (its pid
#                             in DIR/wineserver.pid) and initialises the prefix
#   wine_prefix.sh down DIR   ends that wineserver by its pid, waits for it and
#                             for the wine processes of the prefix, and
#                             removes DIR and the server's socket folder
# The server is persistent, so every program of the run shares it and the
# prefix is made once. wine's own messages are off (WINEDEBUG=-all); the
# mono and gecko installers are not offered.
set -euo pipefail

wine_environment() {
  export WINEPREFIX=$1/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINELOADER=/usr/lib/wine/wine64
  export WINESERVER=/usr/lib/wine/wineserver64
  unset DISPLAY WAYLAND_DISPLAY
}

# The wine processes of the prefix: programs of wine (not a shell or a
# script that only has the prefix in its environment, such as the caller)
# whose environment names it. A process that has ended has no environment
# left to read.
prefix_processes() {
  local file pid
  grep -lsxzF "WINEPREFIX=$1/prefix" /proc/[0-9]*/environ 2>/dev/null | while read -r file; do
    pid=${file#/proc/}
    pid=${pid%/environ}
    case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in /usr/lib/wine/*) echo "$pid" ;; esac
  done
}

# The name of the folder where wine keeps the server's socket and lock for
# a prefix: named by the prefix folder's device and inode, in hexadecimal,
# inside /tmp/.wine-UID or (wine 8) a folder /tmp/wine-XXXXXX of its own.
server_folder_name() {
  local dev ino
  read -r dev ino < <(stat -c '%d %i' "$1/prefix")
  printf 'server-%x-%x\n' "$dev" "$ino"
}

# The server's socket, once it listens: in /tmp/.wine-UID or in the folder
# wine 8 makes for it, /tmp/wine-XXXXXX.
server_socket() {
  local name=$1 socket
  for socket in "${TMPDIR:-/tmp}/.wine-$(id -u)/$name/socket" /tmp/.wine-"$(id -u)"/"$name"/socket \
    /tmp/wine-*/"$name"/socket; do
    [ -S "$socket" ] && return 0
  done
  return 1
}

up() {
  local dir=$1 name tries
  mkdir -p "$dir/prefix"
  wine_environment "$dir"
  name=$(server_folder_name "$dir")
  echo "$name" >"$dir/server-folder"
  "$WINESERVER" --foreground --persistent </dev/null >"$dir/wineserver.log" 2>&1 &
  echo $! >"$dir/wineserver.pid"
  # The prefix is made once the server listens (at most 30 s): a program
  # started before that would start a server of its own.
  for ((tries = 0; tries < 300; tries++)); do
    server_socket "$name" && break
    kill -0 "$(cat "$dir/wineserver.pid")" 2>/dev/null || { cat "$dir/wineserver.log" >&2; return 1; }
    sleep 0.1
  done
  if ! "$WINELOADER" wineboot.exe --init </dev/null >"$dir/wineboot.log" 2>&1; then
    echo "wine_prefix.sh: wineboot --init failed in $dir/prefix:" >&2
    cat "$dir/wineboot.log" "$dir/wineserver.log" >&2
    return 1
  fi
}

# Waits up to 5 s for the pids to end.
wait_gone() {
  local tries pid alive
  for ((tries = 0; tries < 50; tries++)); do
    alive=false
    for pid in "$@"; do
      if kill -0 "$pid" 2>/dev/null && [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" != Z ]; then
        alive=true
      fi
    done
    [ "$alive" = true ] || return 0
    sleep 0.1
  done
  return 1
}

down() {
  local dir=$1 pid processes
  [ -d "$dir" ] || return 0
  if [ -f "$dir/wineserver.pid" ]; then
    pid=$(cat "$dir/wineserver.pid")
    kill -TERM "$pid" 2>/dev/null || true
    wait_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  fi
  # The prefix's own processes (services.exe, winedevice.exe, ...) outlive
  # their server: each is ended by its pid.
  mapfile -t processes < <(prefix_processes "$dir")
  if [ ${#processes[@]} -gt 0 ]; then
    kill -TERM "${processes[@]}" 2>/dev/null || true
    wait_gone "${processes[@]}" || kill -KILL "${processes[@]}" 2>/dev/null || true
  fi
  # The server's folder, and the folder wine made for it when that is
  # left empty.
  if [ -f "$dir/server-folder" ]; then
    local name folder
    name=$(cat "$dir/server-folder")
    for folder in "${TMPDIR:-/tmp}/.wine-$(id -u)/$name" /tmp/.wine-"$(id -u)"/"$name" /tmp/wine-*/"$name"; do
      [ -d "$folder" ] || continue
      rm -rf "$folder"
      rmdir "$(dirname "$folder")" 2>/dev/null || true
    done
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  up | down) "$1" "$2" ;;
  *)
    echo "usage: wine_prefix.sh up|down DIR" >&2
    exit 2
    ;;
esac
