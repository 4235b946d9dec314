#!/usr/bin/env python3
"""A packed game on lavapipe (headless, Vulkan): one sprite drawn scaled by draw_sprite_ext in a draw event,
and a draw-GUI event that saves the screen with screen_save and ends the game. The saved PNG must equal
Pillow's picture of the same frame.

usage: screen_save_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import calls_function, check, failures, run_ztpack  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
if os.environ.get("ZT_LAVAPIPE") != "1":
    print("skipped: ZT_LAVAPIPE is not 1")
    sys.exit(0)

ROOM = (160, 120)
SPRITE = (4, 4)
# draw_sprite_ext(sprite, frame, x, y, xscale, yscale, angle, colour, alpha)
PLACE, SCALE = (20, 10), (3, 2)


module = calls_function("on_draw",
                        [("draw_sprite_ext", [0, 0, PLACE[0], PLACE[1], SCALE[0], SCALE[1], 0, 0xFFFFFF, 1])])
module += calls_function("on_gui", [("screen_save", ["shot.png"]), ("game_end", [0])])

with tempfile.TemporaryDirectory() as folder:
    Image.new("RGBA", SPRITE, (255, 0, 0, 255)).save(os.path.join(folder, "spr_red.png"))
    project = {
        "name": "Screen Save Check",
        "scripts": [{"source": "shot.zasm"}],
        "sprites": [{"name": "spr_red", "frames": ["spr_red.png"]}],
        "objects": [{"name": "obj_shot",
                     "events": [{"event": "ev_draw", "function": "on_draw"},
                                {"event": "ev_gui", "function": "on_gui"}]}],
        "rooms": [{"name": "rm_main", "width": ROOM[0], "height": ROOM[1],
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_shot", "x": 0, "y": 0}]}]}],
    }
    with open(os.path.join(folder, "shot.zasm"), "w") as f:
        f.write(module)
    packed, wad = run_ztpack(ztpack, folder, project, "shot.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_AUDIODRIVER="dummy",
               ZT_WEBGPU_LIBRARY=os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so"))
    result = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", f"--wad={wad}"],
                            capture_output=True, text=True, timeout=120, env=env)
    output = result.stdout + result.stderr
    check("exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
    shot = os.path.join(folder, "Screen Save Check", "shot.png")
    check("shot.png is in the save area", os.path.exists(shot), output)
    if os.path.exists(shot):
        # The room is cleared to the window colour (opaque black); the 4 x 4 red sprite covers 12 x 8 pixels.
        reference = Image.new("RGBA", ROOM, (0, 0, 0, 255))
        ImageDraw.Draw(reference).rectangle(
            [PLACE[0], PLACE[1], PLACE[0] + SPRITE[0] * SCALE[0] - 1, PLACE[1] + SPRITE[1] * SCALE[1] - 1],
            fill=(255, 0, 0, 255))
        reference_path = os.path.join(folder, "reference.png")
        reference.save(reference_path)
        check("shot is the room's size", Image.open(shot).size == ROOM, str(Image.open(shot).size))
        differing = pixels_differing(reference_path, shot)
        check("shot equals Pillow's frame", differing == "0", differing)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
