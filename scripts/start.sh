#!/usr/bin/env bash
# Set-up, build, and start the program with the shipped data files.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"
cd "$root/data"
exec "$root/build/tools/zephos-batch" "$@"
