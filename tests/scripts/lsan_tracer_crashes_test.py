"""Runs scripts/lsan_tracer_crashes.py on scratch ctest logs: it may call a failure LeakSanitizer's tracer
crash only when every failed test shows its own passed result, then the crash, and no failed expectation.

usage: lsan_tracer_crashes_test.py <source directory>
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv.pop(1)) / "scripts" / "lsan_tracer_crashes.py"

TRACER_CRASH = """\
[  PASSED  ] 4 tests.
Tracer caught signal 11: addr=0xb00 pc=0x7f7a218e80f0 sp=0x7f7a10f05d10
==24963==LeakSanitizer has encountered a fatal error.
"""
GTEST_FAILURE = """\
shape_frames_test.cpp:77: Failure
[  FAILED  ] ShapeFrames.Rectangle
"""
LEAK = "==1==ERROR: LeakSanitizer: detected memory leaks\n"
# A program test whose check failed, printed as tests/program_checks.py does, with a child's tracer crash in the
# check's detail.
CHECK_FAILURE = "the second run prints the same: exit 1\n" + "".join(TRACER_CRASH.splitlines(True)[1:])
FUZZ_DONE = "Done 20000 runs in 3 second(s)\n" + "".join(TRACER_CRASH.splitlines(True)[1:])


def block(index, name, output, passed):
    return (f"{index}/9 Testing: {name}\n{index}/9 Test: {name}\nCommand: \"/bin/{name}\"\n"
            f"Output:\n{'-' * 58}\n{output}<end of output>\nTest time =   1.00 sec\n{'-' * 58}\n"
            f"Test {'Passed' if passed else 'Failed'}.\n{'-' * 58}\n\n")


class TracerCrashes(unittest.TestCase):
    def run_script(self, tests):
        """tests: (name, output, passed) rows of one run; returns (exit status, printed line)."""
        with tempfile.TemporaryDirectory() as build:
            temporary = pathlib.Path(build) / "Testing" / "Temporary"
            temporary.mkdir(parents=True)
            log = "Start testing: Dec 18 11:22 UTC\n" + "-" * 58 + "\n"
            failed = ""
            for index, (name, output, passed) in enumerate(tests, 1):
                log += block(index, name, output, passed)
                if not passed:
                    failed += f"{index}:{name}\n"
            (temporary / "LastTest.log").write_text(log)
            (temporary / "LastTestsFailed.log").write_text(failed)
            done = subprocess.run([sys.executable, str(SCRIPT), build], capture_output=True, text=True)
            return done.returncode, done.stdout.strip()

    def test_cases(self):
        cases = [
            ("only tracer crashes", [("a", "ok\n", True), ("b", TRACER_CRASH, False), ("c", TRACER_CRASH, False)],
             0, "b c"),
            ("a crash beside a failed expectation", [("b", GTEST_FAILURE + TRACER_CRASH, False)], 1, "b"),
            ("a leak report", [("b", LEAK, False)], 1, "b"),
            ("one crash, one other failure", [("b", TRACER_CRASH, False), ("c", "exit 3\n", False)], 1, "c"),
            ("the tracer line without the fatal error", [("b", TRACER_CRASH.splitlines()[1] + "\n", False)], 1,
             "b"),
            ("nothing failed", [("a", "ok\n", True)], 1, ""),
            ("a program test's failed check beside a child's crash", [("b", CHECK_FAILURE, False)], 1, "b"),
            ("the crash before the passed result", [("b", "".join(reversed(TRACER_CRASH.splitlines(True))), False)],
             1, "b"),
            ("a fuzz target's runs done, then the crash", [("f", FUZZ_DONE, False)], 0, "f"),
        ]
        for label, tests, status, names in cases:
            with self.subTest(label):
                got_status, printed = self.run_script(tests)
                self.assertEqual(got_status, status, printed)
                self.assertTrue(printed.endswith(names), printed)


if __name__ == "__main__":
    unittest.main()
