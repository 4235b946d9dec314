#!/usr/bin/env python3
"""The program plays a packed game whose room holds a tilemap layer (cells given as rows of words) over a
tileset of 16 x 16 tiles. The create event of its one instance prints chosen cells, cells under room
positions, tile word fields, tileset fields, and the cells after writes and size changes. Every "m: " line
must equal the committed text tilemap_program.expected, worked out by hand from the project below.

usage: tilemap_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def field(f, source, key, into="%r"):
    f.body.append("  pget %s, %s, %s" % (into, source, f.const("name", '"%s"' % key)))


def print_call(f, label, builtin, args):
    f.call(builtin, *args)
    f.print_value(label, expected=None)


p = create_event()
p.call("layer_tilemap_get_id", "Ground", into="%b")
print_call(p, "width", "tilemap_get_width", ["%b"])
print_call(p, "height", "tilemap_get_height", ["%b"])


def cells(stage, places):
    for x, y in places:
        print_call(p, "%s cell %d,%d" % (stage, x, y), "tilemap_get", ["%b", x, y])


cells("packed", [(0, 0), (1, 0), (2, 0), (3, 0), (1, 1), (2, 1), (3, 1), (0, 2), (4, 2), (5, 0), (0, 3)])

# The layer sits at (10, 20); the map's own offset is 0.
print_call(p, "x", "tilemap_get_x", ["%b"])
for x, y in [(10, 20), (47, 36), (9.5, 20), (90, 20), (25.99, 52), (25.99, 68)]:
    print_call(p, "at %g,%g" % (x, y), "tilemap_get_at_pixel", ["%b", x, y])
print_call(p, "column at 57,30", "tilemap_get_cell_x_at_pixel", ["%b", 57, 30])
print_call(p, "row at 57,30", "tilemap_get_cell_y_at_pixel", ["%b", 57, 30])

p.call("tilemap_get", "%b", 1, 1, into="%c")
for builtin in ("tile_get_index", "tile_get_rotate", "tile_get_flip", "tile_get_mirror", "tile_get_empty"):
    print_call(p, "%s of cell 1,1" % builtin, builtin, ["%c"])
p.call("tilemap_get", "%b", 2, 0, into="%c")
print_call(p, "tile_get_mirror of cell 2,0", "tile_get_mirror", ["%c"])
print_call(p, "tile_get_index of cell 2,0", "tile_get_index", ["%c"])
p.call("tile_set_flip", "%c", True, into="%c")
print_call(p, "cell 2,0 flipped then emptied", "tile_set_empty", ["%c"])

p.get("%global", "ts_blocks", into="%c")
print_call(p, "tileset name", "tileset_get_name", ["%c"])
p.call("tilemap_get_tileset", "%b", into="%s")
print_call(p, "map's tileset name", "tileset_get_name", ["%s"])
print_call(p, "tile width", "tilemap_get_tile_width", ["%b"])
p.call("tileset_get_info", "%c", into="%c")
for key in ("width", "height", "tile_width", "tile_height", "tile_columns", "tile_count", "frame_count",
            "frame_length_ms", "sprite_index"):
    field(p, "%c", key)
    p.print_value("info " + key, expected=None)

print_call(p, "set 4,2", "tilemap_set", ["%b", 0x20000004, 4, 2])
print_call(p, "set index 8", "tilemap_set", ["%b", 8, 0, 0])
print_call(p, "set at 42,52", "tilemap_set_at_pixel", ["%b", 3, 42, 52])
cells("written", [(4, 2), (0, 0), (2, 2)])

p.call("tilemap_set_width", "%b", 3)
print_call(p, "narrowed width", "tilemap_get_width", ["%b"])
cells("narrowed", [(0, 0), (1, 0), (2, 0), (3, 0), (1, 1), (2, 1), (0, 2), (2, 2)])
p.call("tilemap_set_width", "%b", 4)
p.call("tilemap_set_height", "%b", 4)
cells("widened", [(2, 0), (3, 0), (3, 1), (0, 2), (0, 3), (3, 3)])

with open(os.path.join(here, "tilemap_program.expected")) as f:
    expected = [line.rstrip("\n") for line in f if line.startswith("m: ")]

project = {
    "name": "Tiles Check",
    "scripts": [{"source": "tiles.zasm"}],
    "tilesets": [{"name": "ts_blocks", "image": "blocks.png", "tileWidth": 16, "tileHeight": 16,
                  "frameLength": 250000}],
    "objects": [{"name": "obj_tiles", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_tiles", "width": 320, "height": 240,
               "layers": [
                   {"name": "Instances", "type": "instances", "depth": -10,
                    "instances": [{"object": "obj_tiles", "x": 0, "y": 0}]},
                   {"name": "Ground", "type": "tilemap", "depth": 100, "x": 10, "y": 20, "tileset": "ts_blocks",
                    "width": 5, "height": 3,
                    "cells": [[1, 2, "0x10000003"],
                              [0, "0x40000005", 7, 6],
                              ["0x80000001"]]},
               ]}],
}

with tempfile.TemporaryDirectory() as folder:
    # A 64 x 32 sheet: 4 columns and 2 rows of 16 x 16 tiles.
    subprocess.run(["convert", "-size", "64x32", "xc:#3366CC", "PNG32:" + os.path.join(folder, "blocks.png")],
                   check=True)
    with open(os.path.join(folder, "tiles.zasm"), "w") as f:
        f.write(p.text())
    packed, wad = run_ztpack(ztpack, folder, project, "tiles.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120)
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        labels = [line.split(" ", 1)[1] for line in p.expected]
        for label, want, line in zip(labels, expected, got):
            check(label, want == line, "got " + line + ", wanted " + want)
        check("line count", len(got) == len(expected) == len(p.expected),
              "%d lines printed, %d expected, %d shown\n%s" % (len(got), len(expected), len(p.expected), output))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
