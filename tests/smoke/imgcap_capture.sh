#!/usr/bin/env bash
# The image capture's capture without a window (--output), as a script runs it: on a virtual X
# display beside a running zephos32, the Zephos window comes out at the window's size with the
# opening picture's red tracks in it, and the whole screen as a BMP of the screen's size; a
# name of another type is refused. Then, where weston is installed, on a Wayland desktop of
# its own: with no screenshot portal the capture ends with status 1 and says so, and through
# a stand-in portal on a private session bus the portal's picture is what is written.
# Arguments: imgcap, zephos32, data folder, screenshot probe, the stand-in portal.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool identify dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  exec dbus-run-session -- "$here/../with_virtual_display.sh" "-screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
imgcap="$1"; bin="$2"; data="$3"; probe="$4"; portal="$5"
title="Ion Scattering Monte Carlo Simulation"

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work"/*.log 2>/dev/null; exit 1; }
cp "$data"/* "$work"/
cd "$work"
QT_QPA_PLATFORM=xcb "$bin" >"$work/program.log" 2>&1 &
pids+=("$!")
wid=""
for _ in $(seq 1 600); do
  wid="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)"
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "the main window did not appear"
sleep 2   # the opening picture drawn

QT_QPA_PLATFORM=xcb "$imgcap" --area window --output window.png >capture.out 2>capture.err ||
  fail "window capture: status $? $(cat capture.err)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
size="$(identify -format '%w %h' window.png)"
echo "window capture: $size ($(cat capture.out)); window ${WIDTH}x$HEIGHT"
[ "$size" = "$WIDTH $HEIGHT" ] || fail "the window capture is $size, the window ${WIDTH}x$HEIGHT"
red="$("$probe" red window.png 0 0 "$WIDTH" "$HEIGHT")"
[ "$red" -gt 50 ] || fail "no red tracks of the opening picture in the window capture ($red)"

QT_QPA_PLATFORM=xcb "$imgcap" --area screen --delay 1 --output screen.bmp >capture.out 2>capture.err ||
  fail "screen capture: status $? $(cat capture.err)"
[ "$(identify -format '%m %w %h' screen.bmp)" = "BMP3 1024 768" ] ||
  fail "the screen capture is $(identify -format '%m %w %h' screen.bmp)"
if QT_QPA_PLATFORM=xcb "$imgcap" --output picture.jpg 2>capture.err; then fail "a .jpg name was taken"; fi
grep -q "ends in .png or .bmp" capture.err || fail "no reason for a .jpg name: $(cat capture.err)"
[ ! -e picture.jpg ] || fail "a .jpg file was written"

if ! command -v weston >/dev/null; then
  echo "weston is not installed: the Wayland part is left out"
  echo "PASS"
  exit 0
fi
runtime="$work/runtime"
mkdir -m 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=capture-test \
  --width=640 --height=480 >"$work/weston.log" 2>&1 &
pids+=("$!")
for _ in $(seq 1 300); do [ -S "$runtime/capture-test" ] && break; sleep 0.1; done
[ -S "$runtime/capture-test" ] || fail "weston did not start"
on_wayland() { XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=capture-test QT_QPA_PLATFORM=wayland "$@"; }

# The bus would start an installed portal on demand; only without one is there none to find.
if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
     org.freedesktop.DBus.ListActivatableNames | grep -q '"org.freedesktop.portal.Desktop"'; then
  echo "a screenshot portal is installed: the case without one is left out"
else
  status=0
  on_wayland "$imgcap" --area screen --output wayland.png 2>capture.err || status=$?
  echo "Wayland without a portal: status $status, $(cat capture.err)"
  [ "$status" -eq 1 ] || fail "a capture without a portal ended with status $status"
  grep -q "no screenshot portal" capture.err || fail "no reason given: $(cat capture.err)"
  [ ! -e wayland.png ] || fail "a file was written without a portal"
fi

"$portal" "$work/portal-picture.png" >"$work/portal.log" 2>&1 &
pids+=("$!")
for _ in $(seq 1 100); do grep -q ready "$work/portal.log" && break; sleep 0.1; done
grep -q ready "$work/portal.log" || fail "the stand-in portal did not start"
on_wayland "$imgcap" --area window --output wayland.bmp >capture.out 2>capture.err ||
  fail "the capture through the portal: status $? $(cat capture.err)"
echo "Wayland through the portal: $(cat capture.out)"
grep -qx "screenshot interactive=true" "$work/portal.log" || fail "the window was not left to the portal's choice"
[ "$(identify -format '%m %w %h' wayland.bmp)" = "BMP3 64 48" ] || fail "the file is not the portal's picture"
[ "$(identify -format '%[pixel:p{5,5}]' wayland.bmp)" = "srgb(10,200,30)" ] ||
  fail "the portal's picture has changed: $(identify -format '%[pixel:p{5,5}]' wayland.bmp)"
echo "PASS"
