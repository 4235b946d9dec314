#!/usr/bin/env python3
"""The program starts in an empty room whose controller goes to a second room with room_goto. That room's
assets layer holds three overlapping 16 x 16 sprites, red at (8, 8), green at (16, 16) and blue at (24, 24),
stored in the archive in that order. Loading links each element in front of the ones before it and entering
the room copies them the same way, which turns them back: the entered room draws them in the archive's order,
so blue ends on top, then green, then red. The frame captured on lavapipe after the room was entered must
equal that picture, built with numpy; drawing the elements in any other order shows the wrong colour where
they overlap.

usage: element_order_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, step_counter, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
require_lavapipe()

GREY = (0x40, 0x40, 0x40)
SPRITES = [("spr_red", (255, 0, 0), 8), ("spr_green", (0, 255, 0), 16), ("spr_blue", (0, 0, 255), 24)]

SCRIPT = """
.function go_create ztl
.reg %self
.reg %other
.reg %global
.temp %room
.temp %t
.const #goto link "room_goto"
.const #room link "rm_sprites"
.block
  ldc %room, #room
  static_call %t, #goto, %self, %room
  retv
""" + step_counter("ender_step", 40, 0)

ender = ZtirFunction("ender_create")
ender.set("%self", "steps", 0)
ENDER_CREATE = ender.text()


def expected_frame():
    frame = np.zeros((64, 64, 3), np.uint8)
    frame[:, :] = GREY
    # Drawn in the archive's order: the last one stored ends on top.
    for _, colour, at in SPRITES:
        frame[at:at + 16, at:at + 16] = colour
    return frame


with tempfile.TemporaryDirectory() as work:
    for name, colour, _ in SPRITES:
        subprocess.run(["convert", "-size", "16x16", "xc:#%02X%02X%02X" % colour, "PNG32:" + os.path.join(work, name + ".png")],
                       check=True)
    with open(os.path.join(work, "order.zasm"), "w") as f:
        f.write(SCRIPT + ENDER_CREATE)
    fill = {"name": "Fill", "type": "background", "depth": 200, "sprite": -1, "colour": "0xFF404040"}
    project = {
        "name": "Element Order", "width": 64, "height": 64,
        "scripts": [{"source": "order.zasm"}],
        "sprites": [{"name": name, "frames": [name + ".png"]} for name, _, _ in SPRITES],
        "objects": [{"name": "obj_go", "visible": False, "events": [{"event": "ev_create", "function": "go_create"}]},
                    {"name": "obj_ender", "visible": False,
                     "events": [{"event": "ev_create", "function": "ender_create"},
                                {"event": "ev_step", "function": "ender_step"}]}],
        "rooms": [
            {"name": "rm_start", "width": 64, "height": 64,
             "layers": [{"name": "Instances", "type": "instances", "instances": [{"object": "obj_go", "x": 0, "y": 0}]},
                        fill]},
            {"name": "rm_sprites", "width": 64, "height": 64,
             "layers": [{"name": "Instances", "type": "instances", "depth": 0,
                         "instances": [{"object": "obj_ender", "x": 0, "y": 0}]},
                        {"name": "Assets", "type": "assets", "depth": 50,
                         "sprites": [{"sprite": name, "x": at, "y": at} for name, _, at in SPRITES]},
                        fill]},
        ],
    }
    packed, wad = run_ztpack(ztpack, work, project, "order.wad")
    check("the game packs", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        run, output, captured = capture_frame(tessalune, wad, work, 20, "out", timeout=600)
        check("exit code 0", run.returncode == 0, output[-2000:])
        check("no device errors", not device_errors(output), output[-2000:])
        expected = os.path.join(work, "expected.ppm")
        with open(expected, "wb") as f:
            f.write(b"P6\n64 64\n255\n" + expected_frame().tobytes())
        differing = pixels_differing(captured, expected)
        check("frame 20 draws the elements in the archive's order", differing == "0", differing)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
