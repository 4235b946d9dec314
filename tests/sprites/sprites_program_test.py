"""Sprites and tilesets through the real program: ztpack packs two sprites (frames drawn by ImageMagick) and
a tileset; the game's start-up function prints each resource and the sprites' size, origin, frame count and
bounding box, which must be what Pillow and numpy read from the source PNGs. A record whose frame count
runs past its chunk ends the load with exit code 1.

usage: sprites_program_test.py TESSALUNE ZTPACK"""
import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

QUERIES = ["sprite_get_width", "sprite_get_height", "sprite_get_xoffset", "sprite_get_yoffset",
           "sprite_get_number", "sprite_get_bbox_left", "sprite_get_bbox_top", "sprite_get_bbox_right",
           "sprite_get_bbox_bottom"]


def zasm(globals_to_show, sprites):
    consts, lines = [], []

    def const(kind, value):
        text = f"{kind} {json.dumps(value) if isinstance(value, str) else value}"
        if text not in consts:
            consts.append(text)
        return f"#{consts.index(text)}"

    def show(label):
        lines.append(f"  ldc %l, {const('string', label + '{0}')}")
        lines.append(f"  pget %f, %global, {const('name', 'show_debug_message')}")
        lines.append("  call %u, %f, %self, %l, %t")

    for name in globals_to_show:
        lines.append(f"  pget %t, %global, {const('name', name)}")
        show("")
    for name in sprites:
        for query in QUERIES:
            lines.append(f"  pget %a, %global, {const('name', name)}")
            lines.append(f"  pget %f, %global, {const('name', query)}")
            lines.append("  call %t, %f, %self, %a")
            show(f"{name} {query} = ")
    return "\n".join([".startup main", ".function main ztl", ".reg %self", ".reg %other", ".reg %global"] +
                     [f".temp {t}" for t in ["%f", "%t", "%u", "%l", "%a"]] +
                     [f".const {c}" for c in consts] + [".block"] + lines + ["  retv", ""])


def magick(*args):
    subprocess.run(["convert", *args], check=True)


def expected(frames, origin, box_mode, box=None):
    """What the queries must answer, from the PNGs: size, origin, frame count and the box."""
    alphas = [numpy.asarray(Image.open(f).convert("RGBA"))[:, :, 3] for f in frames]
    h, w = alphas[0].shape
    if box_mode == 0:
        ys, xs = numpy.nonzero(numpy.logical_or.reduce([a > 0 for a in alphas]))
        box = (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max()))
    elif box_mode == 1:
        box = (0, 0, w - 1, h - 1)
    return [w, h, origin[0], origin[1], len(frames), *box]


def chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4].decode("latin-1"), struct.unpack_from("<i", data, pos + 4)[0]
        yield cid, pos + 8, size
        pos += 8 + size


with tempfile.TemporaryDirectory() as folder:
    def path(name):
        return os.path.join(folder, name)

    magick("-size", "32x32", "xc:none", "-fill", "red", "-draw", "circle 12,14 12,20", path("ball0.png"))
    magick("-size", "32x32", "xc:none", "-fill", "blue", "-draw", "circle 19,17 19,22", path("ball1.png"))
    magick("-size", "20x12", "xc:none", "-fill", "green", "-draw", "rectangle 3,2 9,7", path("box.png"))
    magick("-size", "64x32", "xc:white", "-fill", "black", "-draw", "rectangle 16,0 31,15", path("ground.png"))
    with open(path("main.zasm"), "w") as f:
        f.write(zasm(["spr_ball", "spr_box", "ts_ground"], ["spr_ball", "spr_box"]))
    project = {
        "name": "Sprites",
        "scripts": [{"source": "main.zasm"}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64}],
        "sprites": [
            {"name": "spr_ball", "frames": ["ball0.png", "ball1.png"], "xOrig": 16, "yOrig": 16},
            {"name": "spr_box", "frames": ["box.png"], "xOrig": 3, "yOrig": 5, "bBoxMode": 2, "bBoxLeft": 1,
             "bBoxTop": 2, "bBoxRight": 18, "bBoxBottom": 10},
        ],
        "tilesets": [{"name": "ts_ground", "image": "ground.png", "tileWidth": 16, "tileHeight": 16}],
    }
    r, wad = run_ztpack(ztpack, folder, project, "spr.wad", json_name="game.json")
    check("ztpack packs sprites and tilesets", r.returncode == 0, r.stderr)

    r = subprocess.run([tessalune, "--norendering", "--noloop", f"--wad={wad}"], capture_output=True, text=True,
                       timeout=60)
    out = r.stdout + r.stderr
    check("the game runs", r.returncode == 0, f"exit {r.returncode}: {out}")
    lines = out.splitlines()
    for ref in ["ref sprite spr_ball", "ref sprite spr_box", "ref tileset ts_ground"]:
        check(f"prints {ref}", ref in lines, out)
    want = {
        "spr_ball": expected([path("ball0.png"), path("ball1.png")], (16, 16), 0),
        "spr_box": expected([path("box.png")], (3, 5), 2, (1, 2, 18, 10)),
    }
    for name, values in want.items():
        for query, value in zip(QUERIES, values):
            line = f"{name} {query} = {value}"
            check(line, line in lines, "\n".join(l for l in lines if l.startswith(name)))

    # Damage: the first sprite's frame count made huge, so its frame table runs past the chunk.
    data = bytearray(open(wad, "rb").read())
    payload = next(p for cid, p, _ in chunks(data) if cid == "SPRT")
    record = struct.unpack_from("<i", data, payload + 4)[0]
    struct.pack_into("<i", data, record + 4 * 21, 0x10000000)
    with open(path("damaged.wad"), "wb") as f:
        f.write(data)
    r = subprocess.run([tessalune, "--norendering", "--noloop", f"--wad={path('damaged.wad')}"],
                       capture_output=True, text=True, timeout=60)
    check("a damaged sprite record ends the load with exit code 1", r.returncode == 1, r.stdout + r.stderr)
    check("and names the damage", any(l.startswith("Error: WAD") and "chunk SPRT" in l and "lies outside its chunk" in l
                                      for l in (r.stdout + r.stderr).splitlines()), r.stdout + r.stderr)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
