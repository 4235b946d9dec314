#!/usr/bin/env python3
"""The real-valued instance variables written and read back by property instructions, the way game scripts
touch them every step: three instances of one object run the same code, so the first goes through the
generic lookup and the others through the instructions' caches. Each variable holds a float, so what reads
back is the value rounded to float32 (struct's 'f' is the oracle); ints and bools convert as reals. The script
prints (read - expected) x 1e12 for every write, which shows a stored double or a wrong field at once;
every line must read 0, for all three instances. The game then ends with exit code 4.

usage: instance_variables_program_test.py TESSALUNE ZTPACK"""
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

NAMES = ["x", "y", "xprevious", "yprevious", "xstart", "ystart", "image_xscale", "image_yscale", "image_angle"]
# (constant kind, literal, the real it converts to)
VALUES = [("int32", "7", 7.0), ("real", "0.1", 0.1), ("real", "-2.5", -2.5), ("real", "10000000001.0", 1e10 + 1),
          ("int32", "-123456789", -123456789.0), ("bool", "true", 1.0)]
COPIES = 3


def probe_function():
    consts = ['.const #sdm link "show_debug_message"', '.const #scale real 1000000000000.0']
    body = []
    for n, name in enumerate(NAMES):
        consts.append(f'.const #n{n} name "{name}"')
        for v, (kind, literal, real) in enumerate(VALUES):
            expected = struct.unpack("f", struct.pack("f", real))[0]
            consts.append(f".const #v{n}_{v} {kind} {literal}")
            consts.append(f".const #e{n}_{v} real {expected!r}")
            consts.append(f'.const #l{n}_{v} string "{name} {literal}: {{0}}"')
            body += [f"  ldc %a, #v{n}_{v}",
                     f"  pset %a, %self, #n{n}",
                     f"  pget %b, %self, #n{n}",
                     f"  ldc %k, #e{n}_{v}",
                     "  sub %b, %b, %k",
                     "  ldc %k, #scale",
                     "  mul %b, %b, %k",
                     f"  ldc %k, #l{n}_{v}",
                     "  static_call %t, #sdm, %self, %k, %b"]
    head = [".function probe_create ztl", ".reg %self", ".reg %other", ".reg %global",
            ".temp %a", ".temp %b", ".temp %k", ".temp %t"]
    return "\n".join(head + consts + [".block"] + body + ["  retv", ""])


END = """
.function ender_step ztl
.reg %self
.reg %other
.reg %global
.temp %a
.temp %t
.const #code int32 4
.const #game_end link "game_end"
.block
  ldc %a, #code
  static_call %t, #game_end, %self, %a
  retv
"""

PROJECT = {
    "name": "Instance Variables",
    "scripts": [{"source": "variables.zasm"}],
    "objects": [
        {"name": "obj_probe", "events": [{"event": "ev_create", "function": "probe_create"}]},
        {"name": "obj_ender", "events": [{"event": "ev_step", "function": "ender_step"}]},
    ],
    "rooms": [{
        "name": "rm_variables", "width": 640, "height": 480,
        "layers": [{"name": "Instances", "type": "instances",
                    "instances": [{"object": "obj_probe", "x": 5 * i, "y": 0} for i in range(COPIES)]
                    + [{"object": "obj_ender", "x": 0, "y": 0}]}],
    }],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "variables.zasm"), "w") as f:
        f.write(probe_function() + END)
    wad = pack_project(ztpack, folder, PROJECT, "variables.wad")
    run = subprocess.run([tessalune, "--headless", "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                         timeout=120, env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "PATH": "/usr/bin:/bin"})

output = run.stdout + run.stderr
wanted = [f"{name} {literal}: " for name in NAMES for _, literal, _ in VALUES]
lines = [line for line in output.splitlines() if any(line.startswith(w) for w in wanted)]
check("exit code from game_end", run.returncode == 4, f"{run.returncode}\n{output[-2000:]}")
check("one line per write and instance", len(lines) == len(wanted) * COPIES, f"{len(lines)} lines\n{output[-2000:]}")
for i, line in enumerate(lines):
    check(f"line {i}", line.endswith(": 0"), line)
if failures:
    print("\n".join(failures[:40]))
    sys.exit(1)
print(f"{len(lines)} writes read back as float32")
