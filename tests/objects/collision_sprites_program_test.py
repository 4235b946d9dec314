#!/usr/bin/env python3
"""The program plays a packed game with sprites, a per-pixel sprite and a tilemap whose tileset's collision
sprite has per-pixel masks. Tile 1 of the 32 x 16 tile sheet is solid only in its left half; the tilemap row at
y 100 holds tile 0 (empty), tile 1 twice and tile 1 mirrored (solid in its right half). The probe (a 16 x 16 box
at 0, 0) asks in its create event:
- place_meeting, position_meeting, instance_place and instance_position (and their list and array forms)
  against the tilemap, where the masks decide (worked out below from the sheet), collision_point over [tilemap, wall] finding the tilemap first, and a list collecting it once;
- position_meeting and collision_point against a 16 x 16 sprite whose mask is its top-left 4 x 4 pixels;
- move_contact_solid to the right, which stops with the probe's box touching the solid wall at x 100.
Then a runner (hspeed 4) walks into a second solid wall: each collision event prints the runner's x, which
the solid pair's put-back has restored to its previous position, and the third one ends the game.

usage: collision_sprites_program_test.py TESSALUNE ZTPACK"""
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

# The tile sheet's solid pixels, as the mask sprite keeps them: tile 0 whole, tile 1's left half.
SHEET_W, TILE = 32, 16
solid = [[x < 16 or 16 <= x < 24 for x in range(SHEET_W)] for _ in range(TILE)]
MAP_Y = 100
CELLS = [0, 1, 1, 0x10000001]  # cell 3 mirrored


def tile_pixel(px, py):
    """Whether a room point lies on a solid pixel of the tilemap (mirror exchanges left and right)."""
    col, row = px // TILE, (py - MAP_Y) // TILE
    if row != 0 or not 0 <= col < len(CELLS) or CELLS[col] & 0x7FFFF == 0:
        return False
    u = px - col * TILE
    if CELLS[col] & 0x10000000:
        u = TILE - 1 - u
    return solid[py - MAP_Y][(CELLS[col] & 0x7FFFF) * TILE + u]


def box_meets_tiles(left, top):
    """Whether a 16 x 16 box at (left, top) covers a solid tile pixel."""
    return any(tile_pixel(x, y) for x in range(left, left + 16) for y in range(top, top + 16))


p = create_event()
p.load("%a0", "Ground")
p.call("layer_tilemap_get_id", "%a0", into="%b")
for x, y in ((16, 100), (8, 100), (26, 84), (24, 92), (40, 100), (33, 100)):
    p.call("place_meeting", x, y, "%b")
    p.print_value("place_meeting %d,%d tiles" % (x, y), expected=box_meets_tiles(x, y))
for x, y in ((20, 108), (28, 108), (60, 108), (50, 108), (64, 108), (20, 116)):
    p.call("position_meeting", x, y, "%b")
    p.print_value("position_meeting %d,%d tiles" % (x, y), expected=tile_pixel(x, y))
# instance_position and instance_place take the tilemap as a target too: its solid cells answer.
for x, y in ((20, 108), (28, 108)):
    p.call("instance_position", x, y, "%b", into="%c")
    p.call("layer_tilemap_exists", "Ground", "%c")
    p.print_value("instance_position %d,%d is the tilemap" % (x, y), expected=tile_pixel(x, y))
for x, y in ((16, 100), (40, 100)):
    p.call("instance_place", x, y, "%b", into="%c")
    p.call("layer_tilemap_exists", "Ground", "%c")
    p.print_value("instance_place %d,%d is the tilemap" % (x, y), expected=box_meets_tiles(x, y))
p.call("ds_list_create", into="%c")
p.call("instance_position_list", 20, 108, "%b", "%c", False)
p.print_value("instance_position_list count", expected=1)
p.call("ds_list_find_value", "%c", 0, into="%c")
p.call("layer_tilemap_exists", "Ground", "%c")
p.print_value("instance_position_list holds the tilemap", expected=True)
p.call("@@ZTL_NewArray@@", into="%c")
p.call("instance_place_array", 16, 100, "%b", "%c", True)
p.print_value("instance_place_array count", expected=1)
p.load("%c", "&obj_wall")
p.array("%b", "%c", into="%s")
p.call("collision_point", 20, 108, "%s", True, False, into="%r")
p.call("layer_tilemap_exists", "Ground", "%r")
p.print_value("collision_point over [tilemap, wall] is the tilemap", expected=True)
p.call("ds_list_create", into="%c")
p.call("collision_rectangle_list", 0, 100, 200, 116, "%s", True, False, "%c", False)
p.print_value("collision_rectangle_list count", expected=1)
# The per-pixel sprite at (200, 0): solid only in its top-left 4 x 4 pixels, its box the whole frame.
p.load("%c", "&obj_dot")
for x, y, want in ((201, 1, True), (203, 3, True), (204, 1, False), (210, 10, False)):
    p.call("position_meeting", x, y, "%c")
    p.print_value("position_meeting %d,%d dot" % (x, y), expected=want)
