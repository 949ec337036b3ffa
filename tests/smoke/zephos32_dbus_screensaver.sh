#!/usr/bin/env bash
# On a private session bus with a stand-in for the desktop's screen-saver service: while
# zephos32 runs, it holds one inhibit of the service; Exit from the File menu gives it back;
# and after a kill -9 the bus ends the holder's connection, so the service lets it go.
# The program is started on the X platform of a virtual display whatever the caller's
# environment says; every wait is a generous deadline.
# Arguments: zephos32 binary, data folder, the stand-in service.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "${1:-}" in
--inner) ;;
--bus)
  shift
  exec "$here/../with_virtual_display.sh" "-screen 0 1024x768x24" "$0" --inner "$@"
  ;;
*)
  for tool in xdotool dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  exec dbus-run-session -- "$0" --bus "$@"
  ;;
esac
shift
bin="$1"; data="$2"; service="$3"
title="Ion Scattering Monte Carlo Simulation"

work="$(mktemp -d)"
pid=""
standin=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$standin" ] && kill "$standin" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- service:"; cat "$work/service.log"; exit 1; }
cp "$data"/* "$work"/
cd "$work"

"$service" >"$work/service.log" 2>&1 &
standin=$!
# Repeats a check every 0.1 s until it succeeds or the seconds have passed.
within() {
  local seconds="$1"; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
logged() { grep -q "$1" "$work/service.log"; }
within 60 logged '^ready$' || fail "the stand-in service did not start"
held() {
  dbus-send --session --print-reply --dest=org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver \
    org.freedesktop.ScreenSaver.Held | awk '/uint32/ {print $2}'
}
[ "$(held)" = 0 ] || fail "inhibits held before the program started"

start_program() {
  QT_QPA_PLATFORM=xcb "$bin" >"$work/program.log" 2>&1 &
  pid=$!
  shown() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true; }
  wid=""
  for _ in $(seq 1 600); do
    wid="$(shown)"
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/program.log"; fail "zephos32 ended"; }
    sleep 0.1
  done
  [ -n "$wid" ] || fail "the main window did not appear"
}

# A clean run: held while the window is up, given back by Exit.
start_program
within 30 logged "^inhibit [0-9]* $(basename "$bin") " || fail "no inhibit while zephos32 runs"
cookie="$(awk '/^inhibit/ {c=$2} END {print c}' "$work/service.log")"
[ "$(held)" = 1 ] || fail "the service holds $(held) inhibits while zephos32 runs"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key e
exited() { ! kill -0 "$pid" 2>/dev/null; }
within 60 exited || fail "zephos32 did not end through File, Exit"
wait "$pid" || fail "zephos32 ended with status $?"
pid=""
logged "^uninhibit $cookie\$" || fail "Exit did not give the inhibit back"
[ "$(held)" = 0 ] || fail "an inhibit is held after Exit"

# A crash: the bus drops the dead process's connection, and with it the inhibit.
start_program
inhibited() { [ "$(grep -c '^inhibit' "$work/service.log")" -gt 1 ]; }
within 30 inhibited || fail "no inhibit on the second start"
cookie="$(awk '/^inhibit/ {c=$2} END {print c}' "$work/service.log")"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
within 30 logged "^released $cookie " || fail "the inhibit outlived zephos32's kill -9"
[ "$(held)" = 0 ] || fail "an inhibit is held after the crash"
grep -q '^refused' "$work/service.log" && fail "the program gave back an inhibit it did not hold"
echo "PASS: the inhibit given back by Exit, and inhibit $cookie released by the bus after kill -9"
