#!/usr/bin/env bash
# Set-up, build, and start zephos32 in its working directory, which holds the data files.
# The working directory is ${ZEPHOS_HOME:-${XDG_DATA_HOME:-~/.local/share}/zephos}; shipped
# files are copied there only when missing, so a user's own files are never overwritten.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"

work="${ZEPHOS_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/zephos}"
mkdir -p "$work"
for f in "$root"/data/*; do
  [ -f "$f" ] || continue
  [ -e "$work/$(basename "$f")" ] || cp "$f" "$work/"
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
There is no display to open the window on. Either
  xvfb-run -a ./scripts/start.sh          (a virtual X display; look at it with a screenshot)
or, for a run without a window,
  ./build/tools/zephos-batch --help
MSG
  exit 2
fi

cd "$work"
exec "$root/build/shell/zephos32" "$@"
