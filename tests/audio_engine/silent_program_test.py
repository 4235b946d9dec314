#!/usr/bin/env python3
"""A packed game with no sounds runs 120 steps and ends, on the frame clock with its mix written to a file as
each step's time passes (ZT_AUDIO_FILE): the engine starts its output anyway, so the file holds the steps'
two seconds at 60 a second of 32-bit float stereo silence, less the block the last step leaves unfinished
(1.9 to 2 s), and the program exits 0. With --noaudio the same game opens no output, so no file is written
at all.

usage: silent_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

# Step: count the steps in an instance variable and end the game on the 120th.
SCRIPT = """.function on_create ztl
.reg %self
.reg %other
.reg %global
.temp %k
.const #zero real 0.0
.const #steps name "steps"
.block
  ldc %k, #zero
  pset %k, %self, #steps
  retv
.function on_step ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.temp %u
.temp %a0
.const #one real 1.0
.const #last real 120.0
.const #zero real 0.0
.const #steps name "steps"
.const #end link "game_end"
.block
  pget %n, %self, #steps
  ldc %k, #one
  add %n, %n, %k
  pset %n, %self, #steps
  ldc %k, #last
  eq %n, %k
  bt @finish
  retv
.block @finish
  ldc %a0, #zero
  static_call %u, #end, %self, %a0
  retv
"""

PROJECT = {
    "name": "SilentGame",
    "scripts": [{"source": "silent.zasm"}],
    "objects": [{"name": "obj_counter", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step_normal", "function": "on_step"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_counter", "x": 0, "y": 0}]}]}],
}

FRAME_BYTES = 8  # two 32-bit floats
RATE = 48000

with tempfile.TemporaryDirectory() as root:
    with open(os.path.join(root, "silent.zasm"), "w") as f:
        f.write(SCRIPT)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "game.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        for flags, raw in (([], os.path.join(root, "out.raw")), (["--noaudio"], os.path.join(root, "none.raw"))):
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_DISKAUDIODELAY")}
            env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                       ZT_FRAME_CLOCK="1", ZT_AUDIO_FILE=raw)
            label = " ".join(flags) or "with audio"
            try:
                run = subprocess.run([tessalune, "--norendering", f"--wd={root}", f"--wad={wad}"] + flags,
                                     capture_output=True, text=True, timeout=60, env=env)
                output, code = run.stdout + run.stderr, run.returncode
            except subprocess.TimeoutExpired:
                output, code = "timed out", None
            check(f"{label}: exit code 0", code == 0, f"exit {code}\n{output}")
            if flags:
                check("--noaudio writes no output", not os.path.exists(raw), output)
                continue
            data = open(raw, "rb").read() if os.path.exists(raw) else b""
            seconds = len(data) / FRAME_BYTES / RATE
            print(f"{label}: {len(data)} bytes, {seconds:.2f} s")
            check("1.9 to 2 s of stereo float frames", len(data) % FRAME_BYTES == 0 and 1.9 <= seconds <= 2.0,
                  f"{len(data)} bytes")
            check("all silence", data.count(0) == len(data), "non-zero bytes in the output")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
