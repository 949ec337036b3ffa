#!/usr/bin/env bash
# Starts the real zephos32 on a virtual X display, clicks the Parameters button, confirms
# the dialog with Enter, waits for the run and checks the screenshot for red trajectory
# pixels and the result line. The program is started on the X platform whatever the caller's
# environment says, and every wait is a generous deadline, so a loaded machine only slows it.
# Arguments: zephos32 binary, data folder, screenshot probe, folder of the button bitmaps.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool import; do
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
# The tool bar may be drawn a while after the window maps on a busy machine.
found=""
parameters_button() { shot start; found="$("$probe" find "$work/start.png" "$bitmaps/ZephosWUp.bmp")"; }
within 60 parameters_button || fail "the Parameters button is not on the screen"
read -r bx by <<<"$found"
# The button stands at (176, 1) of the client area.
cx=$((bx - 176)); cy=$((by - 1))
eval "$(xdotool getwindowgeometry --shell "$wid")"
client_w=$((X + WIDTH - cx)); client_h=$((Y + HEIGHT - cy))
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

# The result line is drawn at (330, client height - 25) once the run has ended.
result=0
result_line() {
  shot run
  result="$("$probe" dark "$work/run.png" $((cx + 330)) $((cy + client_h - 25)) 200 14)"
  [ "$result" -gt 20 ]
}
within 120 result_line || fail "no result line after the run ($result dark pixels)"

surface=$((cy + client_h * 15 / 100))
red="$("$probe" red "$work/run.png" "$cx" "$surface" "$client_w" $((client_h * 85 / 100 - 40)))"
echo "red trajectory pixels: $red; result-line pixels: $result"
[ "$red" -gt 50 ] || fail "no trajectories on the screen"

# Quick clicks, as a user makes them: the pointer comes onto the button from the plot and
# clicks at once. Every one must open the dialog. A run clears the tool bar's strip, so the
# button drawn again at its place tells that the run and its command are over.
button_back() {
  shot idle
  [ "$("$probe" find "$work/idle.png" "$bitmaps/ZephosWUp.bmp" 2>/dev/null)" = "$bx $by" ]
}
for try in $(seq 1 10); do
  within 120 button_back || fail "the Parameters button did not come back after run $try"
  xdotool mousemove $((cx + client_w / 2)) $((cy + client_h / 2))
  sleep 0.3
  xdotool mousemove $((bx + 16)) $((by + 10)) click 1
  within 30 parameters_dialog || { shot lost; fail "quick click $try on the Parameters button was lost"; }
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Return
  gone() { ! xdotool search --onlyvisible --name '^Parameters$' >/dev/null 2>&1; }
  within 30 gone || fail "the Parameters dialog stayed after Enter"
done
echo "PASS"
