#!/usr/bin/env python3
"""A packed 128 x 64 room seen through one 64 x 64 view that follows the player at (100, 40) with borders of
16 (so the view stands at x = 100 + 16 - 64 = 52), drawn on lavapipe (--headless
--prefer-render-backend=vulkan). From the bottom up: a background layer tiling an 8 x 8 sprite of four
quadrants that scrolls one pixel to the right per frame, a tilemap of 16 x 16 cells holding tile 1 of a known
tileset in four cells, as is, mirrored, flipped and turned, an assets layer with a 4 x 4 yellow sprite at
(80, 20), and the player showing the same sprite. The back buffer captured after frame 30 (the room has then
been drawn 30 times, so the background has moved 30 pixels) must equal the frame numpy builds from the same
images; with --norendering the game reaches its game_end code.

usage: room_scrolling_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, step_counter, step_counter_create, run_ztpack  # noqa: E402
from tile_pictures import tile_one, tile_sheet, transformed  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

ROOM_W, ROOM_H, VIEW = 128, 64, 64
PLAYER, DOT = (100, 40), (80, 20)
VIEW_X = PLAYER[0] + 16 - VIEW
FRAME = 30
YELLOW = (255, 255, 0)
QUADS = [(200, 40, 40), (40, 200, 40), (40, 40, 200), (200, 200, 40)]
# (column, row, word)
CELLS = [(3, 2, 0x10000001), (4, 1, 1), (5, 1, 0x40000001), (6, 2, 0x20000001), (7, 0, 0x50000001)]

CONTROLLER = step_counter_create("controller_create") + step_counter("controller_step", 40, 5)


def quads_tile():
    t = np.zeros((8, 8, 3), np.uint8)
    t[:4, :4], t[:4, 4:], t[4:, :4], t[4:, 4:] = QUADS
    return t


def expected_frame():
    """The room as numpy draws it, then the view's part of it."""
    room = np.zeros((ROOM_H, ROOM_W, 3), np.uint8)
    ys, xs = np.mgrid[0:ROOM_H, 0:ROOM_W]
    room[:, :] = quads_tile()[ys % 8, (xs - FRAME) % 8]
    for column, row, word in CELLS:
        room[row * 16:row * 16 + 16, column * 16:column * 16 + 16] = transformed(tile_one(), word)
    for x, y in (DOT, PLAYER):
        room[y:y + 4, x:x + 4] = YELLOW
    return room[:, VIEW_X:VIEW_X + VIEW]


def project():
    tiles = [[0] * 8 for _ in range(4)]
    for column, row, word in CELLS:
        tiles[row][column] = "0x%08X" % word
    return {
        "name": "Room Scrolling",
        "width": VIEW,
        "height": VIEW,
        "scripts": [{"source": "controller.zasm"}],
        "sprites": [{"name": "spr_dot", "frames": ["dot.png"]}, {"name": "spr_quads", "frames": ["quads.png"]}],
        "tilesets": [{"name": "ts_quads", "image": "sheet.png", "tileWidth": 16, "tileHeight": 16}],
        "objects": [
            {"name": "obj_controller", "events": [{"event": "ev_create", "function": "controller_create"},
                                                  {"event": "ev_step", "function": "controller_step"}]},
            {"name": "obj_player", "sprite": "spr_dot"},
        ],
        "rooms": [{
            "name": "rm_scroll", "width": ROOM_W, "height": ROOM_H, "enableViews": True,
            "views": [{"visible": True, "xview": 0, "yview": 0, "wview": VIEW, "hview": VIEW, "xport": 0, "yport": 0,
                       "wport": VIEW, "hport": VIEW, "hborder": 16, "vborder": 16, "hspeed": -1, "vspeed": -1,
                       "object": "obj_player"}],
            "layers": [
                {"name": "Instances", "type": "instances", "depth": 0, "instances": [
                    {"object": "obj_controller", "x": 0, "y": 0},
                    {"object": "obj_player", "x": PLAYER[0], "y": PLAYER[1]}]},
                {"name": "Assets", "type": "assets", "depth": 50,
                 "sprites": [{"sprite": "spr_dot", "x": DOT[0], "y": DOT[1]}]},
                {"name": "Tiles", "type": "tilemap", "depth": 100, "tileset": "ts_quads", "width": 8, "height": 4,
                 "cells": tiles},
                {"name": "Back", "type": "background", "depth": 200, "sprite": "spr_quads", "htiled": True,
                 "vtiled": True, "hspeed": 1},
            ],
        }],
    }


with tempfile.TemporaryDirectory() as work:
    Image.fromarray(tile_sheet(), "RGBA").save(os.path.join(work, "sheet.png"))
    Image.new("RGBA", (4, 4), YELLOW + (255,)).save(os.path.join(work, "dot.png"))
    Image.fromarray(quads_tile(), "RGB").convert("RGBA").save(os.path.join(work, "quads.png"))
    with open(os.path.join(work, "controller.zasm"), "w") as f:
        f.write(CONTROLLER)
    packed, wad = run_ztpack(ztpack, work, project(), "scroll.wad")
    check("the game packs", packed.returncode == 0, packed.stderr)

    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=work)
    norender = subprocess.run([tessalune, "--norendering", "--wad=" + wad], cwd=work, env=env, capture_output=True,
                              text=True, timeout=300)
    check("--norendering: exit code 5", norender.returncode == 5, norender.stderr[-2000:])

    require_lavapipe()
    run, output, captured = capture_frame(tessalune, wad, work, FRAME)
    check("lavapipe: exit code 5", run.returncode == 5, output[-2000:])
    check("lavapipe: no device errors", not device_errors(output), output[-2000:])
    check("frame %d is captured" % FRAME, os.path.exists(captured), output[-2000:])
    if os.path.exists(captured):
        expected = os.path.join(work, "expected.png")
        Image.fromarray(expected_frame(), "RGB").save(expected)
        differing = pixels_differing(captured, expected)
        check("frame %d is numpy's frame" % FRAME, differing == "0", differing)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
