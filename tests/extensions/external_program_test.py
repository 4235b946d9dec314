#!/usr/bin/env python3
"""The program calls native functions of a library in its bundle folder: a module defines functions of the
test library with external_define and calls them with external_call (text and real arguments, four reals,
sixteen reals), a wrong argument count answers -1 without a call, and a library that is not there answers -1
with one log line per file tried."""
import functools
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztasm, library = sys.argv[1], sys.argv[2], sys.argv[3]
assemble = functools.partial(program_checks.assemble, ztasm)


# One start-up function of calls.
m = ZtirFunction("main", registers=("h", "r"), arguments=24, shared_consts=True, prefix="#c")
# (text, real) -> text
m.call("external_define", "extn.dll", "extn_repeat", 0, 1, 2, 1, 0, into="%h", direct=True)
m.call("external_call", "%h", "ab", 3.0, into="%r", direct=True)
m.call("show_debug_message", "%r", into="%r", direct=True)
# (real, real, real, real) -> real, then with one argument too few
m.call("external_define", "extn", "extn_digits", 0, 0, 4, 0, 0, 0, 0, into="%h", direct=True)
m.call("external_call", "%h", 1.0, 2.0, 3.0, 4.0, into="%r", direct=True)
m.call("show_debug_message", "%r", into="%r", direct=True)
m.call("external_call", "%h", 1.0, 2.0, 3.0, into="%r", direct=True)
m.call("show_debug_message", "%r", into="%r", direct=True)
# sixteen reals -> real: 1² + 2² + ... + 16²
m.call("external_define", "extn", "extn_weighted16", 0, 0, 16, *([0] * 16), into="%h", direct=True)
m.call("external_call", "%h", *[float(i) for i in range(1, 17)], into="%r", direct=True)
m.call("show_debug_message", "%r", into="%r", direct=True)
# the calls made so far: three (the short call did not reach the library)
m.call("external_define", "extn", "extn_calls", 0, 0, 0, into="%h", direct=True)
m.call("external_call", "%h", into="%r", direct=True)
m.call("show_debug_message", "%r", into="%r", direct=True)
# a library that is not there
m.call("external_define", "absent", "f", 0, 0, 0, into="%h", direct=True)
m.call("show_debug_message", "%h", into="%r", direct=True)

with tempfile.TemporaryDirectory() as root:
    assets = os.path.join(root, "assets")
    os.makedirs(assets)
    shutil.copy(library, os.path.join(assets, "libextn_x64.so"))
    module = assemble(root, "external", ".startup main\n" + m.text())
    r = subprocess.run([tessalune, "--nowad", "--wd", root, "--interpret", module], capture_output=True, text=True,
                       timeout=60)
    check("module runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    messages = [line for line in r.stderr.splitlines() if not line.startswith("Failed to")]
    results = [line for line in messages if line in ("ababab", "1234", "-1", "1496", "3")]
    check("results in order", results == ["ababab", "1234", "-1", "1496", "3", "-1"], r.stderr)
    failed = [line for line in r.stderr.splitlines() if line.startswith("Failed to load library: ")]
    # Only the absent library logs: the bundle path and eight file names, every one in the bundle folder.
    check("nine attempts logged", len(failed) == 9, r.stderr)
    check("attempts in the bundle folder", all(line.startswith(f"Failed to load library: {assets}/absent")
                                               or line.startswith(f"Failed to load library: {assets}/libabsent")
                                               for line in failed), r.stderr)
    check("last pattern tried last", failed[-1:] and f"{assets}/libabsent_arm64.so - Error: " in failed[-1], r.stderr)

if failures:
    print("\n".join(failures))
    sys.exit(1)
