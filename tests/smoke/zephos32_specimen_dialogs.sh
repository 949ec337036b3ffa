#!/usr/bin/env bash
# The specimen dialogs under a real window manager (openbox), whose frames and whose report of
# a hidden window's place the headless suites cannot show: the editing dialog comes back after
# a warning where it first opened, and after an error box in Material Selection the keys typed
# next go into the name field. Driven from the keyboard through the menu, as a user may.
# Arguments: the program, the data folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool import xprop openbox; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  exec "$here/../with_virtual_display.sh" "-screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
bin="$1"; data="$2"

work="$(mktemp -d)"
pid=""
wm=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
cp "$data"/* "$work"/
# After the shipped records: one with two values only, then a whole one whose name holds the
# first one's, so that "Qz" finds the short one and "Qzx" the whole one.
python3 - "$work/data.blk" <<'PY'
import sys
path = sys.argv[1]
data = open(path, "rb").read()
end = data.rfind(b";") + 1
data = data[:end] + b"\r\n\r\n[Qz]\r\n AN=79;\r\n AW=196.97;" + \
       b"\r\n\r\n[Qzx]\r\n AN=79;\r\n AW=196.97;\r\n TD=19.3;" + data[end:]
open(path, "wb").write(data)
PY
cd "$work"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
# The program starts once the window manager has taken the screen.
for _ in $(seq 1 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.2
done
QT_QPA_PLATFORM=xcb "$bin" >"$work/stdout.log" 2>&1 &
pid=$!

fail() {
  echo "FAIL: $*"; cat "$work/stdout.log"
  import -window root "${SMOKE_KEEP:-/tmp}/specimen-dialogs-$(basename "$bin").png" 2>/dev/null || true
  exit 1
}
within() {
  local seconds="$1"; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    kill -0 "$pid" 2>/dev/null || fail "$(basename "$bin") ended"
    sleep 0.2
  done
}
found=""
shown() { found="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)"; [ -n "$found" ]; }
gone() { ! shown "$1"; }
# The window's place once the window manager has framed it and it stays put.
place=""
settled_place() {
  local before
  before="$(xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p')"
  sleep 0.5
  place="$(xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p')"
  [ -n "$place" ] && [ "$place" = "$before" ]
}
specimen_command() {
  xdotool key alt+m; sleep 0.5; xdotool key c; sleep 0.3; xdotool key s
  within 30 shown "Material Selection" || fail "Material Selection did not open"
  within 10 settled_place "$found" || fail "Material Selection did not settle"
}

within 60 shown "Ion Scattering Monte Carlo Simulation" || fail "the main window did not appear"
xdotool windowactivate --sync "$found" >/dev/null 2>&1 || true
sleep 1

# Parameters (the default button) on the first name, then the density emptied: a warning.
specimen_command
xdotool key Return
within 30 shown "Specimen and its Parameters" || fail "the editing dialog did not open"
within 10 settled_place "$found" || fail "the editing dialog did not settle"
first="$place"
xdotool key Tab Tab Tab; sleep 0.3; xdotool key ctrl+a BackSpace
within 30 shown "WARNING" || fail "no warning for an empty density"
xdotool key Return
within 30 shown "Specimen and its Parameters" || fail "the editing dialog did not come back"
within 10 settled_place "$found" || fail "the editing dialog did not settle again"
again="$place"
echo "editing dialog first at $first, after the warning at $again"
[ "$first" = "$again" ] || fail "the editing dialog moved from $first to $again"
xdotool key Escape
within 30 gone "Specimen and its Parameters" || fail "NO Change did not end the editing"

# "Qz" and OK: the record of two values gives an error box. The "x" typed after it must
# complete the name, so that Enter opens the editing of Qzx; on the OK button it would be
# lost, and Enter would press OK again and bring the same box.
specimen_command
xdotool key ctrl+a; xdotool type --delay 50 "Qz"; sleep 0.3
xdotool key Tab Tab; sleep 0.3; xdotool key space
within 30 shown "Error" || fail "no error box for the record of two values"
xdotool key Return
within 30 gone "Error" || fail "the error box stayed"
sleep 0.5
xdotool type --delay 50 "x"; sleep 0.3
xdotool key Return
within 30 shown "Specimen and its Parameters" ||
  fail "the typed text did not reach the name field (editing of Qzx not opened)"
echo "after the error box the typed text went into the name field"
xdotool key Escape
within 30 gone "Specimen and its Parameters" || fail "NO Change did not end the editing"
echo "PASS"
