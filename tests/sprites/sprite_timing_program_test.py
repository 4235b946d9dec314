#!/usr/bin/env python3
"""A sprite whose description times its frames animates as timed, through the real program. texturegroup_add
cuts three frames from a sheet and times them with "frame_info": image 2 for one sequence frame, image 0 for
two, image 1 for one, at one sequence frame per game frame. The instance showing it prints its image_index at
the end of every step and a line from its animation-end event. Worked out by hand from the timings: the head
sits at frame k after k steps, showing the keyframe under it (the image index plus how far into the keyframe
the head is), and wraps from 4 to 0 once every four steps, with one animation end each time.

usage: sprite_timing_program_test.py TESSALUNE ZTPACK"""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
STEPS = 8

DESCRIPTION = {"sprites": {"spr_timed": {
    "width": 8, "height": 8, "frames": [{"x": 0, "y": 0}, {"x": 8, "y": 0}, {"x": 16, "y": 0}],
    "frame_speed": 1, "frame_type": 1,
    "frame_info": [{"frame": 0, "duration": 1, "image_index": 2},
                   {"frame": 1, "duration": 2, "image_index": 0},
                   {"frame": 3, "duration": 1, "image_index": 1}]}}}

SCRIPT = """
.function timed_create ztl
.reg %self
.reg %other
.reg %global
.temp %v
.temp %s
.temp %t
.const #group string "grp"
.const #sheet string "sheet.png"
.const #description string DESCRIPTION
.const #add link "texturegroup_add"
.const #sprites link "texturegroup_get_sprites"
.const #get link "array_get"
.const #zero int32 0
.const #sprite_index name "sprite_index"
.const #steps name "steps"
.block
  ldc %v, #group
  ldc %s, #sheet
  ldc %t, #description
  static_call %t, #add, %self, %v, %s, %t
  static_call %s, #sprites, %self, %v
  ldc %t, #zero
  static_call %s, #get, %self, %s, %t
  pset %s, %self, #sprite_index
  pset %t, %self, #steps
  retv

.function timed_end ztl
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %t
.temp %text
.const #steps name "steps"
.const #log link "show_debug_message"
.const #text string "animation end after step {0}"
.block
  pget %steps, %self, #steps
  ldc %text, #text
  static_call %t, #log, %self, %text, %steps
  retv

.function timed_end_step ztl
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
.const #last int32 STEPS
.const #exit_code int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #text string "step {0}: image_index {1}"
.block
  pget %steps, %self, #steps
  ldc %k, #one
  add %steps, %steps, %k
  pset %steps, %self, #steps
  pget %i, %self, #image_index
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
""".replace("DESCRIPTION", json.dumps(json.dumps(DESCRIPTION))).replace("STEPS", str(STEPS))

# Head after k steps: k mod 4; keyframes [0, 1) image 2, [1, 3) image 0, [3, 4) image 1.
EXPECTED = []
for step in range(1, STEPS + 1):
    head = step % 4
    if head == 0:
        EXPECTED.append(f"animation end after step {step - 1}")
    image = {0: "2", 1: "0", 2: "0.50", 3: "1"}[head]  # show_debug_message prints two decimals
    EXPECTED.append(f"step {step}: image_index {image}")

with tempfile.TemporaryDirectory() as root:
    os.makedirs(os.path.join(root, "assets"))
    Image.new("RGBA", (24, 8), (255, 255, 255, 255)).save(os.path.join(root, "assets", "sheet.png"))
    with open(os.path.join(root, "timed.zasm"), "w") as f:
        f.write(SCRIPT)
    project = {
        "name": "Sprite Timing Check",
        "scripts": [{"source": "timed.zasm"}],
        "objects": [{"name": "obj_timed", "visible": False, "events": [
            {"event": "ev_create", "function": "timed_create"},
            {"event": "ev_animation_end", "function": "timed_end"},
            {"event": "ev_step_end", "function": "timed_end_step"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_timed", "x": 0, "y": 0}]}]}],
    }
    with open(os.path.join(root, "project.json"), "w") as f:
        json.dump(project, f)
    wad = os.path.join(root, "assets", "timed.wad")  # the archive's folder is the bundle
    packed = subprocess.run([ztpack, os.path.join(root, "project.json"), "-o", wad], capture_output=True, text=True)
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy",
                   SDL_AUDIODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=env, cwd=root)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-3000:]}")
        got = [line for line in output.splitlines() if line.startswith(("step ", "animation end"))]
        check("the frames as timed, one animation end per loop", got == EXPECTED,
              "\n".join(got) + "\n---\nwanted:\n" + "\n".join(EXPECTED) + "\n---\n" + output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("\n".join(EXPECTED))
