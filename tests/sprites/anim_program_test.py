#!/usr/bin/env python3
"""Sprite animation and pixel-exact points through the real program. ztpack packs a 4-frame strip (speed 15
frames per second) and an object that sets image_speed 0.7, prints its image_index at the end of every step
and a line from its animation-end event; the trace must be the single-precision animation worked out here in
numpy float32 (advance by speed / game speed x image_speed, wrap at 4 with one event per wrap). A second
object shows a ring sprite with per-pixel checks: collision_point in the ring's hole finds nothing, on the
ring it finds the instance, and without precision the box answers in the hole.

usage: anim_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
f32 = np.float32
SCALE = 1 << 40  # every bit of a float32 image index above 2^-17 stays whole
STEPS = 100
RING_AT = (100, 100)

SCRIPT = f"""
.function anim_create ztl
.location "anim.zasm" 1
.reg %self
.reg %other
.reg %global
.temp %v
.temp %o
.temp %x
.temp %y
.temp %p
.temp %n
.temp %t
.temp %text
.const #image_speed name "image_speed"
.const #steps name "steps"
.const #obj_ring name "obj_ring"
.const #speed real 0.7
.const #zero int32 0
.const #true bool true
.const #false bool false
.const #log link "show_debug_message"
.const #point link "collision_point"
.const #hx int32 HOLE_X
.const #hy int32 HOLE_Y
.const #ex int32 EDGE_X
.const #ey int32 EDGE_Y
.const #hole string "ring hole: {{0}}"
.const #edge string "ring edge: {{0}}"
.const #box string "ring hole by box: {{0}}"
.block
  ldc %v, #speed
  pset %v, %self, #image_speed
  ldc %v, #zero
  pset %v, %self, #steps
  pget %o, %global, #obj_ring
  ldc %p, #true
  ldc %n, #false
  ldc %x, #hx
  ldc %y, #hy
  static_call %t, #point, %self, %x, %y, %o, %p, %n
  ldc %text, #hole
  static_call %v, #log, %self, %text, %t
  ldc %x, #ex
  ldc %y, #ey
  static_call %t, #point, %self, %x, %y, %o, %p, %n
  ldc %text, #edge
  static_call %v, #log, %self, %text, %t
  ldc %x, #hx
  ldc %y, #hy
  static_call %t, #point, %self, %x, %y, %o, %n, %n
  ldc %text, #box
  static_call %v, #log, %self, %text, %t
  retv

.function anim_end ztl
.location "anim.zasm" 60
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %t
.temp %text
.const #steps name "steps"
.const #log link "show_debug_message"
.const #text string "animation end: {{0}}"
.block
  pget %steps, %self, #steps
  ldc %text, #text
  static_call %t, #log, %self, %text, %steps
  retv

.function anim_end_step ztl
.location "anim.zasm" 80
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %i
.temp %k
.temp %t
.temp %text
.const #steps name "steps"
.const #image_index name "image_index"
.const #one int32 1
.const #scale real {SCALE}
.const #last int32 {STEPS}
.const #exit_code int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #text string "image_index: {{0}} {{1}}"
.block
  pget %steps, %self, #steps
  ldc %k, #one
  add %steps, %steps, %k
  pset %steps, %self, #steps
  pget %i, %self, #image_index
  ldc %k, #scale
  mul %i, %i, %k
  ldc %text, #text
  static_call %t, #log, %self, %text, %steps, %i
  ldc %k, #last
  eq %steps, %k
  bf @done
.block
  ldc %k, #exit_code
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""


def magick(*args):
    subprocess.run(["convert", *args], check=True)


def expected_trace():
    """The animation in float32: the step's increment, the wrap with its event, the print at the step's end."""
    index = f32(0)
    increment = f32(f32(15) / f32(60)) * f32(0.7)
    lines = []
    for step in range(1, STEPS + 1):
        a = f32(index + increment)
        index = a
        if a >= f32(4):
            index = f32(np.fmod(a, f32(4)))
            lines.append(f"animation end: {step - 1}")
        lines.append(f"image_index: {step} {int(float(index) * SCALE)}")
    return lines


with tempfile.TemporaryDirectory() as folder:
    def path(name):
        return os.path.join(folder, name)

    frames = []
    for k, colour in enumerate(["red", "green", "blue", "yellow"]):
        frames.append(f"strip{k}.png")
        magick("-size", "16x16", "xc:none", "-fill", colour, "-draw", f"rectangle {k},{k} 15,15", path(frames[-1]))
    magick("-size", "16x16", "xc:none", "-fill", "none", "-stroke", "black", "-strokewidth", "2", "-draw",
           "circle 8,8 8,2", path("ring.png"))
    alpha = np.asarray(Image.open(path("ring.png")).convert("RGBA"))[:, :, 3]
    check("the ring's centre is clear", alpha[8, 8] == 0, str(alpha))
    edge = next((u, v) for v in range(16) for u in range(16) if alpha[v, u] == 255)
    script = (SCRIPT.replace("HOLE_X", str(RING_AT[0] + 8)).replace("HOLE_Y", str(RING_AT[1] + 8))
              .replace("EDGE_X", str(RING_AT[0] + edge[0])).replace("EDGE_Y", str(RING_AT[1] + edge[1])))
    with open(path("anim.zasm"), "w") as f:
        f.write(script)
    project = {
        "name": "Anim",
        "scripts": [{"source": "anim.zasm"}],
        "sprites": [
            {"name": "spr_strip", "frames": frames, "playbackSpeed": 15, "playbackSpeedType": 0},
            {"name": "spr_ring", "frames": ["ring.png"], "colCheck": 1, "colKind": 0},
        ],
        "objects": [
            {"name": "obj_ring", "sprite": "spr_ring"},
            {"name": "obj_anim", "sprite": "spr_strip", "events": [
                {"event": "ev_create", "function": "anim_create"},
                {"event": "ev_animation_end", "function": "anim_end"},
                {"event": "ev_step_end", "function": "anim_end_step"},
            ]},
        ],
        "rooms": [{
            "name": "rm_anim", "width": 320, "height": 240,
            "layers": [{"name": "Instances", "type": "instances", "instances": [
                {"object": "obj_ring", "x": RING_AT[0], "y": RING_AT[1]},
                {"object": "obj_anim", "x": 10, "y": 10},
            ]}],
        }],
    }
    pack, wad = run_ztpack(ztpack, folder, project, "anim.wad", json_name="anim.json")
    check("packed", pack.returncode == 0, pack.stderr)
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                         env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})

output = run.stdout + run.stderr
lines = output.splitlines()
check("exit code", run.returncode == 0, f"{run.returncode}\n{output}")
got = [line for line in lines if line.startswith(("image_index:", "animation end:"))]
want = expected_trace()
check("the image_index trace and its animation ends", got == want,
      "\n  expected: " + "\n            ".join(want) + "\n  got:      " + "\n            ".join(got))
check("one animation end per loop", sum(l.startswith("animation end") for l in want) >= 3, "\n".join(want))
check("nothing in the ring's hole", "ring hole: -4" in lines, output)
check("the ring's pixel finds the ring", any(l.startswith("ring edge: ref instance") for l in lines), output)
check("the box alone finds it in the hole", any(l.startswith("ring hole by box: ref instance") for l in lines),
      output)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("\n".join(got))
print(f"{STEPS} steps of animation as numpy float32 worked them out; the ring collides by its pixels")
