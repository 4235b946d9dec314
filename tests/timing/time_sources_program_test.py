#!/usr/bin/env python3
"""The program runs a packed game whose room creation code starts a frame-based time source under the game
root that calls the script function `tick` every 2 steps, and a one-shot call_later of 3 steps. An object's
step event counts the steps. The frame loop runs the time-source expiry passes before the step events, so a
source started before the first step fires in steps 2, 4, 6 ... while the counter still reads 1, 3, 5 ...;
the fifth tick ends the game, which the room step of the same step carries out with exit code 0.

usage: time_sources_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
TICKS, PERIOD, LATER = 5, 2, 3

SCRIPT = """
.function room_setup ztl
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.temp %c
.temp %d
.temp %e
.temp %g
.temp %t
.const #zero int32 0
.const #period int32 {period}
.const #later_period int32 {later}
.const #endless int32 -1
.const #undef special undefined
.const #steps name "steps"
.const #ticks name "ticks"
.const #game name "time_source_game"
.const #frames name "time_source_units_frames"
.const #tick name "tick"
.const #later name "later"
.const #create link "time_source_create"
.const #start link "time_source_start"
.const #call_later link "call_later"
.block
  ldc %a, #zero
  pset %a, %global, #steps
  pset %a, %global, #ticks
  pget %a, %global, #game
  ldc %b, #period
  pget %c, %global, #frames
  pget %d, %global, #tick
  ldc %e, #undef
  ldc %g, #endless
  static_call %t, #create, %self, %a, %b, %c, %d, %e, %g
  static_call %a, #start, %self, %t
  ldc %b, #later_period
  pget %d, %global, #later
  static_call %t, #call_later, %self, %b, %c, %d
  retv

.function counter_step ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %one
.const #steps name "steps"
.const #one int32 1
.block
  pget %n, %global, #steps
  ldc %one, #one
  add %n, %n, %one
  pset %n, %global, #steps
  retv

.function tick ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %s
.temp %t
.temp %text
.const #ticks name "ticks"
.const #steps name "steps"
.const #one int32 1
.const #last int32 {ticks}
.const #exit_code int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #text string "ts: tick {{0}} at step {{1}}"
.block
  pget %n, %global, #ticks
  ldc %t, #one
  add %n, %n, %t
  pset %n, %global, #ticks
  ldc %text, #text
  pget %s, %global, #steps
  static_call %t, #log, %self, %text, %n, %s
  ldc %t, #last
  eq %n, %t
  bf @done
.block @finish
  ldc %t, #exit_code
  static_call %t, #game_end, %self, %t
.block @done
  retv

.function later ztl
.reg %self
.reg %other
.reg %global
.temp %s
.temp %t
.temp %text
.const #steps name "steps"
.const #log link "show_debug_message"
.const #text string "ts: later at step {{0}}"
.block
  ldc %text, #text
  pget %s, %global, #steps
  static_call %t, #log, %self, %text, %s
  retv
""".format(period=PERIOD, later=LATER, ticks=TICKS)

PROJECT = {
    "name": "Time Source Check",
    "scripts": [{"source": "ts.zasm"}],
    "objects": [{"name": "obj_counter", "visible": False,
                 "events": [{"event": "ev_step", "function": "counter_step"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_setup",
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_counter", "x": 0, "y": 0}]}]}],
}

# The counter reads the number of finished steps; a source firing in step k sees k - 1.
expected = []
for step in range(1, PERIOD * TICKS + 1):
    if step == LATER:
        expected.append(f"ts: later at step {step - 1}")
    if step % PERIOD == 0:
        expected.append(f"ts: tick {step // PERIOD} at step {step - 1}")

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "ts.zasm"), "w") as f:
        f.write(SCRIPT)
    wad = pack_project(ztpack, folder, PROJECT, "ts.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("ts:")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("callbacks as expected", got == expected,
              "\n  expected: " + "\n            ".join(expected) + "\n  got:      " + "\n            ".join(got))
        check("no unhandled exception", "Unhandled exception" not in output, output)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
