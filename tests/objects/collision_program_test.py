#!/usr/bin/env python3
"""The program plays a packed game (collision compatibility on in its options) whose sprite-less runner moves
20 pixels a step across a 200 × 100 room beside a solid wall. Each outside-room event prints the runner's x and
turns it round; its boundary events are counted; each end step asks place_meeting one pixel ahead against all
instances and counts the hits, and the runner's collision event with the wall counts its runs. After 30 steps
it prints the counts and ends the game. Without sprites every instance is a point, so nothing meets; the
outside and boundary events must be those worked out here: inside means 0 ≤ x ≤ width, the outside event
fires once per exit and the boundary event in every step spent outside.

usage: collision_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
f32 = np.float32
STEPS = 30
ROOM = (200, 100)
START = (150, 50)
SPEED = 20

x, h = f32(START[0]), f32(SPEED)
latch = False
expected = []
boundary = 0
for step in range(1, STEPS + 1):
    x = f32(x + h)
    inside = 0 <= x <= ROOM[0]
    if inside:
        latch = False
    elif not latch:
        latch = True
        expected.append(f"outside: {int(x)}")
        h = -h
    if not inside:
        boundary += 1
expected.append(f"counts: {boundary} 0 0")

SCRIPT = f"""
.function runner_create ztl
.location "collision.zasm" 1
.reg %self
.reg %other
.reg %global
.temp %v
.const #hspeed name "hspeed"
.const #steps name "steps"
.const #boundary name "boundaries"
.const #meetings name "meetings"
.const #hits name "hits"
.const #speed real {SPEED}
.const #zero int32 0
.block
  ldc %v, #speed
  pset %v, %self, #hspeed
  ldc %v, #zero
  pset %v, %self, #steps
  pset %v, %self, #boundary
  pset %v, %self, #meetings
  pset %v, %self, #hits
  retv

.function runner_outside ztl
.location "collision.zasm" 20
.reg %self
.reg %other
.reg %global
.temp %x
.temp %h
.temp %k
.temp %t
.temp %text
.const #x name "x"
.const #hspeed name "hspeed"
.const #minus_one real -1
.const #log link "show_debug_message"
.const #text string "outside: {{0}}"
.block
  pget %x, %self, #x
  ldc %text, #text
  static_call %t, #log, %self, %text, %x
  pget %h, %self, #hspeed
  ldc %k, #minus_one
  mul %h, %h, %k
  pset %h, %self, #hspeed
  retv

.function runner_boundary ztl
.location "collision.zasm" 40
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.const #boundary name "boundaries"
.const #one int32 1
.block
  pget %n, %self, #boundary
  ldc %k, #one
  add %n, %n, %k
  pset %n, %self, #boundary
  retv

.function runner_hits_wall ztl
.location "collision.zasm" 55
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.const #hits name "hits"
.const #one int32 1
.block
  pget %n, %self, #hits
  ldc %k, #one
  add %n, %n, %k
  pset %n, %self, #hits
  retv

.function runner_end_step ztl
.location "collision.zasm" 70
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %x
.temp %y
.temp %k
.temp %t
.temp %m
.temp %text
.const #steps name "steps"
.const #x name "x"
.const #y name "y"
.const #boundary name "boundaries"
.const #meetings name "meetings"
.const #hits name "hits"
.const #one int32 1
.const #all int32 -3
.const #true bool true
.const #last int32 {STEPS}
.const #exit_code int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #place_meeting link "place_meeting"
.const #text string "counts: {{0}} {{1}} {{2}}"
.block
  pget %steps, %self, #steps
  ldc %k, #one
  add %steps, %steps, %k
  pset %steps, %self, #steps
  pget %x, %self, #x
  add %x, %x, %k
  pget %y, %self, #y
  ldc %k, #all
  static_call %m, #place_meeting, %self, %x, %y, %k
  ldc %k, #true
  eq %m, %k
  bf @counted
.block
  pget %m, %self, #meetings
  ldc %k, #one
  add %m, %m, %k
  pset %m, %self, #meetings
.block @counted
  ldc %k, #last
  eq %steps, %k
  bf @done
.block
  pget %x, %self, #boundary
  pget %y, %self, #meetings
  pget %m, %self, #hits
  ldc %text, #text
  static_call %t, #log, %self, %text, %x, %y, %m
  ldc %k, #exit_code
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""

PROJECT = {
    "name": "Collision",
    "scripts": [{"source": "collision.zasm"}],
    "options": {"collision": {"useFastCollision": 1, "collisionCompatibility": 1}},
    "objects": [
        {"name": "obj_wall", "solid": True},
        {"name": "obj_runner",
         "events": [
             {"event": "ev_create", "function": "runner_create"},
             {"event": "ev_outside", "function": "runner_outside"},
             {"event": "ev_boundary", "function": "runner_boundary"},
             {"event": "ev_collision", "other": "obj_wall", "function": "runner_hits_wall"},
             {"event": "ev_step_end", "function": "runner_end_step"},
         ]},
    ],
    "rooms": [{
        "name": "rm_collision", "width": ROOM[0], "height": ROOM[1],
        "layers": [{"name": "Instances", "type": "instances",
                    "instances": [{"object": "obj_runner", "x": START[0], "y": START[1]},
                                  {"object": "obj_wall", "x": 171, "y": START[1]}]}],
    }],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "collision.zasm"), "w") as f:
        f.write(SCRIPT)
    wad = pack_project(ztpack, folder, PROJECT, "collision.wad")
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                         env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})

output = run.stdout + run.stderr
got = [line for line in output.splitlines() if line.startswith(("outside:", "counts:"))]
check("exit code", run.returncode == 0, f"{run.returncode}\n{output}")
check("events", got == expected, "\n  expected: " + "\n            ".join(expected) + "\n  got:      " +
      "\n            ".join(got))
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("\n".join(got))
print(f"{STEPS} steps of outside and boundary events as worked out here")
