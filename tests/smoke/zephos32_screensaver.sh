#!/usr/bin/env bash
# On a virtual X display with a two-second screen-saver timeout: idle, the saver comes on;
# while zephos32 runs it stays off; after zephos32 is killed the server lets it come on again.
# Arguments: zephos32 binary, data folder, screen-saver probe.
set -euo pipefail

if [ "${1:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  # -noreset: the timeout set below must outlive the probe's own connection.
  exec xvfb-run -a -n 140 -s "-noreset -screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
bin="$1"; data="$2"; probe="$3"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$data"/* "$work"/
cd "$work"

"$probe" timeout 2 >/dev/null
xdotool mousemove 5 5
sleep 3.5
idle="$("$probe")"
[ "$idle" = on ] || { echo "FAIL: the saver did not come on by itself ($idle)"; exit 1; }

xdotool mousemove 9 9
"$bin" >/dev/null 2>&1 &
pid=$!
# The clock starts once the window is up, so a slow start on a busy machine cannot let the
# saver in before the program has held it off.
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name "^Ion Scattering Monte Carlo Simulation\$" >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool mousemove 5 5
sleep 4.5
running="$("$probe")"
[ "$running" = off ] || { echo "FAIL: the saver came on while zephos32 ran ($running)"; exit 1; }

kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
xdotool mousemove 5 5
sleep 3.5
after="$("$probe")"
[ "$after" = on ] || { echo "FAIL: the saver stayed off after zephos32 died ($after)"; exit 1; }
echo "PASS: idle $idle, running $running, after a crash $after"
