#!/usr/bin/env bash
# Runs a command on a Wayland compositor of its own: weston on a socket in a runtime folder
# made for it, with the Qt programs the command starts on Qt's Wayland platform and no X
# display to fall back on. Weston runs as a window of the X display it is given (its X11
# backend, under with_virtual_display.sh): its headless backend has no seat, and without a
# seat no client can own the clipboard.
# Usage: with_wayland_compositor.sh COMMAND [ARGS...]
# Exits 77 (skipped) when weston or Qt's Wayland platform is missing.
set -euo pipefail
command -v weston >/dev/null || { echo "SKIP: weston missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "FAIL: weston needs an X display to run on"; exit 1; }
qt_plugins="$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"
ls "$qt_plugins"/platforms/libqwayland-* >/dev/null 2>&1 || { echo "SKIP: Qt's Wayland platform missing"; exit 77; }

state="$(mktemp -d)"
chmod 700 "$state"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap cleanup EXIT

socket="wayland-zephos"
XDG_RUNTIME_DIR="$state" weston --backend=x11-backend.so --socket="$socket" --idle-time=0 \
  --width=1280 --height=1024 >"$state/server.log" 2>&1 &
server=$!
# The socket appears once the compositor accepts clients; a loaded machine may take a while.
for _ in $(seq 1 1200); do
  [ -S "$state/$socket" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "FAIL: weston ended at start"; cat "$state/server.log"; exit 1
  fi
  sleep 0.1
done
[ -S "$state/$socket" ] || { echo "FAIL: weston opened no socket"; cat "$state/server.log"; exit 1; }

status=0
env -u DISPLAY XDG_RUNTIME_DIR="$state" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@" || status=$?
exit "$status"
