#!/usr/bin/env python3
"""Reads a CTest LastTest.log and exits 0 when at least one test failed and every failed
test's output shows LeakSanitizer's own tracer crashing ("Tracer caught signal"), that is,
the leak checker broke down rather than finding a leak or a test failing. Exits 1 otherwise.
Prints the names of the failed tests."""
import re
import sys

SIGNATURE = "Tracer caught signal"


def failed_tests(log):
    tests = {}
    name = None
    for line in log.splitlines():
        start = re.match(r"^\d+/\d+ Testing: (.+)$", line)
        if start:
            name = start.group(1).strip()
            tests[name] = {"output": [], "passed": False}
            continue
        if name is None:
            continue
        if line == "Test Passed.":
            tests[name]["passed"] = True
        tests[name]["output"].append(line)
    return {n: "\n".join(t["output"]) for n, t in tests.items() if not t["passed"]}


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        failed = failed_tests(f.read())
    for name, output in failed.items():
        print(f"{name}: {'tracer crash' if SIGNATURE in output else 'failed'}")
    return 0 if failed and all(SIGNATURE in o for o in failed.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
