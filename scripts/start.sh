#!/usr/bin/env bash
# Set-up, build, and start zephos32 in its working directory, which holds the data files.
# The working directory and its first filling are the installed launcher's rule
# (packaging/zephos-launch): $ZEPHOS_HOME, else $XDG_DATA_HOME/zephos, else
# ~/.local/share/zephos; shipped files are copied there only when missing, so a user's own
# files are never overwritten.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
There is no display to open the window on. Either
  xvfb-run -a ./scripts/start.sh          (a virtual X display; look at it with a screenshot)
or, for a run without a window,
  ./build/batch/zephos-batch --help
MSG
  exit 2
fi

exec "$root/packaging/zephos-launch" "$root/data" "$root/build/shell/zephos32" "$@"
