#!/usr/bin/env bash
# Starts the real window program on a virtual X display through the launcher (which links the
# Tools programs into the working folder), and opens each Tools item from the menu with the
# keyboard, as a user does: every tool's window must appear, drawn, as a process of its own
# under the name the program starts; the solid calculator twice gives two copies, and the
# program still answers its menu while they run; each tool has its Help > About. Every wait
# is a generous deadline, so a loaded machine only slows it.
# Arguments: the window program, the data folder, the screenshot probe.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  exec "$here/../with_virtual_display.sh" "-screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
bin="$1"; data="$2"; probe="$3"
program="$(basename "$bin")"
bits="${program#zephos}"
title="Ion Scattering Monte Carlo Simulation"

work="$(mktemp -d)"
pids=()
# The tools go first and the program a moment later, so that it reaps them as it does its
# ended tools, rather than leaving them to whichever process adopts them.
cleanup() {
  for p in "${pids[@]:1}"; do kill "$p" 2>/dev/null || true; done
  sleep 0.5
  kill "${pids[0]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
home="$work/home"
ZEPHOS_HOME="$home" QT_QPA_PLATFORM=xcb "$here/../../packaging/zephos-launch" "$data" "$bin" \
  >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")

fail() {
  echo "FAIL: $*"; cat "$work"/*.log
  cp "$work"/*.png "${SMOKE_KEEP:-/tmp}/" 2>/dev/null || true
  exit 1
}
within() {
  local seconds="$1"; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    kill -0 "$pid" 2>/dev/null || fail "$program ended"
    sleep 0.2
  done
}
found=""
window_named() { found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)"; [ -n "$found" ]; }

within 60 window_named "^$title\$" || fail "the main window did not appear"
main="$found"

# Opens a Tools item by its keys and waits for the tool's window; sets tool_window.
open_tool() {
  local name="$1"; shift
  local before
  before="$(xdotool search --onlyvisible --name "$name" 2>/dev/null | wc -l || true)"
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --delay 200 "$@"
  more() { [ "$(xdotool search --onlyvisible --name "$name" 2>/dev/null | wc -l || true)" -gt "$before" ]; }
  within 30 more || { import -window root "$work/missing.png"; fail "Tools did not open $name"; }
  tool_window="$(xdotool search --onlyvisible --name "$name" | tail -n 1)"
  local tool_pid
  tool_pid="$(xdotool getwindowpid "$tool_window")"
  pids+=("$tool_pid")
  [ "$tool_pid" != "$pid" ] || fail "$name runs inside $program"
  # Started by its bare name from the working folder, the link to the built tool.
  local started
  started="$(tr '\0' ' ' <"/proc/$tool_pid/cmdline")"
  [ "${started% }" = "$expected_name" ] ||
    fail "$name was started as '$started', not $expected_name"
  [ "$(readlink "/proc/$tool_pid/cwd")" = "$home" ] || fail "$name runs in $(readlink "/proc/$tool_pid/cwd")"
  # The window is drawn: its labels give dark pixels on the light face.
  sleep 1
  import -window root "$work/shot.png"
  eval "$(xdotool getwindowgeometry --shell "$tool_window")"
  local dark
  dark="$("$probe" dark "$work/shot.png" "$X" "$Y" "$WIDTH" "$HEIGHT")"
  echo "$name: window ${WIDTH}x$HEIGHT at $X,$Y, $dark dark pixels, process $tool_pid ($started)"
  [ "$dark" -gt 200 ] || fail "the $name window is not drawn ($dark dark pixels)"
  # Help > About, answered with Enter.
  xdotool windowfocus --sync "$tool_window" 2>/dev/null || true
  sleep 0.3
  xdotool key --delay 200 alt+h a
  within 30 window_named "^About " || { import -window root "$work/about.png"; fail "$name has no Help > About"; }
  xdotool windowfocus --sync "$found" 2>/dev/null || true
  xdotool key Return
  about_gone() { ! xdotool search --onlyvisible --name "^About " >/dev/null 2>&1; }
  within 30 about_gone || fail "the About box of $name stayed after Enter"
}

expected_name="solcalc$bits.exe"
open_tool "^Solid Calculator\$" alt+t c s
first_calculator="$tool_window"
expected_name="imgcap$bits.exe"
open_tool "^Image Capture\$" alt+t i
expected_name="picview$bits.exe"
open_tool "Bitmap Viewer\$" alt+t b
# A second calculator beside the first: the program did not wait for any tool, and a tool
# makes no claim to be the only copy.
expected_name="solcalc$bits.exe"
open_tool "^Solid Calculator\$" alt+t c s
[ "$tool_window" != "$first_calculator" ] || fail "the second calculator is the first one's window"
[ "$(xdotool search --onlyvisible --name '^Solid Calculator$' | wc -l)" -eq 2 ] || fail "not two calculators"
kill -0 "$pid" || fail "$program ended"
echo "PASS"