p.call("collision_point", 210, 10, "%c", False, False, into="%r")
p.call("instance_exists", "%r")
p.print_value("collision_point without prec takes the box", expected=True)
p.call("move_contact_solid", 0, 200)
p.body.append("  pget %%r, %%self, %s" % p.const("name", '"x"'))
p.print_value("move_contact_solid stops touching the wall at x", expected=84)

RUNNER = """
.function runner_create ztl
.reg %self
.reg %other
.reg %global
.temp %v
.const #hspeed name "hspeed"
.const #hits name "hits"
.const #speed real 4
.const #zero int32 0
.block
  ldc %v, #speed
  pset %v, %self, #hspeed
  ldc %v, #zero
  pset %v, %self, #hits
  retv

.function runner_hits_wall ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.temp %x
.temp %t
.temp %text
.const #hits name "hits"
.const #x name "x"
.const #one int32 1
.const #three int32 3
.const #zero int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #text string "hit: {0}"
.block
  pget %x, %self, #x
  ldc %text, #text
  static_call %t, #log, %self, %text, %x
  pget %n, %self, #hits
  ldc %k, #one
  add %n, %n, %k
  pset %n, %self, #hits
  ldc %k, #three
  eq %n, %k
  bf @done
.block
  ldc %k, #zero
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""

# The runner starts at 150 beside the wall at 180: after three steps its box reaches 178; the fourth move
# (to 166, box to 182) overlaps, is put back to 162, and so on in every later step.
x, hits = 150, []
while len(hits) < 3:
    x += 4
    if x + 16 > 180:
        x -= 4
        hits.append("hit: %d" % x)
expected = p.expected + hits

with tempfile.TemporaryDirectory() as folder:
    def convert(name, size, *draw):
        args = ["convert", "-size", size, "xc:none", "-fill", "#ff0000"]
        for rect in draw:
            args += ["-draw", "rectangle " + rect]
        subprocess.run(args + ["PNG32:" + os.path.join(folder, name)], check=True)

    convert("block.png", "16x16", "0,0 15,15")
    convert("dot.png", "16x16", "0,0 3,3")
    convert("sheet.png", "32x16", "0,0 15,15", "16,0 23,15")
    text = p.text()
    end_link = "#k%d" % (len(p.consts) - 2)  # the create event's own game_end: the runner ends the game
    text = text.replace("  static_call %%u, %s, %%self, %%s\n" % end_link, "")
    project = {
        "name": "Collision Sprites",
        "scripts": [{"source": "probe.zasm"}, {"source": "runner.zasm"}],
        "sprites": [{"name": "spr_block", "frames": ["block.png"], "bBoxMode": 1},
                    {"name": "spr_dot", "frames": ["dot.png"], "bBoxMode": 1, "colCheck": 1, "colKind": 0},
                    {"name": "spr_sheet_mask", "frames": ["sheet.png"], "bBoxMode": 1, "colCheck": 1, "colKind": 0}],
        "tilesets": [{"name": "ts_sheet", "image": "sheet.png", "tileWidth": TILE, "tileHeight": TILE,
                      "spriteIndex": 2}],
        "objects": [{"name": "obj_wall", "sprite": "spr_block", "solid": True},
                    {"name": "obj_dot", "sprite": "spr_dot"},
                    {"name": "obj_probe", "sprite": "spr_block",
                     "events": [{"event": "ev_create", "function": "on_create"}]},
                    {"name": "obj_runner", "sprite": "spr_block",
                     "events": [{"event": "ev_create", "function": "runner_create"},
                                {"event": "ev_collision", "other": "obj_wall", "function": "runner_hits_wall"}]}],
        "rooms": [{"name": "rm_main", "width": 320, "height": 240,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_wall", "x": 100, "y": 0},
                                             {"object": "obj_dot", "x": 200, "y": 0},
                                             {"object": "obj_wall", "x": 180, "y": 150},
                                             {"object": "obj_runner", "x": 150, "y": 150},
                                             {"object": "obj_probe", "x": 0, "y": 0}]},
                              {"name": "Ground", "type": "tilemap", "y": MAP_Y, "tileset": "ts_sheet",
                               "width": len(CELLS), "height": 1, "cells": [CELLS]}]}],
    }
    with open(os.path.join(folder, "probe.zasm"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, "runner.zasm"), "w") as f:
        f.write(RUNNER)
    wad = pack_project(ztpack, folder, project, "collision.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith(("m: ", "hit: "))]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        for want, line in zip(expected, got):
            check(want, want == line, "got " + line)
        check("line count", len(got) == len(expected), "%d lines of %d\n%s" % (len(got), len(expected), output))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
