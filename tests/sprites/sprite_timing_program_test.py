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
import sys
import tempfile

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project, play_headless  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
STEPS = 8

DESCRIPTION = {"sprites": {"spr_timed": {
    "width": 8, "height": 8, "frames": [{"x": 0, "y": 0}, {"x": 8, "y": 0}, {"x": 16, "y": 0}],
    "frame_speed": 1, "frame_type": 1,
    "frame_info": [{"frame": 0, "duration": 1, "image_index": 2},
                   {"frame": 1, "duration": 2, "image_index": 0},
                   {"frame": 3, "duration": 1, "image_index": 1}]}}}

create = create_event("timed_create", ends=False)
create.call("texturegroup_add", "grp", "sheet.png", json.dumps(DESCRIPTION))
create.call("texturegroup_get_sprites", "grp", into="%s")
create.call("array_get", "%s", 0, into="%b")
create.body.append("  pset %%b, %%self, %s" % create.const("name", '"sprite_index"'))
create.load("%c", 0)
create.body.append("  pset %%c, %%self, %s" % create.const("name", '"steps"'))

ended = create_event("timed_end", ends=False)
ended.get("%self", "steps", into="%b")
ended.call("show_debug_message", "m: animation end after step {0}", "%b", into="%u")

# The end of each step: steps += 1, the image index printed, the game ended after the last.
step = create_event("timed_end_step", ends=False)
steps = step.const("name", '"steps"')
step.body += ["  pget %%r, %%self, %s" % steps, "  ldc %%s, %s" % step.const("int32", 1), "  add %r, %r, %s",
              "  pset %%r, %%self, %s" % steps]
step.get("%self", "image_index", into="%b")
step.call("show_debug_message", "m: step {0}: image_index {1}", "%r", "%b", into="%u")
step.body += ["  pget %%r, %%self, %s" % steps, "  ldc %%s, %s" % step.const("int32", STEPS), "  eq %r, %s",
              "  bf @going", ".block"]
step.call("game_end", 0, into="%u")
step.body += [".block @going"]

# Head after k steps: k mod 4; keyframes [0, 1) image 2, [1, 3) image 0, [3, 4) image 1.
EXPECTED = []
for k in range(1, STEPS + 1):
    head = k % 4
    if head == 0:
        EXPECTED.append(f"m: animation end after step {k - 1}")
    image = {0: "2", 1: "0", 2: "0.50", 3: "1"}[head]  # show_debug_message prints two decimals
    EXPECTED.append(f"m: step {k}: image_index {image}")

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

with tempfile.TemporaryDirectory() as folder:
    bundle = os.path.join(folder, "assets")  # the archive's folder, the game's bundle
    os.makedirs(bundle)
    Image.new("RGBA", (24, 8), (255, 255, 255, 255)).save(os.path.join(bundle, "sheet.png"))
    with open(os.path.join(bundle, "timed.zasm"), "w") as f:
        f.write(create.text() + ended.text() + step.text())
    wad = pack_project(ztpack, bundle, project, "timed.wad")
    if wad:
        _, got = play_headless(tessalune, [wad], os.path.join(folder, "d"), folder)
        check("the frames as timed, one animation end per loop", got == EXPECTED,
              "\n".join(got) + "\n---\nwanted:\n" + "\n".join(EXPECTED))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("\n".join(EXPECTED))
