#!/usr/bin/env bash
# Set-up, build, and every test through CTest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/setup.sh"
cd "$(dirname "$here")/build"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@"
