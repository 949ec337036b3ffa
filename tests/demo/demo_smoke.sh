#!/usr/bin/env bash
# Smoke test of the layer's demo on a virtual X display: the picture grows during one long
# command, Escape typed with xdotool stops it, then the message box and the template dialog are
# answered from the keyboard. Pixels are read from screenshots of the root window.
# Argument: the demo binary.
set -euo pipefail

if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool missing"; exit 1; }
  done
  # A display of its own, chosen by Xvfb (skipped when Xvfb is missing).
  exec "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../with_virtual_display.sh" \
    "-screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
bin="$1"
unset QT_QPA_PLATFORM

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
"$bin" --smoke >"$work/out.log" 2>"$work/err.log" &
pid=$!

fail() {
  echo "FAIL: $*"
  echo "--- demo output"; cat "$work/out.log"; cat "$work/err.log"
  cp "$work"/*.png "${SMOKE_KEEP:-/tmp}/" 2>/dev/null || true
  exit 1
}
shot() { import -window root "$work/$1.png"; }
pixel() { convert "$work/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
redInColumn() {
  convert "$work/$1.png" -crop "1x300+$2+$3" +repage -depth 8 txt:- | grep -c '#FF0000' || true
}
waitWindow() {
  local id=""
  for _ in $(seq 1 100); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
waitOutput() {
  for _ in $(seq 1 100); do
    grep -q "$1" "$work/out.log" && return 0
    sleep 0.1
  done
  return 1
}

main="$(waitWindow "Zephos platform demo")" || fail "the demo window did not appear"
waitOutput "client origin" || fail "no client origin"
read -r _ _ ox oy < <(grep "client origin" "$work/out.log")
x=$((ox + 52)); y=$((oy + 50))

# The run draws one row every 25 ms without returning to its message loop.
sleep 1
shot early
sleep 1
shot later
early=$(redInColumn early "$x" "$y")
later=$(redInColumn later "$x" "$y")
echo "red rows: $early after 1 s, $later after 2 s"
[ "$early" -gt 0 ] || fail "nothing drawn during the command"
[ "$later" -gt "$early" ] || fail "the picture did not grow ($early -> $later)"

xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key Escape
waitOutput "stopped by escape" || fail "Escape did not stop the run"

box="$(waitWindow "Demo")" || fail "the message box did not appear"
sleep 0.5
shot stopped
marker="$(pixel stopped $((ox + 25)) $((oy + 75)))"
[ "$marker" = "#00FF00" ] || fail "the stop marker is $marker, not green"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
waitOutput "message box answered 1" || fail "the message box was not answered with OK"

dialog="$(waitWindow "Demo Dialog")" || fail "the dialog did not appear"
sleep 0.5
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 50 "42"
xdotool key Return
waitOutput 'dialog ended 1 with "42"' || fail "the dialog did not end with OK and the typed text"

for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the demo did not exit"; fi
wait "$pid" || fail "the demo exited with an error"
pid=""
echo "PASS"
cat "$work/out.log"
