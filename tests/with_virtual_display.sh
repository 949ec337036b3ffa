#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. Xvfb chooses a free display number itself
# (-displayfd) and says which once it accepts connections, so tests running at the same time,
# or other virtual displays on the machine, never race for one, however loaded the machine is.
# The server does not reset when its last client leaves (-noreset): a test that starts one
# program after another would otherwise meet a server that refuses connections while it resets.
# Usage: with_virtual_display.sh "SERVER OPTIONS" COMMAND [ARGS...]
# Exits 77 (skipped) when Xvfb is missing.
set -euo pipefail
options="$1"
shift
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb missing"; exit 77; }

state="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap cleanup EXIT

# shellcheck disable=SC2086 # the options are words for the server
Xvfb -displayfd 3 -nolisten tcp -noreset $options 3>"$state/display" >"$state/server.log" 2>&1 &
server=$!
# The number is written once the server is ready; a loaded machine may take a while.
for _ in $(seq 1 1200); do
  if grep -q '^[0-9][0-9]*$' "$state/display" 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "FAIL: Xvfb ended at start"; cat "$state/server.log"; exit 1
  fi
  sleep 0.1
done
number="$(head -n 1 "$state/display")"
[ -n "$number" ] || { echo "FAIL: Xvfb named no display"; cat "$state/server.log"; exit 1; }

status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
