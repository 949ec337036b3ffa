#!/usr/bin/env bash
# On a virtual X display with a two-second screen-saver timeout: idle, the saver comes on;
# while zephos32 runs it stays off; after zephos32 is killed the server lets it come on again.
# The program is started on the X platform whatever the caller's environment says; the saver
# coming on is waited for with a generous deadline, so a loaded machine only slows the test.
# Arguments: zephos32 binary, data folder, screen-saver probe.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  command -v xdotool >/dev/null || { echo "SKIP: xdotool missing"; exit 77; }
  # -noreset: the timeout set below must outlive the probe's own connection.
  exec "$here/../with_virtual_display.sh" "-noreset -screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
bin="$1"; data="$2"; probe="$3"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$data"/* "$work"/
cd "$work"

# Whether the saver comes on within the seconds given, without input.
comes_on() {
  local end=$((SECONDS + $1))
  state="$("$probe")"
  until [ "$state" = on ]; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
    state="$("$probe")"
  done
}

"$probe" timeout 2 >/dev/null
xdotool mousemove 5 5
comes_on 30 || { echo "FAIL: the saver did not come on by itself ($state)"; exit 1; }
idle="$state"

xdotool mousemove 9 9
QT_QPA_PLATFORM=xcb "$bin" >/dev/null 2>&1 &
pid=$!
# The clock starts once the window is up, so a slow start on a busy machine cannot let the
# saver in before the program has held it off.
shown=""
for _ in $(seq 1 600); do
  if xdotool search --onlyvisible --name "^Ion Scattering Monte Carlo Simulation\$" >/dev/null 2>&1; then
    shown=yes; break
  fi
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: zephos32 ended"; exit 1; }
  sleep 0.1
done
[ -n "$shown" ] || { echo "FAIL: the main window did not appear"; exit 1; }
xdotool mousemove 5 5
sleep 4.5
running="$("$probe")"
[ "$running" = off ] || { echo "FAIL: the saver came on while zephos32 ran ($running)"; exit 1; }

kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
xdotool mousemove 5 5
comes_on 30 || { echo "FAIL: the saver stayed off after zephos32 died ($state)"; exit 1; }
after="$state"
echo "PASS: idle $idle, running $running, after a crash $after"
