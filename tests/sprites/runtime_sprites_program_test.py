#!/usr/bin/env python3
"""Sprites made while the game runs, through the real program: the game's create event cuts "strip.png" (in
the bundle folder, drawn here with numpy) into four frames with sprite_add, reads the frames back through
sprite_get_info, takes the convex hull of frame 0, saves the strip, duplicates the sprite and deletes the
source, then saves the duplicate too; sprite_add_ext loads the same file through the async queue, whose image
event prints its map; text given as image data and a sprite deleted before its image arrives fire none. Both saved strips must equal strip.png pixel for pixel (ImageMagick's compare). Runs
with rendering off (textures keep their CPU images) and on lavapipe (pixels read back from the GPU).

usage: runtime_sprites_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT = "Runtime Sprites Check"
FRAME_W, FRAME_H, FRAMES = 32, 16, 4
# Frame 0's only opaque pixels: a block from (2, 3) to (9, 12).
BLOCK = (2, 3, 9, 12)


def strip_pixels():
    rng = np.random.default_rng(7)
    pixels = np.zeros((FRAME_H, FRAME_W * FRAMES, 4), dtype=np.uint8)
    left, top, right, bottom = BLOCK
    pixels[top:bottom + 1, left:right + 1] = (200, 30, 40, 255)
    for k in range(1, FRAMES):
        cell = rng.integers(0, 256, size=(FRAME_H, FRAME_W, 4), dtype=np.uint8)
        cell[:, :, 3] = rng.choice([0, 128, 255], size=(FRAME_H, FRAME_W)).astype(np.uint8)
        cell[cell[:, :, 3] == 0] = 0
        pixels[:, k * FRAME_W:(k + 1) * FRAME_W] = cell
    return pixels


def sprites_create():
    p = create_event(ends=False)
    p.call("sprite_add", "strip.png", FRAMES, False, False, 0, 0, into="%b")
    p.call("sprite_get_width", "%b")
    p.print_value("width", expected=FRAME_W)
    p.call("sprite_get_number", "%b")
    p.print_value("frames", expected=FRAMES)
    p.call("sprite_get_info", "%b", into="%c")
    p.get("%c", "num_subimages", into="%r")
    p.print_value("info frames", expected=FRAMES)
    p.get("%c", "frames", into="%s")
    for k in range(FRAMES):
        p.call("array_get", "%s", k, into="%a9")
        p.get("%a9", "x", into="%r")
        p.print_value("frame %d x" % k, expected=k * FRAME_W)
    p.get("%a9", "w", into="%r")
    p.print_value("frame 3 w", expected=FRAME_W)
    p.call("sprite_get_convex_hull", "%b", None, 0, into="%c")
    left, top, right, bottom = BLOCK
    p.show_array("hull", "%c", [right, bottom, right, top, left, top, left, bottom])
    p.call("sprite_save_strip", "%b", "out.png")
    p.call("sprite_duplicate", "%b", into="%a9")
    p.call("sprite_delete", "%b")
    p.print_value("source deleted", expected=True)
    p.call("sprite_exists", "%b")
    p.print_value("source exists", expected=False)
    p.call("sprite_save_strip", "%a9", "dup.png")
    p.call("sprite_add", "https://example.com/a.png", 1, False, False, 0, 0)
    p.print_value("web address", expected=-1)
    p.call("sprite_add", "missing.png", 1, False, False, 0, 0)
    p.print_value("missing file", expected=-1)
    # Text as image data, and a sprite deleted before its image arrives: neither fires an event.
    p.call("sprite_add_ext", "notes.png", 1, 0, 0, False)
    p.call("sprite_add_ext", "strip.png", FRAMES, 0, 0, False, into="%a8")
    p.call("sprite_delete", "%a8")
    p.print_value("deleted before its image", expected=True)
    p.call("sprite_add_ext", "strip.png", FRAMES, 0, 0, False, into="%c")
    p.call("sprite_get_number", "%c")
    p.print_value("async frames before the event", expected=0)
    p.set("%self", "ext", "%c")
    return p


def sprites_async():
    p = create_event("on_async", ends=False)
    p.get("%global", "async_load", into="%c")
    p.call("ds_map_size", "%c")
    p.print_value("event keys", expected=1)
    p.call("ds_map_find_value", "%c", "id", into="%b")
    p.call("sprite_get_number", "%b")
    p.print_value("event sprite frames", expected=FRAMES)
    p.call("sprite_get_width", "%b")
    p.print_value("event sprite width", expected=FRAME_W)
    p.get("%self", "ext", into="%r")
    p.call("sprite_get_width", "%r")
    p.print_value("the sprite made by sprite_add_ext", expected=FRAME_W)
    p.call("game_end", 0, into="%u")
    return p


def run(args, env_extra=None):
    create, on_async = sprites_create(), sprites_async()
    root = tempfile.mkdtemp()
    work = os.path.join(root, "w")
    os.makedirs(os.path.join(work, "assets"))
    strip = os.path.join(work, "assets", "strip.png")
    Image.fromarray(strip_pixels(), "RGBA").save(strip)
    with open(os.path.join(work, "assets", "notes.png"), "w") as f:
        f.write("not an image at all\n" * 20)
    with open(os.path.join(root, "runtime.zasm"), "w") as f:
        f.write(create.text() + on_async.text())
    project = {
        "name": PROJECT,
        "scripts": [{"source": "runtime.zasm"}],
        "objects": [{"name": "obj_runtime", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"},
                                {"event": "ev_other", "subtype": "ev_async_web_image_load", "function": "on_async"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_runtime", "x": 0, "y": 0}]}]}],
    }
    packed, wad = run_ztpack(ztpack, root, project, "runtime.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode != 0:
        return
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               **(env_extra or {}))
    result = subprocess.run([tessalune, *args, f"--wd={work}", f"--wad={wad}"], capture_output=True, text=True,
                            timeout=120, env=env)
    output = result.stdout + result.stderr
    check(f"{args} exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
    check(f"{args} no sanitizer report", "ERROR: AddressSanitizer" not in output, output)
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    want = create.expected + on_async.expected
    for w, line in zip(want, got):
        check(f"{args} {w}", w == line, "got " + line)
    check(f"{args} line count", len(got) == len(want), "%d lines of %d\n%s" % (len(got), len(want), output))
    save = os.path.join(root, "d", PROJECT)
    for name in ("out.png", "dup.png"):
        saved = os.path.join(save, name)
        check(f"{args} {name} written", os.path.exists(saved), output)
        if not os.path.exists(saved):
            continue
        size = Image.open(saved).size
        check(f"{args} {name} is {FRAME_W * FRAMES} x {FRAME_H}", size == (FRAME_W * FRAMES, FRAME_H), str(size))
        differing = pixels_differing(strip, saved, fuzz=None)
        check(f"{args} {name} equals strip.png", differing == "0", differing)


run(["--norendering"])
if os.environ.get("ZT_LAVAPIPE") == "1":
    run(["--headless", "--prefer-render-backend=vulkan"],
        {"ZT_WEBGPU_LIBRARY": os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so")})
else:
    print("lavapipe part skipped (ZT_LAVAPIPE is not 1)")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
