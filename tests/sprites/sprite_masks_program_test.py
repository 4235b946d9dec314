#!/usr/bin/env python3
"""Masks and boxes of sprites changed while the game runs, through the real program:
- "pair.png" (in the bundle folder) is cut by sprite_add into two 16 x 16 frames: frame 0 is opaque only in
  its left half, frame 1 only in its right half. With per-pixel masks, an instance showing frame 1 meets a
  point of the right half and misses one of the left half; showing frame 0, the other way round.
- sprite_replace gives the 8 x 8 archive sprite of an instance placed at (20, 20) the frame of "big.png" and
  the origin (4, 4); the sprite keeps its box (0 .. 7), so the instance's box moves from 20 .. 27 to
  16 .. 23: a point at (17, 17) meets it afterwards and one at (25, 25) no longer does. The instance of a
  persistent object at (60, 60), kept apart from the room's own lists, moves its box the same way.

usage: sprite_masks_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def set_field(p, owner, key, value):
    p.load("%a9", value)
    p.body.append("  pset %%a9, %s, %s" % (owner, p.const("name", '"%s"' % key)))


p = create_event()
p.call("sprite_add", "pair.png", 2, False, False, 0, 0, into="%b")
# Per-pixel masks from the alpha of each frame.
p.call("sprite_collision_mask", "%b", True, 0, 0, 0, 0, 0, 0, 0)
p.call("instance_create_depth", 100, 100, 0, "&obj_target", into="%c")
set_field(p, "%c", "sprite_index", "%b")
set_field(p, "%c", "image_speed", 0)
# Left half at x 100..107, right half at 108..115.
for frame, left_solid in ((1, False), (0, True)):
    set_field(p, "%c", "image_index", frame)
    for x, want in ((103, left_solid), (111, not left_solid)):
        p.call("collision_point", x, 104, "&obj_target", True, False, into="%s")
        p.call("instance_exists", "%s")
        p.print_value("frame %d meets (%d, 104)" % (frame, x), expected=want)

p.call("position_meeting", 17, 17, "&obj_small")
p.print_value("the 8 x 8 sprite's instance at (17, 17)", expected=False)
p.call("position_meeting", 57, 57, "&obj_kept")
p.print_value("the persistent instance at (57, 57)", expected=False)
p.call("sprite_replace", "&spr_small", "big.png", 1, False, False, 4, 4)
p.call("sprite_get_width", "&spr_small")
p.print_value("replaced width", expected=16)
p.call("position_meeting", 17, 17, "&obj_small")
p.print_value("after sprite_replace with origin (4, 4) at (17, 17)", expected=True)
p.call("position_meeting", 25, 25, "&obj_small")
p.print_value("after sprite_replace at (25, 25)", expected=False)
p.call("position_meeting", 57, 57, "&obj_kept")
p.print_value("the persistent instance after sprite_replace at (57, 57)", expected=True)
p.call("position_meeting", 65, 65, "&obj_kept")
p.print_value("the persistent instance after sprite_replace at (65, 65)", expected=False)

root = tempfile.mkdtemp()
work = os.path.join(root, "w")
os.makedirs(os.path.join(work, "assets"))
pair = np.zeros((16, 32, 4), dtype=np.uint8)
pair[:, 0:8] = (255, 0, 0, 255)
pair[:, 24:32] = (0, 0, 255, 255)
Image.fromarray(pair, "RGBA").save(os.path.join(work, "assets", "pair.png"))
Image.fromarray(np.full((16, 16, 4), 255, dtype=np.uint8), "RGBA").save(os.path.join(work, "assets", "big.png"))
Image.fromarray(np.full((8, 8, 4), 255, dtype=np.uint8), "RGBA").save(os.path.join(root, "small.png"))
with open(os.path.join(root, "masks.zasm"), "w") as f:
    f.write(p.text())
project = {
    "name": "Sprite Masks Check",
    "scripts": [{"source": "masks.zasm"}],
    "sprites": [{"name": "spr_small", "frames": ["small.png"], "bBoxMode": 1}],
    "objects": [{"name": "obj_target"},
                {"name": "obj_small", "sprite": "spr_small"},
                {"name": "obj_kept", "sprite": "spr_small", "persistent": True},
                {"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_main", "width": 256, "height": 256,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_small", "x": 20, "y": 20},
                                         {"object": "obj_kept", "x": 60, "y": 60},
                                         {"object": "obj_probe", "x": 0, "y": 200}]}]}],
}
packed, wad = run_ztpack(ztpack, root, project, "masks.wad")
check("packed", packed.returncode == 0, packed.stderr)
if packed.returncode == 0:
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    result = subprocess.run([tessalune, "--norendering", f"--wd={work}", f"--wad={wad}"], capture_output=True,
                            text=True, timeout=120, env=env)
    output = result.stdout + result.stderr
    check("exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    check("lines", got == p.expected, "\n".join(got) + "\n---\nwanted:\n" + "\n".join(p.expected) + "\n---\n"
          + output[-3000:])
shutil.rmtree(root, ignore_errors=True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
