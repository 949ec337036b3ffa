#!/usr/bin/env bash
# Runs every test of an end-to-end binary that a filter selects, each in a process of its own
# as CTest runs them (the program's state is process-wide), and fails when any fails. A binary
# that cannot start on the platform asked for (exit 77 from a wrapper aside) fails too.
# Usage: each_test.sh BINARY FILTER [ARGS...]
set -euo pipefail
bin="$1"; filter="$2"; shift 2
tests="$("$bin" --gtest_list_tests --gtest_filter="$filter" "$@" |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')"
[ -n "$tests" ] || { echo "FAIL: no test matches $filter"; exit 1; }
failed=0
for test in $tests; do
  if "$bin" --gtest_filter="$test" "$@" >"${TMPDIR:-/tmp}/each_test.$$.log" 2>&1; then
    if grep -q '^\[  SKIPPED \]' "${TMPDIR:-/tmp}/each_test.$$.log"; then echo "skipped $test"; else echo "ok      $test"; fi
  else
    echo "FAILED  $test"; cat "${TMPDIR:-/tmp}/each_test.$$.log"; failed=1
  fi
done
rm -f "${TMPDIR:-/tmp}/each_test.$$.log"
exit "$failed"
