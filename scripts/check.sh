#!/usr/bin/env bash
# Set-up, build, and every test through CTest; then the same suite built with
# AddressSanitizer, LeakSanitizer and UBSan (build-asan/), the threaded runner under
# ThreadSanitizer (build-tsan/), and a short bounded run of every fuzz harness (build-fuzz/).
# Between the plain suite and the sanitizers, the Debian package is built, installed and
# removed (check-package.sh).
# ZEPHOS_FUZZ_SECONDS sets the fuzzing time per harness (default 30).
# ZEPHOS_CHECK=plain runs only the first part (for quick loops; CI runs everything).
# Arguments go to the CTest runs (for example -R BatchCli).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/setup.sh"
(cd "$(dirname "$here")/build" && ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@")
if [ "${ZEPHOS_CHECK:-all}" = plain ]; then exit 0; fi
"$here/check-package.sh"
"$here/check-sanitized.sh" asan "$@"
"$here/check-sanitized.sh" tsan
"$here/fuzz.sh" "${ZEPHOS_FUZZ_SECONDS:-30}"
