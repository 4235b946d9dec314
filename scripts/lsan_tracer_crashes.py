#!/usr/bin/env python3
"""Tells whether every failed test of the last ctest run failed only because LeakSanitizer's own tracer
crashed at exit.

LeakSanitizer checks for leaks at exit by stopping every thread from a tracer thread; now and then that tracer
takes a segmentation fault of its own (it prints "Tracer caught signal 11" and then "LeakSanitizer has
encountered a fatal error"), after the program's work has finished and whatever it checked has passed. Such a
failure says nothing about the program, and running the test again checks it fully, leaks included.

A failure is put down to the tracer only when the test's own result says that every check passed before the
crash: a GoogleTest binary's "[  PASSED  ]" summary or a fuzz target's "Done N runs" line, then the crash, and
no failed expectation anywhere. Any other test (a program test reports its failed checks as "name: detail"
lines, which name no common marker) whose output shows the crash, a child's for instance, failed for a reason
of its own and is not run again.

Usage: lsan_tracer_crashes.py <build directory>
Prints the names of the failed tests and exits 0 when each one's output shows a passed result followed by the
tracer's crash; exits 1 otherwise (no failure recorded, or some failure of another kind, which it names).
"""
import pathlib
import re
import sys

TRACER = "Tracer caught signal"
FATAL = "LeakSanitizer has encountered a fatal error"
FAILED_EXPECTATION = re.compile(r"^\[  FAILED  \]|Failure$|^FAIL", re.MULTILINE)
# The last line a test binary writes when everything it ran passed.
PASSED_RESULT = re.compile(r"^\[  PASSED  \] \d+ tests?\.$|^Done \d+ runs in \d+ second", re.MULTILINE)


def tracer_only(output):
    """Whether the output shows the test's work done and passed, and then the tracer's crash."""
    results = list(PASSED_RESULT.finditer(output))
    if not results or FAILED_EXPECTATION.search(output):
        return False
    after = output[results[-1].end():]
    return TRACER in after and FATAL in after


def outputs(log_text):
    """Maps each test's name to its recorded output."""
    result = {}
    for block in re.finditer(r"^\d+/\d+ Test: (.+?)\n.*?^Output:\n-+\n(.*?)^<end of output>", log_text,
                             re.MULTILINE | re.DOTALL):
        result[block.group(1)] = block.group(2)
    return result


def main():
    temporary = pathlib.Path(sys.argv[1]) / "Testing" / "Temporary"
    failed_file = temporary / "LastTestsFailed.log"
    if not failed_file.exists():
        return 1
    failed = [line.split(":", 1)[1] for line in failed_file.read_text().splitlines() if ":" in line]
    if not failed:
        return 1
    recorded = outputs((temporary / "LastTest.log").read_text(errors="replace"))
    others = [name for name in failed if name not in recorded or not tracer_only(recorded[name])]
    if others:
        print("failed for other reasons: " + " ".join(others))
        return 1
    print(" ".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
