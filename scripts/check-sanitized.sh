#!/usr/bin/env bash
# The sanitizer builds, each in a build folder of its own beside build/, called by check.sh.
#   check-sanitized.sh asan [ctest arguments]   AddressSanitizer + LeakSanitizer + UBSan,
#                                               build-asan/, every test through CTest
#   check-sanitized.sh tsan                     ThreadSanitizer, build-tsan/, the engine and
#                                               the headless runner's suites (the threads are
#                                               there; Qt itself is not instrumented)
# Any sanitizer report fails the test that caused it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
jobs="$(nproc 2>/dev/null || echo 2)"
kind="${1:-asan}"
shift || true

case "$kind" in
asan)
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHOS_ASAN=ON >/dev/null
  cmake --build "$root/build-asan" -j "$jobs"
  # detect_stack_use_after_return catches references into a callee's dead frame as well;
  # the slow unwinder gives the stacks of leaks inside libraries built without frame
  # pointers, which the suppressions need to match.
  export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cd "$root/build-asan"
  # gcc 12's LeakSanitizer itself crashes at the exit of the one test that has Qt load its
  # PDF output ("Tracer caught signal 11" on a library's dynamic TLS, which glibc 2.36 lays
  # out in a way that runtime misreads; not a leak). That test runs without the leak check,
  # still under AddressSanitizer and UBSan; every other test runs with it.
  # The export and print suites on weston (exports_on_wayland) run without it too: Qt's
  # Wayland clipboard keeps the data source of the last copied picture, whose image the
  # process never frees before it ends. The same suites run with the leak check on X11 and
  # offscreen, where the copied picture is freed.
  noLeakCheck='^PrintDialogTest\.AStretchedDibReachesThePdfPageInItsColours$|\.exports_on_wayland$'
  # The same crash strikes other tests that print to PDF now and then on a loaded machine.
  # A run whose every failure is that crash of the leak checker runs those tests once more,
  # with the leak check on; a leak, a sanitizer report or a failing check fails at once.
  if ! ctest --output-on-failure -j "$jobs" -E "$noLeakCheck" "$@"; then
    "$here/lsan_tracer_only.py" Testing/Temporary/LastTest.log || exit 1
    echo "Only LeakSanitizer's own tracer crashed; running those tests again."
    ctest --output-on-failure --rerun-failed
  fi
  ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
    ctest --output-on-failure -R "$noLeakCheck" "$@"
  ;;
tsan)
  cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHOS_TSAN=ON >/dev/null
  cmake --build "$root/build-tsan" -j "$jobs" --target engine_tests batch_tests zephos-batch
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tsan.supp"
  "$root/build-tsan/tests/engine/engine_tests" --gtest_brief=1
  "$root/build-tsan/tests/batch/batch_tests" --gtest_brief=1
  ;;
*)
  echo "usage: $0 asan|tsan [ctest arguments]" >&2
  exit 2
  ;;
esac
