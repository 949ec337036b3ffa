#!/usr/bin/env bash
# Starts the real zephos32 on a virtual X display, runs the default simulation from the
# Parameters button, presses the Copy button, and reads the clipboard from another program
# (xclip): an image the size of the picture band, with the run's red trajectories in it.
# The program is started on the X platform whatever the caller's environment says, and every
# wait is a generous deadline, so a loaded machine only slows it.
# Arguments: zephos32 binary, data folder, screenshot probe, folder of the button bitmaps.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool import xclip identify; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  exec "$here/../with_virtual_display.sh" "-screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
bin="$1"; data="$2"; probe="$3"; bitmaps="$4"
title="Ion Scattering Monte Carlo Simulation"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$data"/* "$work"/
cd "$work"
QT_QPA_PLATFORM=xcb "$bin" >"$work/stdout.log" 2>&1 &
pid=$!

shot() { import -window root "$work/$1.png"; }
fail() {
  echo "FAIL: $*"; cat "$work/stdout.log"
  cp "$work"/*.png "${SMOKE_KEEP:-/tmp}/" 2>/dev/null || true
  exit 1
}
# Repeats a check every 0.2 s until it succeeds or the seconds have passed.
within() {
  local seconds="$1"; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    kill -0 "$pid" 2>/dev/null || fail "zephos32 ended"
    sleep 0.2
  done
}

wid=""
main_window() { wid="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)"; [ -n "$wid" ]; }
within 60 main_window || fail "the main window did not appear"
found=""
parameters_button() { shot start; found="$("$probe" find "$work/start.png" "$bitmaps/ZephosWUp.bmp")"; }
within 60 parameters_button || fail "the Parameters button is not on the screen"
read -r bx by <<<"$found"
# The Parameters button stands at (176, 1) of the client area, Copy at (80, 1).
cx=$((bx - 176)); cy=$((by - 1))
eval "$(xdotool getwindowgeometry --shell "$wid")"
client_w=$((X + WIDTH - cx)); client_h=$((Y + HEIGHT - cy))
band_h=$((client_h - 21))
echo "client area at $cx,$cy size ${client_w}x$client_h"

xdotool mousemove $((bx + 16)) $((by + 10))
sleep 0.3
xdotool click 1
dialog=""
parameters_dialog() { dialog="$(xdotool search --onlyvisible --name '^Parameters$' 2>/dev/null | head -n 1 || true)"; [ -n "$dialog" ]; }
within 60 parameters_dialog || { shot noparams; fail "the Parameters dialog did not open"; }
sleep 0.5
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Return

result=0
result_line() {
  shot run
  result="$("$probe" dark "$work/run.png" $((cx + 330)) $((cy + client_h - 25)) 200 14)"
  [ "$result" -gt 20 ]
}
within 120 result_line || fail "no result line after the run ($result dark pixels)"
copy_enabled() { shot run; "$probe" find "$work/run.png" "$bitmaps/CopyUp.bmp" >/dev/null; }
within 60 copy_enabled || fail "the Copy button is not enabled after the run"

# Whatever the clipboard held before must go.
printf 'before' | xclip -selection clipboard
xdotool mousemove $((cx + 96)) $((cy + 11))
sleep 0.3
xdotool click 1
offers_image() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx 'image/png'; }
within 60 offers_image ||
  fail "the clipboard offers no image: $(xclip -selection clipboard -t TARGETS -o 2>&1 | tr '\n' ' ')"
xclip -selection clipboard -t image/png -o >"$work/clip.png"
size="$(identify -format '%w %h' "$work/clip.png")"
echo "clipboard image: $size"
[ "$size" = "$client_w $band_h" ] || fail "the clipboard image is $size, the band ${client_w}x$band_h"
red="$("$probe" red "$work/clip.png" 0 0 "$client_w" "$band_h")"
echo "red trajectory pixels in the clipboard image: $red"
[ "$red" -gt 50 ] || fail "no trajectories in the clipboard image"
echo "PASS"
