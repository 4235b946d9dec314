#!/usr/bin/env python3
"""A packed game on lavapipe (--headless --prefer-render-backend=vulkan) whose sprites reach the screen every
way a game draws them: a controller's draw event covers the room with draw_sprite_tiled and draws a part of a
sprite with draw_sprite_part; above it, placed instances are drawn by default: one sprite stretched and turned
a quarter, one turned a half, and a nine-slice sprite (from ztpack's `nineSlice` field) stretched to three
times its width and twice its height, its top edge repeated, the rest stretched. The back buffer captured
after frame 2 (ZT_CAPTURE_FRAMES=out:2) must equal the frame numpy builds from the same images.

ztpack's refusals of broken `nineSlice` fields are checked first (no lavapipe needed).

usage: sprite_picture_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, pack_project, run_ztpack, step_counter, step_counter_create  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

W, H = 96, 64
PALETTE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (255, 255, 0), (0, 255, 255),
           (255, 0, 255), (255, 128, 0), (128, 0, 255), (0, 128, 64), (128, 128, 128), (64, 32, 0),
           (255, 160, 160), (160, 255, 160), (160, 160, 255), (32, 32, 96)]


def tile_image():
    """8 x 8 in quadrants: red, green / blue, white."""
    t = np.zeros((8, 8, 3), np.uint8)
    t[:4, :4], t[:4, 4:], t[4:, :4], t[4:, 4:] = PALETTE[0], PALETTE[1], PALETTE[2], PALETTE[3]
    return t


def part_image():
    """16 x 16 of 4 x 4 blocks, each its own colour."""
    t = np.zeros((16, 16, 3), np.uint8)
    for by in range(4):
        for bx in range(4):
            t[by * 4:by * 4 + 4, bx * 4:bx * 4 + 4] = PALETTE[by * 4 + bx]
    return t


def arrow_image():
    """8 x 4, every column its own colour, the bottom row darker: no two texels of a turned copy agree."""
    t = np.zeros((4, 8, 3), np.uint8)
    for x in range(8):
        t[:, x] = PALETTE[4 + x]
    t[3] //= 2
    return t


SLICE = 4  # every inset


def nine_image():
    """12 x 12 cut by insets of 4: each cell of the grid its own colour, the top edge striped (2 px of each of
    two colours) so that a repeated edge and a stretched one differ."""
    t = np.zeros((12, 12, 3), np.uint8)
    for row in range(3):
        for column in range(3):
            t[row * 4:row * 4 + 4, column * 4:column * 4 + 4] = PALETTE[row * 3 + column]
    t[0:4, 4:6] = PALETTE[12]
    t[0:4, 6:8] = PALETTE[13]
    return t


# Placed instances: sprite, position, xscale, yscale, angle.
ARROW_TURNED = ("spr_arrow", 70, 30, 2, 1, 90)
ARROW_HALF = ("spr_arrow", 90, 60, 1, 1, 180)
NINE = ("spr_nine", 4, 22, 3, 2, 0)
TILED_AT = (3, 5)
# draw_sprite_part: left, top, width, height, x, y.
PART = (4, 8, 8, 6, 40, 6)


def expected_frame():
    frame = np.zeros((H, W, 3), np.uint8)
    tile = tile_image()
    ys, xs = np.mgrid[0:H, 0:W]
    frame[:, :] = tile[(ys - TILED_AT[1]) % 8, (xs - TILED_AT[0]) % 8]
    left, top, width, height, x, y = PART
    frame[y:y + height, x:x + width] = part_image()[top:top + height, left:left + width]
    arrow = arrow_image()
    for name, ax, ay, xscale, yscale, angle in (ARROW_TURNED, ARROW_HALF):
        # A screen pixel's centre taken back into the sprite: turned by -angle about (ax, ay), then unscaled.
        for py in range(H):
            for px in range(W):
                sx, sy = px + 0.5 - ax, py + 0.5 - ay
                if angle == 90:
                    dx, dy = -sy, sx
                else:
                    dx, dy = -sx, -sy
                u, v = dx / xscale, dy / yscale
                if 0 <= u < 8 and 0 <= v < 4:
                    frame[py, px] = arrow[int(v), int(u)]
    # The nine-slice grid: corners keep 4 px, the middle stretches; the top edge repeats its 4 columns.
    nine = nine_image()
    _, nx, ny, xscale, yscale, _ = NINE
    width, height = 12 * xscale, 12 * yscale

    def source(offset, size):
        if offset < SLICE:
            return offset
        if offset >= size - SLICE:
            return 12 - (size - offset)
        return SLICE + int((offset - SLICE + 0.5) * 4 / (size - 2 * SLICE))

    for oy in range(height):
        for ox in range(width):
            sy = source(oy, height)
            sx = source(ox, width)
            if oy < SLICE and SLICE <= ox < width - SLICE:
                sx = SLICE + (ox - SLICE) % 4
            frame[ny + oy, nx + ox] = nine[sy, sx]
    return frame


CONTROLLER = """
.function controller_draw ztl
.reg %self
.reg %other
.reg %global
.temp %r
.temp %a0
.temp %a1
.temp %a2
.temp %a3
.temp %a4
.temp %a5
.temp %a6
.temp %a7
.const #tiled link "draw_sprite_tiled"
.const #part link "draw_sprite_part"
.const #spr_tile real 0.0
.const #spr_part real 1.0
.const #zero real 0.0
.const #tx real {tx}
.const #ty real {ty}
.const #left real {left}
.const #top real {top}
.const #width real {width}
.const #height real {height}
.const #px real {px}
.const #py real {py}
.block
  ldc %a0, #spr_tile
  ldc %a1, #zero
  ldc %a2, #tx
  ldc %a3, #ty
  static_call %r, #tiled, %self, %a0, %a1, %a2, %a3
  ldc %a0, #spr_part
  ldc %a2, #left
  ldc %a3, #top
  ldc %a4, #width
  ldc %a5, #height
  ldc %a6, #px
  ldc %a7, #py
  static_call %r, #part, %self, %a0, %a1, %a2, %a3, %a4, %a5, %a6, %a7
  retv

