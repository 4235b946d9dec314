#!/usr/bin/env python3
"""The program draws a packed 64 x 64 room with views on (one view over the whole room, following the player):
from the bottom up a background layer whose sprite is missing (a grey fill), a tilemap of 16 x 16 cells
holding tile 1 of a known tileset with the five tile words 1, 0x10000001, 0x20000001, 0x40000001 and
0x50000001, an assets layer with a 4 x 4 yellow sprite at (40, 40) and an instances layer whose player shows
the same sprite at (8, 40). A second game shows the room's left half
through two views side by side. The controller's draw-begin event marks that drawing ran; at its fortieth step
it ends the game with exit code 7 plus that mark.

- With --norendering the game reaches exit code 7: no draw event ran.
- On lavapipe (--headless --prefer-render-backend=vulkan) the exit code is 8, and the back buffer captured
  after frame 30 equals the frame numpy builds from the same images: tile 1 as is, mirrored (left-right),
  flipped (top-bottom), turned a quarter clockwise, and mirrored then turned; with two views the right
  half of that frame repeats its left half.

usage: room_drawing_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, lavapipe_missing  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, step_counter, run_ztpack  # noqa: E402
from tile_pictures import tile_one, tile_sheet, transformed  # noqa: E402

import numpy as np  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

GREY = (0x40, 0x40, 0x40)
YELLOW = (255, 255, 0)
WORDS = [1, 0x10000001, 0x20000001, 0x40000001, 0x50000001]

CONTROLLER = """
.function controller_create ztl
.reg %self
.reg %other
.reg %global
.temp %zero
.const #zero int32 0
.const #steps name "steps"
.const #drew name "drew"
.block
  ldc %zero, #zero
  pset %zero, %self, #steps
  pset %zero, %self, #drew
  retv

.function controller_draw_begin ztl
.reg %self
.reg %other
.reg %global
.temp %one
.const #one int32 1
.const #drew name "drew"
.block
  ldc %one, #one
  pset %one, %self, #drew
  retv
""" + step_counter("controller_step", 40, 7, plus="drew")


def expected_frame():
    frame = np.zeros((64, 64, 3), np.uint8)
    frame[:, :] = GREY
    for cell, word in enumerate(WORDS):
        row, column = divmod(cell, 4)
        frame[row * 16:row * 16 + 16, column * 16:column * 16 + 16] = transformed(tile_one(), word)
    for x, y in ((40, 40), (8, 40)):
        frame[y:y + 4, x:x + 4] = YELLOW
    return frame


def write_ppm(path, pixels):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (pixels.shape[1], pixels.shape[0]))
        f.write(pixels.tobytes())


def write_images(work):
    with open(os.path.join(work, "sheet.rgba"), "wb") as f:
        f.write(tile_sheet().tobytes())
    subprocess.run(["convert", "-size", "32x16", "-depth", "8", "rgba:" + os.path.join(work, "sheet.rgba"),
                    os.path.join(work, "sheet.png")], check=True)
    subprocess.run(["convert", "-size", "4x4", "xc:#FFFF00", "PNG32:" + os.path.join(work, "dot.png")], check=True)


FOLLOWING_VIEW = {"visible": True, "xview": 0, "yview": 0, "wview": 64, "hview": 64, "xport": 0, "yport": 0,
                  "wport": 64, "hport": 64, "hborder": 16, "vborder": 16, "hspeed": -1, "vspeed": -1,
                  "object": "obj_player"}
# Two views of the room's left half, side by side: the right half of the window repeats the left.
TWO_VIEWS = [dict(FOLLOWING_VIEW, wview=32, wport=32), dict(FOLLOWING_VIEW, wview=32, xport=32, wport=32, object=None)]


def project(views):
    return {
        "name": "Room Drawing",
        "width": 64,
        "height": 64,
        "scripts": [{"source": "controller.zasm"}],
        "sprites": [{"name": "spr_dot", "frames": ["dot.png"]}],
        "tilesets": [{"name": "ts_quads", "image": "sheet.png", "tileWidth": 16, "tileHeight": 16}],
        "objects": [
            {"name": "obj_controller", "visible": True, "events": [
                {"event": "ev_create", "function": "controller_create"},
                {"event": "ev_step", "function": "controller_step"},
                {"event": "ev_draw_begin", "function": "controller_draw_begin"}]},
            {"name": "obj_player", "visible": True, "sprite": "spr_dot"},
        ],
        "rooms": [{
            "name": "rm_draw", "width": 64, "height": 64, "enableViews": True,
            "views": [{k: v for k, v in view.items() if v is not None} for view in views],
            "layers": [
                {"name": "Instances", "type": "instances", "depth": 0, "instances": [
                    {"object": "obj_controller", "x": 0, "y": 0},
                    {"object": "obj_player", "x": 8, "y": 40}]},
                {"name": "Assets", "type": "assets", "depth": 50,
                 "sprites": [{"sprite": "spr_dot", "x": 40, "y": 40}]},
                {"name": "Tiles", "type": "tilemap", "depth": 100, "tileset": "ts_quads", "width": 4, "height": 4,
                 "tiles": ["0x%08X" % w for w in WORDS]},
                {"name": "Fill", "type": "background", "depth": 200, "sprite": -1, "colour": "0xFF404040"},
            ],
        }],
    }


def run(args, cwd, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=600)


with tempfile.TemporaryDirectory() as work:
    write_images(work)
    with open(os.path.join(work, "controller.zasm"), "w") as f:
        f.write(CONTROLLER)
    wads = {}
    for name, views in (("one view", [FOLLOWING_VIEW]), ("two views", TWO_VIEWS)):
        packed, wads[name] = run_ztpack(ztpack, work, project(views), name.replace(" ", "_") + ".wad")
        check(name + ": the game packs", packed.returncode == 0, packed.stderr)
    wad = wads["one view"]

    norender = run([tessalune, "--norendering", "--wad=" + wad], work)
    check("--norendering: exit code 7, no draw event ran", norender.returncode == 7, norender.stderr[-2000:])

    reason = lavapipe_missing(os.environ)
    if reason is None:
        one = expected_frame()
        two = one.copy()
        two[:, 32:] = one[:, :32]
        for name, frame in (("one view", one), ("two views", two)):
            out = name.replace(" ", "_")
            vulkan, output, captured = capture_frame(tessalune, wads[name], work, 30, out, timeout=600)
            check(name + ": lavapipe: exit code 8, the draw events ran", vulkan.returncode == 8, output[-2000:])
            check(name + ": lavapipe: no device errors", not device_errors(output), output[-2000:])
            expected = os.path.join(work, out + "_expected.ppm")
            write_ppm(expected, frame)
            differing = pixels_differing(captured, expected)
            check("lavapipe, " + name + ": frame 30 is the numpy frame", differing == "0", differing)
    elif os.environ.get("CI") == "true":
        check("lavapipe is present under CI", False, reason)
    else:
        print("SKIP: no lavapipe:", reason)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
