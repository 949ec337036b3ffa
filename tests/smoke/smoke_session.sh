# Sourced by the smoke scripts once they run on their virtual display: starts the program in
# a working folder of its own, finds its client area from the Parameters button on the screen,
# and runs the default simulation through the Parameters dialog. Every wait is a generous
# deadline, so a loaded machine only slows a test.
# Expects bin, data, probe and bitmaps set, and scale where the screen's device pixel ratio is a
# whole number above 1 (the program's pixels are then squares of scale by scale screen pixels);
# sets work, pid, wid, bx, by, cx, cy, client_w, client_h (in screen pixels) and dialog.
scale="${scale:-1}"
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
    kill -0 "$pid" 2>/dev/null || fail "$(basename "$bin") ended"
    sleep 0.2
  done
}

wid=""
main_window() { wid="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)"; [ -n "$wid" ]; }
within 60 main_window || fail "the main window did not appear"
# The tool bar may be drawn a while after the window maps on a busy machine.
found=""
parameters_button() { shot start; found="$("$probe" find "$work/start.png" "$bitmaps/ZephosWUp.bmp" "$scale")"; }
within 60 parameters_button || fail "the Parameters button is not on the screen"
read -r bx by <<<"$found"
# The Parameters button stands at (176, 1) of the client area.
cx=$((bx - 176 * scale)); cy=$((by - scale))
eval "$(xdotool getwindowgeometry --shell "$wid")"
client_w=$((X + WIDTH - cx)); client_h=$((Y + HEIGHT - cy))
echo "client area at $cx,$cy size ${client_w}x$client_h"

dialog=""
parameters_dialog() { dialog="$(xdotool search --onlyvisible --name '^Parameters$' 2>/dev/null | head -n 1 || true)"; [ -n "$dialog" ]; }

# Clicks the Parameters button, confirms the dialog with Enter and waits for the result line,
# drawn at (330, client height - 25) once the run has ended; the last screenshot is run.png.
run_default_simulation() {
  xdotool mousemove $((bx + 16 * scale)) $((by + 10 * scale))
  sleep 0.3
  xdotool click 1
  within 60 parameters_dialog || { shot noparams; fail "the Parameters dialog did not open"; }
  sleep 0.5
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Return
  result=0
  result_line() {
    shot run
    result="$("$probe" dark "$work/run.png" $((cx + 330 * scale)) $((cy + client_h - 25 * scale)) \
      $((200 * scale)) $((14 * scale)))"
    [ "$result" -gt $((20 * scale)) ]
  }
  within 120 result_line || fail "no result line after the run ($result dark pixels)"
}
