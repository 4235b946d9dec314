#!/usr/bin/env python3
"""The program runs a module that makes a BenchmarkSuite, adds one of its functions, prints the report before
and after run_all: the header, "Not finished", then a row whose averages times iterations make up the measured
time; the frequency-scaling warning appears exactly when the CPU governor is not readable as "performance"."""
import functools
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
assemble = functools.partial(program_checks.assemble, ztasm)

MODULE = """
.startup main
.function bench_fn ztl
.regs 4
.block
  retv
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %f
.temp %suite
.temp %t
.temp %fn
.const #new name "@@ZTL_New@@"
.const #class name "BenchmarkSuite"
.const #add name "add"
.const #run name "run_all"
.const #report name "report_print"
.const #fn name "bench_fn"
.block
  pget %f, %global, #new
  pget %t, %global, #class
  call %suite, %f, %self, %t
  pget %fn, %global, #fn
  pget %f, %suite, #add
  call %t, %f, %suite, %fn
  pget %f, %suite, #report
  call %t, %f, %suite
  pget %f, %suite, #run
  call %t, %f, %suite
  pget %f, %suite, #report
  call %t, %f, %suite
  retv
"""

WARNING = ("/ --------------------------- !!! WARNING !!! ----------------------------- \\\n"
           "| Processor frequency scaling is not disabled or its state is undetactable. |\n"
           "| Please fix this or your benchmark numbers will be noisy and unreliable    |\n"
           "\\ ------------------------------------------------------------------------- /\n\n")
HEADER = "{:<30} | {:<30} | {:<30} | {:<30}\n".format("Benchmark name", "User (avg ms)", "CPU (avg s)", "Iterations")


def governor_pinned():
    try:
        with open("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor") as f:
            return f.readline().rstrip("\n") == "performance"
    except OSError:
        return False


with tempfile.TemporaryDirectory() as folder:
    module = assemble(folder, "bench", MODULE)
    run = subprocess.run([tessalune, "--nowad", "--interpret", module], capture_output=True, text=True,
                         timeout=60, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
    check("exit", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}\n{run.stderr}")
    out = run.stdout
    before = HEADER + "{:<30} | Not finished\n".format("bench_fn")
    check("report before run_all", out.startswith(before), out)
    rest = out[len(before):]
    expect_warning = not governor_pinned()
    check("warning", rest.startswith(WARNING) == expect_warning and rest.count("!!! WARNING !!!") == int(expect_warning),
          out)
    if expect_warning:
        rest = rest[len(WARNING):]
    check("header after run_all", rest.startswith(HEADER), out)
    row = rest[len(HEADER):].split("\n")[0]
    cells = row.split(" | ")
    check("row cells", len(cells) == 4 and all(len(c) == 30 for c in cells), repr(row))
    if len(cells) == 4:
        check("row name", cells[0] == "{:>30}".format("bench_fn"), repr(row))
        wall, cpu, iterations = float(cells[1]), float(cells[2]), int(cells[3])
        check("iterations", iterations >= 1, row)
        # The run stops at the first call that takes the measured total past 0.12 s.
        check("measured total", wall * iterations > 0.12 * 0.999, row)
        check("cpu average", cpu >= 0, row)

if failures:
    print("\n".join(failures))
    sys.exit(1)
