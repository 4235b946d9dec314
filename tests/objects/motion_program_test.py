#!/usr/bin/env python3
"""The program plays a packed game whose instance sets speed 4, direction 30, gravity 0.2 and friction 0.05
in its create event and prints its position at the end of every step; after ten steps it ends the game. The
positions must be the motion rules worked out here in numpy float32: each step friction, then gravity, then
the move. Positions print scaled by 2^24, which keeps every bit of a single-precision value above 0.5 whole.
In its last step it seeds the shared generator and calls move_random(16, 8): with nothing to collide with, the
first candidate is taken, drawn by the published WELL512a (tests/stdlib/well512a_oracle.py) within the room.

usage: motion_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
from program_checks import check, failures, pack_project  # noqa: E402
from well512a_oracle import Well512a  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
f32 = np.float32
SCALE = 1 << 24
STEPS = 10
START = (100, 200)
ROOM = (640, 480)


def snap(v):
    v = f32(v)
    if not np.isfinite(v):
        return v
    n = f32(np.rint(v))
    return n if abs(f32(v - n)) < f32(0.0001) else v


def radians(degrees):
    return f32(float(f32(degrees)) * 0.017453292519943295)


class Mover:
    def __init__(self, x, y):
        self.x, self.y = f32(x), f32(y)
        self.direction, self.speed, self.h, self.v = f32(1), f32(0), f32(0), f32(0)
        self.gravity, self.gravity_direction, self.friction = f32(0), f32(270), f32(0)

    def from_polar(self):
        r = radians(self.direction)
        self.h = snap(f32(np.cos(r)) * self.speed)
        self.v = snap(f32(np.sin(r)) * f32(-self.speed))

    def from_velocity(self):
        if self.h == 0:
            if self.v > 0:
                self.direction = f32(270)
            elif self.v < 0:
                self.direction = f32(90)
        else:
            degrees = f32(float(f32(np.arctan2(self.v, self.h))) * 57.29577951308232)
            self.direction = -degrees if degrees <= 0 else f32(360) - degrees
        d = snap(self.direction)
        self.direction = f32(np.fmod(f32(np.fmod(d, f32(360))) + f32(360), f32(360)))
        self.speed = snap(f32(np.sqrt(self.h * self.h + self.v * self.v)))

    def step(self):
        if self.friction != 0 and self.speed != 0:
            s = self.speed - self.friction if self.speed > 0 else self.speed + self.friction
            self.speed = max(s, f32(0)) if self.speed > 0 else min(s, f32(0))
            self.from_polar()
        if self.gravity != 0:
            r = radians(self.gravity_direction)
            self.h = f32(self.h + f32(np.cos(r)) * self.gravity)
            self.v = f32(self.v - f32(np.sin(r)) * self.gravity)
            self.from_velocity()
        if self.h != 0 or self.v != 0:
            self.x, self.y = f32(self.x + self.h), f32(self.y + self.v)


mover = Mover(*START)
mover.speed = f32(4)
mover.from_polar()
mover.direction = f32(30)
mover.from_polar()
mover.gravity, mover.friction = f32(0.2), f32(0.05)
expected = []
for step in range(1, STEPS + 1):
    mover.step()
    expected.append(f"motion: {step} {int(float(mover.x) * SCALE)} {int(float(mover.y) * SCALE)}")
g = Well512a()
g.seed_fixed(42)
x = g.next() % ROOM[0]
y = g.next() % ROOM[1]
expected.append(f"random: {x // 16 * 16} {y // 8 * 8}")

SCRIPT = f"""
.function mover_create ztl
.location "motion.zasm" 1
.reg %self
.reg %other
.reg %global
.temp %v
.const #speed name "speed"
.const #direction name "direction"
.const #gravity name "gravity"
.const #friction name "friction"
.const #steps name "steps"
.const #four real 4
.const #thirty real 30
.const #g real 0.2
.const #f real 0.05
.const #zero int32 0
.block
  ldc %v, #four
  pset %v, %self, #speed
  ldc %v, #thirty
  pset %v, %self, #direction
  ldc %v, #g
  pset %v, %self, #gravity
  ldc %v, #f
  pset %v, %self, #friction
  ldc %v, #zero
  pset %v, %self, #steps
  retv

.function mover_end_step ztl
.location "motion.zasm" 30
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %x
.temp %y
.temp %k
.temp %t
.temp %text
.const #steps name "steps"
.const #x name "x"
.const #y name "y"
.const #one int32 1
.const #scale real {SCALE}
.const #last int32 {STEPS}
.const #exit_code int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #seed link "random_set_seed"
.const #move_random link "move_random"
.const #forty_two int32 42
.const #true bool true
.const #sixteen int32 16
.const #eight int32 8
.const #random_text string "random: {{0}} {{1}}"
.const #text string "motion: {{0}} {{1}} {{2}}"
.block
  pget %steps, %self, #steps
  ldc %k, #one
  add %steps, %steps, %k
  pset %steps, %self, #steps
  ldc %k, #scale
  pget %x, %self, #x
  mul %x, %x, %k
  pget %y, %self, #y
  mul %y, %y, %k
  ldc %text, #text
  static_call %t, #log, %self, %text, %steps, %x, %y
  ldc %k, #last
  eq %steps, %k
  bf @done
.block
  ldc %x, #forty_two
  ldc %y, #true
  static_call %t, #seed, %self, %x, %y
  ldc %x, #sixteen
  ldc %y, #eight
  static_call %t, #move_random, %self, %x, %y
  pget %x, %self, #x
  pget %y, %self, #y
  ldc %text, #random_text
  static_call %t, #log, %self, %text, %x, %y
  ldc %k, #exit_code
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""

PROJECT = {
    "name": "Motion",
    "scripts": [{"source": "motion.zasm"}],
    "objects": [{
        "name": "obj_mover",
        "events": [
            {"event": "ev_create", "function": "mover_create"},
            {"event": "ev_step_end", "function": "mover_end_step"},
        ],
    }],
    "rooms": [{
        "name": "rm_motion", "width": ROOM[0], "height": ROOM[1],
        "layers": [{"name": "Instances", "type": "instances",
                    "instances": [{"object": "obj_mover", "x": START[0], "y": START[1]}]}],
    }],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "motion.zasm"), "w") as f:
        f.write(SCRIPT)
    wad = pack_project(ztpack, folder, PROJECT, "motion.wad")
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                         env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})

output = run.stdout + run.stderr
got = [line for line in output.splitlines() if line.startswith(("motion:", "random:"))]
check("exit code", run.returncode == 0, f"{run.returncode}\n{output}")
check("positions", got == expected, "\n  expected: " + "\n            ".join(expected) + "\n  got:      " +
      "\n            ".join(got))
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("\n".join(got))
print(f"{STEPS} steps of motion as numpy float32 worked them out")
