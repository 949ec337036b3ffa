#!/usr/bin/env bash
# Starts the real zephos32 on a virtual X display at twice the scale, as on a HiDPI laptop
# (QT_SCALE_FACTOR=2 on a 2560x1600 screen): the picture must fill the window, before and after
# a run, and a click on the Parameters button where it is drawn must open its dialog.
# Arguments: zephos32 binary, data folder, screenshot probe, folder of the button bitmaps.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  exec "$here/../with_virtual_display.sh" "-screen 0 2560x1600x24" "$0" --inner "$@"
fi
shift
bin="$1"; data="$2"; probe="$3"; bitmaps="$4"
export QT_SCALE_FACTOR=2
scale=2
# Finds the Parameters button drawn at twice its size.
source "$here/smoke_session.sh"

# The window's far corner, inside the picture band: the white of the picture, never the black
# of an area the picture does not reach.
corner_dark() {
  "$probe" dark "$work/$1.png" $((cx + client_w * 7 / 8)) $((cy + client_h * 7 / 8 - 40 * scale)) \
    $((client_w / 8 - 8)) $((client_h / 16))
}
dark="$(corner_dark start)"
echo "dark pixels in the window's far corner at the start: $dark"
[ "$dark" -eq 0 ] || fail "the picture does not fill the window at scale 2"

run_default_simulation
dark="$(corner_dark run)"
echo "dark pixels in the window's far corner after the run: $dark; result-line pixels: $result"
[ "$dark" -eq 0 ] || fail "the picture does not fill the window after the run at scale 2"
surface=$((cy + client_h * 15 / 100))
red="$("$probe" red "$work/run.png" "$cx" "$surface" "$client_w" $((client_h * 85 / 100 - 40 * scale)))"
echo "red trajectory pixels: $red"
[ "$red" -gt 200 ] || fail "no trajectories on the screen"
echo "PASS"
