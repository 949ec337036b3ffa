#!/usr/bin/env bash
# Set-up, build, and every test through CTest, in two ways:
# ZEPHOS_CHECK=plain: the set-up and the plain suite here, in build/ (for quick loops).
# Otherwise, as CI runs it: the packages installed here; the README's commands on a fresh
# minimal Debian root (check-fresh-machine.sh), where the committed tree is built, its plain
# suite run and its Debian packages built, checked by lintian, installed and removed
# (check-package.sh); then every test again built with AddressSanitizer, LeakSanitizer and
# UBSan on the working tree (build-asan/), the threaded runner under ThreadSanitizer
# (build-tsan/), and a short bounded run of every fuzz harness (build-fuzz/). The plain build
# and suite are left to the fresh root, so that the whole fits in 30 minutes on 2 cores.
# ZEPHOS_FUZZ_SECONDS sets the fuzzing time per harness (default 30).
# Arguments go to the CTest runs (for example -R BatchCli).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${ZEPHOS_CHECK:-all}" = plain ]; then
  "$here/setup.sh"
  cd "$(dirname "$here")/build"
  exec ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@"
fi
"$here/setup.sh" --packages
stage() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "check: $name took $((SECONDS - start)) s"
}
stage "the fresh machine" "$here/check-fresh-machine.sh"
stage "AddressSanitizer" "$here/check-sanitized.sh" asan "$@"
stage "ThreadSanitizer" "$here/check-sanitized.sh" tsan
stage "fuzzing" "$here/fuzz.sh" "${ZEPHOS_FUZZ_SECONDS:-30}"
