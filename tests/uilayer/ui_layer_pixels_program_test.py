#!/usr/bin/env python3
"""The program draws a packed 160 x 120 game on lavapipe: a black room and a screen-space UI layer "HUD" whose
200-point row panel (padding 8 left and 6 top, a column gap of 4) holds a red 16 x 16 sprite, a blue 24 x 8
sprite (each in a panel measured by its sprite, anchored top left, the blue one moved by (2, 3)), an instance
without a sprite that grows into the rest of the row, and a 40 x 12 panel with a blank text. A persistent
controller goes to a second room, grey and of the same size, at its fifth step and ends the game at its
twelfth.

The back buffers captured after frames 3 (first room) and 9 (second room) must each equal (ImageMagick compare
-metric AE -fuzz 1%: 0 pixels) a picture Pillow draws: the room's colour, with the two sprites as solid
rectangles at the boxes yoga-layout@3.2.1 gives the same tree under node (hud_oracle.mjs). Without lavapipe the
test is skipped (it fails under CI=true).

usage: ui_layer_pixels_program_test.py TESSALUNE ZTPACK YOGA_LAYOUT_DIR"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from program_checks import check, failures, pack_project, step_counter_create  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

sys.path.insert(0, here)
import ui_layer_program_test as hud  # noqa: E402  (its tree builders; run as a module it plays nothing)

tessalune, ztpack, yoga_layout = sys.argv[1], sys.argv[2], sys.argv[3]
W, H = 160, 120
RED, BLUE = (255, 0, 0), (0, 0, 255)
# The frame captured in each room and that room's colour.
FRAMES = ((3, (0, 0, 0)), (9, (0x40, 0x40, 0x40)))

CONTROLLER = step_counter_create("controller_create") + """
.function controller_step ztl
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %n
.const #steps name "steps"
.const #one int32 1
.const #room_step int32 5
.const #last_step int32 12
.const #exit_code int32 0
.const #game_end link "game_end"
.const #room_goto link "room_goto"
.const #second_room name "rm_two"
.block @count
  pget %steps, %self, #steps
  ldc %n, #one
  add %steps, %steps, %n
  pset %steps, %self, #steps
  ldc %n, #room_step
  eq %steps, %n
  bf @last
.block @move
  pget %n, %global, #second_room
  static_call %n, #room_goto, %self, %n
.block @last
  ldc %n, #last_step
  eq %steps, %n
  bf @done
.block @finish
  ldc %n, #exit_code
  static_call %n, #game_end, %self, %n
.block @done
  retv
"""

ROW = hud.panel("row", [
    hud.panel("pa", [hud.sprite("el_a", 0, 0, 0, 0)]),
    hud.panel("pb", [hud.sprite("el_b", 1, 2, 3, 0)]),
    hud.panel("pi", [hud.INSTANCE], grow=1.0),
    hud.panel("pt", [hud.text("el_t", 0, 0, 1, " ")], width=40, height=12),
], width=200, style=hud.container(direction=2, gap_column=4.0, padding_left=8.0, padding_top=6.0))
HUD = {"class": "ZTUILayer", "name": "HUD", "draw_space": 0, "visible": True, "children": [ROW],
       "flexProperties": hud.container()}

with tempfile.TemporaryDirectory() as work:
    tree_file = os.path.join(work, "tree.json")
    tree = dict(hud.ORACLE_TREE, width=W, height=H)
    with open(tree_file, "w") as f:
        json.dump(tree, f)
    oracle = subprocess.run(["node", os.path.join(here, "hud_oracle.mjs"), yoga_layout, tree_file],
                            capture_output=True, text=True)
    check("oracle ran", oracle.returncode == 0, oracle.stderr)
    boxes = json.loads(oracle.stdout) if oracle.returncode == 0 else {}

    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(CONTROLLER)
    for name, size, colour in (("a.png", "16x16", "#FF0000"), ("b.png", "24x8", "#0000FF")):
        subprocess.run(["convert", "-size", size, "xc:" + colour, "PNG32:" + os.path.join(work, name)], check=True)
    project = {
        "name": "UI Layer Picture", "width": W, "height": H,
        "scripts": [{"source": "game.zasm"}],
        "sprites": [{"name": "spr_a", "frames": ["a.png"]}, {"name": "spr_b", "frames": ["b.png"]}],
        "objects": [{"name": "obj_ui"},
                    {"name": "obj_game", "visible": False, "persistent": True,
                     "events": [{"event": "ev_create", "function": "controller_create"},
                                {"event": "ev_step", "function": "controller_step"}]}],
        "rooms": [{"name": "rm_main", "width": W, "height": H,
                   "layers": [{"name": "Game", "type": "instances", "depth": 0,
                               "instances": [{"object": "obj_game", "x": 0, "y": 0}]},
                              {"name": "Back", "type": "background", "depth": 1000, "colour": "0xFF000000"}]},
                  {"name": "rm_two", "width": W, "height": H,
                   "layers": [{"name": "Back", "type": "background", "depth": 1000, "colour": "0xFF404040"}]}],
        "ui_layers": [{"name": "ui_hud", "data": HUD}],
    }
    wad = pack_project(ztpack, work, project, "picture.wad")
    if wad and boxes:
        require_lavapipe()
        frames = ",".join(str(frame) for frame, _ in FRAMES)
        run, output, _ = capture_frame(tessalune, wad, work, FRAMES[0][0],
                                       env_extra={"ZT_CAPTURE_FRAMES": "out:" + frames})
        check("picture game exits with 0", run.returncode == 0, output[-3000:])
        check("no device errors", not device_errors(output), output[-3000:])
        for frame, background in FRAMES:
            captured = os.path.join(work, "out", "43982_%d.png" % frame)
            if not os.path.isfile(captured):
                check("frame %d captured" % frame, False, output[-3000:])
                continue
            picture = Image.new("RGB", (W, H), background)
            draw = ImageDraw.Draw(picture)
            for panel_name, (w, h), (dx, dy), colour in (("pa", (16, 16), (0, 0), RED),
                                                         ("pb", (24, 8), (2, 3), BLUE)):
                left, top = boxes[panel_name][0] + dx, boxes[panel_name][1] + dy
                draw.rectangle([left, top, left + w - 1, top + h - 1], fill=colour)
            expected = os.path.join(work, "expected_%d.png" % frame)
            picture.save(expected)
            differing = pixels_differing(captured, expected, "-alpha", "off")
            check("frame %d equals Pillow's" % frame, differing == "0", differing + " pixels differ")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
