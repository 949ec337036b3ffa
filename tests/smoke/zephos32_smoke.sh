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
source "$here/smoke_session.sh"
run_default_simulation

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
