"""Runs the case-mapping tests of the stdlib suite under LANG=tr_TR.UTF-8, whose locale upper-cases 'i' to the
dotted capital I: the results must still be those of C.UTF-8, and a thread formatting numbers meanwhile keeps
the "C" process locale. The Turkish locale is compiled by localedef into a folder of the test's own; without
localedef the test skips (exit 77), except under CI, where it fails.

    case_mapping_locale_test.py <stdlib_tests>
"""
import os
import shutil
import subprocess
import sys
import tempfile

LOCALE = "tr_TR.UTF-8"
TESTS = "StringTest.CaseMapping*"

tests_binary = sys.argv[1]

if shutil.which("localedef") is None:
    message = "localedef is missing (Debian package locales): the Turkish locale cannot be made"
    if os.environ.get("CI"):
        sys.exit(message)
    print("SKIPPED: " + message)
    sys.exit(77)

with tempfile.TemporaryDirectory() as folder:
    made = subprocess.run(["localedef", "-i", "tr_TR", "-f", "UTF-8", os.path.join(folder, LOCALE)],
                          capture_output=True, encoding="utf-8")
    # localedef exits 1 on warnings while still writing the locale; its absence is the failure.
    if not os.path.isdir(os.path.join(folder, LOCALE)):
        sys.exit("localedef could not make %s: %s" % (LOCALE, made.stderr))
    # The C library keeps the LOCPATH search list it builds when loading a locale from that path; the leak
    # checker of sanitized builds is told to ignore that one allocation.
    suppressions = os.path.join(folder, "lsan.supp")
    with open(suppressions, "w") as f:
        f.write("leak:argz_add_sep\n")  # matches the symbol under both of its names
    env = dict(os.environ, LOCPATH=folder, LANG=LOCALE, LSAN_OPTIONS="suppressions=" + suppressions)
    env.pop("LC_ALL", None)
    env.pop("LC_CTYPE", None)

    # The locale is live: in a child with this environment, the C library upper-cases 'i' to U+0130.
    probe = subprocess.run([sys.executable, "-c", """
import ctypes, ctypes.util
libc = ctypes.CDLL(ctypes.util.find_library("c"))
libc.newlocale.restype = ctypes.c_void_p
libc.newlocale.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p]
libc.towupper_l.argtypes = [ctypes.c_uint, ctypes.c_void_p]
handle = libc.newlocale(0x1FBF, b"", None)  # LC_ALL_MASK, the environment's locale
print(hex(libc.towupper_l(ord("i"), handle)) if handle else "none")
"""], capture_output=True, encoding="utf-8", env=env, check=True)
    if probe.stdout.strip() != "0x130":
        sys.exit("the environment's locale does not map 'i' to U+0130: " + probe.stdout + probe.stderr)

    run = subprocess.run([tests_binary, "--gtest_filter=" + TESTS], capture_output=True, encoding="utf-8",
                         env=env, timeout=600)
    print(run.stdout + run.stderr)
    if run.returncode != 0:
        sys.exit("the case-mapping tests failed under LANG=" + LOCALE)
    if "[  PASSED  ] 2 tests." not in run.stdout or "SKIPPED" in run.stdout:
        sys.exit("expected the two case-mapping tests to run and pass")
