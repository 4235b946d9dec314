#!/usr/bin/env python3
"""The program plays a packed game with a 16 x 16 sprite (origin 4, 4) on a box instance at (32, 32): the
instance's collision box is its sprite's box placed at the origin, so position queries meet it inside
28 .. 43 in both directions and miss it outside; a sprite asking for per-pixel checks whose mask is its whole
frame meets there too.

usage: sprite_boxes_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

p = create_event()
p.load("%b", "&obj_box")
for (x, y), want in (((32, 32), True), ((28, 28), True), ((43, 43), True), ((27, 32), False),
                     ((32, 44), False), ((60, 60), False)):
    p.call("position_meeting", x, y, "%b")
    p.print_value("meets at (%d, %d)" % (x, y), expected=want)
p.call("position_meeting", 32, 32, "&obj_precise")
p.print_value("a per-pixel sprite meets where its mask is solid", expected=True)

with tempfile.TemporaryDirectory() as folder:
    for name in ("box", "precise"):
        subprocess.run(["convert", "-size", "16x16", "xc:#ff0000", "-define", "png:color-type=6",
                        os.path.join(folder, name + ".png")], check=True)
    project = {
        "name": "Sprite Boxes",
        "scripts": [{"source": "boxes.zasm"}],
        "sprites": [{"name": "spr_box", "frames": ["box.png"], "xOrig": 4, "yOrig": 4, "bBoxMode": 1},
                    {"name": "spr_precise", "frames": ["precise.png"], "bBoxMode": 1, "colCheck": 1}],
        "objects": [{"name": "obj_box", "sprite": "spr_box"},
                    {"name": "obj_precise", "sprite": "spr_precise"},
                    {"name": "obj_probe", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 128, "height": 128,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_box", "x": 32, "y": 32},
                                             {"object": "obj_precise", "x": 24, "y": 24},
                                             {"object": "obj_probe", "x": 0, "y": 0}]}]}],
    }
    with open(os.path.join(folder, "boxes.zasm"), "w") as f:
        f.write(p.text())
    wad = pack_project(ztpack, folder, project, "boxes.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("lines", got == p.expected, "\n".join(got) + "\n---\n" + output)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
