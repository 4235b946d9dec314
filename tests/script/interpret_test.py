#!/usr/bin/env python3
"""The runtime runs a module given with --interpret: start-up functions run, a throw ends the process through
the unhandled-exception report, and damaged or missing module files are refused without a crash."""
import functools
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
env = dict(os.environ)
assemble = functools.partial(program_checks.assemble, ztasm)


def run(*args):
    return subprocess.run([tessalune, "--nowad", *args], capture_output=True, text=True, env=env, timeout=60)


with tempfile.TemporaryDirectory() as folder:
    ok = assemble(folder, "ok", """
.startup main
.function main ztl
.regs 4
.const #v int32 5
.const #n name "started"
.block
  ldc r3, #v
  pset r3, r0, #n
  retv
""")
    r = run("--interpret", ok)
    check("start-up function runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")

    boom = assemble(folder, "boom", """
.startup main
.function main ztl
.regs 4
.const #m string "boom from start-up"
.block
  ldc r3, #m
  throw r3
""")
    r = run("--interpret", boom)
    check("throw exits 1", r.returncode == 1, f"exit {r.returncode}")
    check("throw is reported", "Unhandled exception: boom from start-up" in r.stderr, r.stderr)

    # The report's stack trace: one line per live frame, innermost first.
    nested = assemble(folder, "nested", """
.startup main
.function main ztl
.location "game/nested.ztl" 1
.regs 4
.const #a link "first"
.block
  .line 2
  static_call r3, #a, r0
  retv
.function first ztl
.location "game/nested.ztl" 10
.regs 4
.const #b link "second"
.block
  .line 11
  static_call r3, #b, r0
  retv
.function second ztl
.location "game/nested.ztl" 20
.regs 4
.const #m string "deep trouble"
.block
  .line 21
  ldc r3, #m
  throw r3
""")
    r = run("--interpret", nested)
    trace = "Stack trace:\ngame/nested.ztl (21): second\ngame/nested.ztl (11): first\ngame/nested.ztl (2): main\n"
    check("unhandled report carries the script stack, innermost first",
          r.returncode == 1 and "Unhandled exception: deep trouble\n" + trace in r.stderr, r.stderr)

    with open(ok, "rb") as f:
        whole = f.read()
    truncated = os.path.join(folder, "truncated.ztir")
    with open(truncated, "wb") as f:
        f.write(whole[: len(whole) // 2])
    r = run("--interpret", truncated)
    check("truncated module refused", r.returncode == 1 and "Refused ZTIR module" in r.stderr,
          f"exit {r.returncode}: {r.stderr}")

    # Every single-byte flip of a valid module is refused or installed, never a crash.
    for i in range(0, len(whole), max(1, len(whole) // 40)):
        flipped = bytearray(whole)
        flipped[i] ^= 0xFF
        path = os.path.join(folder, f"flip{i}.ztir")
        with open(path, "wb") as f:
            f.write(flipped)
        r = run("--interpret", path)
        check(f"byte {i} flipped", r.returncode in (0, 1) and "Sanitizer" not in r.stderr,
              f"exit {r.returncode}: {r.stderr[-300:]}")

    r = run("--interpret", os.path.join(folder, "missing.ztir"))
    check("missing file", r.returncode == 1 and "Could not open IR file" in r.stderr, r.stderr)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