""" + step_counter("controller_step", 5, 0) + step_counter_create("controller_create")


def write_png(path, pixels):
    Image.fromarray(pixels, "RGB").convert("RGBA").save(path)


def project(nine_slice):
    placed = []
    for name, x, y, xscale, yscale, angle in (ARROW_TURNED, ARROW_HALF, NINE):
        placed.append({"object": "obj_" + name[4:], "x": x, "y": y,
                       "xscale": xscale, "yscale": yscale, "angle": angle})
    return {
        "name": "Sprite Picture",
        "width": W,
        "height": H,
        "scripts": [{"source": "controller.zasm"}],
        "sprites": [
            {"name": "spr_tile", "frames": ["tile.png"]},
            {"name": "spr_part", "frames": ["part.png"]},
            {"name": "spr_arrow", "frames": ["arrow.png"]},
            {"name": "spr_nine", "frames": ["nine.png"], "nineSlice": nine_slice},
        ],
        "objects": [
            {"name": "obj_controller", "events": [{"event": "ev_create", "function": "controller_create"},
                                                  {"event": "ev_step", "function": "controller_step"},
                                                  {"event": "ev_draw", "function": "controller_draw"}]},
            {"name": "obj_arrow", "sprite": "spr_arrow"},
            {"name": "obj_nine", "sprite": "spr_nine"},
        ],
        "rooms": [{
            "name": "rm_sprites", "width": W, "height": H,
            "layers": [
                {"name": "Above", "type": "instances", "depth": 0, "instances": placed},
                {"name": "Below", "type": "instances", "depth": 100,
                 "instances": [{"object": "obj_controller", "x": 0, "y": 0}]},
            ],
        }],
    }


GOOD_NINE = {"left": SLICE, "top": SLICE, "right": SLICE, "bottom": SLICE, "enabled": True,
             "tileMode": [0, 1, 0, 0, 0]}


with tempfile.TemporaryDirectory() as work:
    for name, pixels in (("tile", tile_image()), ("part", part_image()), ("arrow", arrow_image()),
                         ("nine", nine_image())):
        write_png(os.path.join(work, name + ".png"), pixels)
    left_, top_, width_, height_, px_, py_ = PART
    with open(os.path.join(work, "controller.zasm"), "w") as f:
        f.write(CONTROLLER.format(tx=float(TILED_AT[0]), ty=float(TILED_AT[1]), left=float(left_), top=float(top_),
                                  width=float(width_), height=float(height_), px=float(px_), py=float(py_)))

    # ztpack refuses broken settings with one line naming the field.
    refusals = [
        ("four tile modes", dict(GOOD_NINE, tileMode=[0, 0, 0, 0]), "nineSlice.tileMode"),
        ("tile mode 5", dict(GOOD_NINE, tileMode=[0, 0, 5, 0, 0]), "nineSlice.tileMode[2]"),
        ("a negative inset", dict(GOOD_NINE, left=-1), "nineSlice.left"),
        ("an unknown field", dict(GOOD_NINE, centre=1), "centre"),
    ]
    for name, nine_slice, field in refusals:
        packed, wad = run_ztpack(ztpack, work, project(nine_slice), "refused.wad")
        check("ztpack refuses " + name, packed.returncode == 1 and field in packed.stderr and
              not os.path.exists(wad), "exit %d: %s" % (packed.returncode, packed.stderr))

    wad = pack_project(ztpack, work, project(GOOD_NINE), "spr.wad", name="the game packs")

    require_lavapipe()
    if wad:
        run, output, captured = capture_frame(tessalune, wad, work, 2)
        check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
        check("no device errors", not device_errors(output), output[-3000:])
        check("frame 2 is captured", os.path.exists(captured), output[-3000:])
        if os.path.exists(captured):
            expected = os.path.join(work, "expected.png")
            write_png(expected, expected_frame())
            differing = pixels_differing(captured, expected)
            check("frame 2 is numpy's frame", differing == "0", differing)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
