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
source "$here/smoke_session.sh"
band_h=$((client_h - 21))
run_default_simulation
# The Copy button stands at (80, 1) of the client area.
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
