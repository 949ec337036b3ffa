#!/usr/bin/env bash
# The window benchmark on a virtual X server of its own (Xvfb, MIT-SHM as a local server offers
# it), so that the live run's presents reach a real server as a user's do. The server picks a free
# display itself (-displayfd), so parallel runs and other virtual displays cannot collide.
# Usage: window_bench_xvfb.sh WINDOW_BENCH [benchmark options]; without options the engine alone
# and the live run are repeated ten times each in random order, and only their summaries shown.
set -euo pipefail
bench="${1:?usage: window_bench_xvfb.sh WINDOW_BENCH [benchmark options]}"
shift
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 77; }
if [ "$#" -eq 0 ]; then
  set -- --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
         --benchmark_report_aggregates_only=true
fi

fifo_dir="$(mktemp -d)"
trap 'kill "${server:-}" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
# The screen of the project's other X tests.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo_dir/display" 2>"$fifo_dir/log" &
server=$!
read -r -t 30 number <"$fifo_dir/display" || { echo "Xvfb did not start:" >&2; cat "$fifo_dir/log" >&2; exit 1; }
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$bench" "$@"
