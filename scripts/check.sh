#!/usr/bin/env bash
# Set-up, build, and every test through CTest; then the Debian packages built, checked by
# lintian, installed and removed (check-package.sh); then the README's commands on a fresh
# minimal Debian root (check-fresh-machine.sh), which runs there the plain suite of the
# committed tree; then the same suite built with AddressSanitizer, LeakSanitizer and UBSan
# (build-asan/) on the working tree, the threaded runner under ThreadSanitizer (build-tsan/),
# and a short bounded run of every fuzz harness (build-fuzz/).
# ZEPHOS_CHECK=plain runs only the set-up and the plain suite here (for quick loops); the full
# run leaves the plain suite to the fresh root and to the sanitizer build, which runs every
# test too, so that it fits in 30 minutes on 2 cores.
# ZEPHOS_FUZZ_SECONDS sets the fuzzing time per harness (default 30).
# Arguments go to the CTest runs (for example -R BatchCli).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/setup.sh"
if [ "${ZEPHOS_CHECK:-all}" = plain ]; then
  cd "$(dirname "$here")/build"
  exec ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@"
fi
stage() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "check: $name took $((SECONDS - start)) s"
}
stage "the package check" "$here/check-package.sh"
stage "the fresh machine" "$here/check-fresh-machine.sh"
stage "AddressSanitizer" "$here/check-sanitized.sh" asan "$@"
stage "ThreadSanitizer" "$here/check-sanitized.sh" tsan
stage "fuzzing" "$here/fuzz.sh" "${ZEPHOS_FUZZ_SECONDS:-30}"
