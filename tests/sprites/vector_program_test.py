#!/usr/bin/env python3
"""A vector sprite packed by ztpack from a block make_vector_block.py writes (two rectangles, a linear gradient,
a bitmap fill and a clip), shown by an instance drawn by default in a 64 x 64 room over a grey background. A
controller ends the game at its fifth step with exit code 7; a second game turns the anti-aliasing fringes on
in its create event.

- With --norendering the game reaches game_end (exit code 7).
- A block whose display object names an item past the table ends the load like any refused SPRT record: the
  "Error: WAD '...': chunk SPRT ..." line naming the damage, and exit 1.
- On lavapipe the back buffer captured after frame 2 equals a numpy rasterisation of the scene's triangles
  (pixel centres inside, gradient texels from the stop rule, bitmap texels one to a pixel, the last object
  only inside the clip); with the fringes on only pixels beside the shapes' edges differ.

usage: vector_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, here)
from gfx_pixel_support import lavapipe_missing  # noqa: E402
from program_checks import check, failures, pack_project, step_counter, step_counter_create  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
import make_vector_block as mvb  # noqa: E402

import numpy as np  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
GREY = (0x40, 0x40, 0x40)

CONTROLLER = step_counter_create("controller_create") + """
.function controller_create_aa ztl
.reg %self
.reg %other
.reg %global
.temp %v
.temp %t
.const #zero int32 0
.const #one int32 1
.const #steps name "steps"
.const #aa link "draw_enable_swf_aa"
.block
  ldc %v, #zero
  pset %v, %self, #steps
  ldc %v, #one
  static_call %t, #aa, %self, %v
  retv

""" + step_counter("controller_step", 5, 7)


def project(block, aa):
    create = "controller_create_aa" if aa else "controller_create"
    return {
        "name": "Vector Sprite",
        "width": 64,
        "height": 64,
        "scripts": [{"source": "controller.zasm"}],
        "sprites": [{"name": "spr_vec", "spriteType": 1, "swfFileVersion": 7, "cachedQXSData": block}],
        "objects": [
            {"name": "obj_controller", "visible": True, "events": [
                {"event": "ev_create", "function": create},
                {"event": "ev_step", "function": "controller_step"}]},
            {"name": "obj_shape", "visible": True, "sprite": "spr_vec"},
        ],
        "rooms": [{
            "name": "rm_vec", "width": 64, "height": 64,
            "layers": [
                {"name": "Instances", "type": "instances", "depth": 0, "instances": [
                    {"object": "obj_controller", "x": 0, "y": 0},
                    {"object": "obj_shape", "x": 0, "y": 0}]},
                {"name": "Fill", "type": "background", "depth": 200, "sprite": -1, "colour": "0xFF404040"},
            ],
        }],
    }


# ---- The oracle: the scene's own triangles, filled at pixel centres

def colour_bytes(word):
    return np.array([word & 0xFF, word >> 8 & 0xFF, word >> 16 & 0xFF, word >> 24 & 0xFF], np.float64)


def gradient_colour(stops, r):
    """The stop rule: before the first stop its colour; between stops a mix weighted t/255 of the upper one."""
    if not stops:
        return np.zeros(4)
    if r < stops[0][0]:
        return colour_bytes(stops[0][1])
    for k in range(1, len(stops)):
        lo, hi = stops[k - 1][0], stops[k][0]
        if hi >= r:
            t = 0 if hi == lo else min(255, max(0, (r - lo) * 256 // (hi - lo)))
            a, b = colour_bytes(stops[k][1]), colour_bytes(stops[k - 1][1])
            return np.minimum(255, np.floor(a * (t + 1) / 256) + np.floor(b * (256 - t) / 256))
    return colour_bytes(stops[-1][1])


def affine(values):
    a, c, tx, b, d, ty = values
    return np.array([[a, b], [c, d], [tx, ty]], np.float64)


def rasterise(scene):
    """RGB frame of the scene's frame 0 drawn at (0, 0), unscaled, over grey."""
    size = 64
    frame = np.zeros((size, size, 3), np.float64)
    frame[:, :] = GREY
    ys, xs = np.mgrid[0:size, 0:size] + 0.5
    items = scene["items"]
    clip = None
    clip_depth = 0
    for o in scene["frames"][0]["objects"]:
        if clip is not None and o["depth"] > clip_depth:
            clip = None
        item = items[o["item"]]
        sub = item["subshapes"][0]
        for s in sub["sets"]:
            verts = np.array(s["verts"], np.float64) * 0.05  # twips to pixels at scale 1
            covered = np.zeros((size, size), bool)
            for i0, i1, i2 in s["tris"]:
                (x0, y0), (x1, y1), (x2, y2) = verts[i0], verts[i1], verts[i2]
                e0 = (x1 - x0) * (ys - y0) - (y1 - y0) * (xs - x0)
                e1 = (x2 - x1) * (ys - y1) - (y2 - y1) * (xs - x1)
                e2 = (x0 - x2) * (ys - y2) - (y0 - y2) * (xs - x2)
                covered |= ((e0 >= 0) & (e1 >= 0) & (e2 >= 0)) | ((e0 <= 0) & (e1 <= 0) & (e2 <= 0))
            if o.get("clip", 0) > 0:
                clip, clip_depth = covered, o["clip"]
                continue
            if clip is not None:
                covered &= clip
            fill = sub["fills"][s["fill"]]
            local = np.stack([xs * 20.0, ys * 20.0, np.ones_like(xs)], axis=-1)
            if "solid" in fill:
                colour = np.broadcast_to(colour_bytes(fill["solid"])[:3], (size, size, 3))
            elif "gradient" in fill:
                u = (local @ affine(fill["matrix"]))[..., 0] / 32768.0 + 0.5
                texels = np.array([gradient_colour(fill["stops"], i) for i in range(256)])
                index = np.clip(np.floor(u * 256), 0, 255).astype(int)
                colour = texels[index][..., :3]
            else:
                bitmap = next(i for i in items if i["id"] == fill["bitmap"])
                uv = local @ affine(fill["matrix"])
                pixels = np.array(bitmap["pixels"], np.float64)
                tx = np.clip(np.floor(uv[..., 0]).astype(int), 0, bitmap["width"] - 1)
                ty = np.clip(np.floor(uv[..., 1]).astype(int), 0, bitmap["height"] - 1)
                colour = pixels[ty, tx][..., :3]
            frame[covered] = colour[covered]
    return frame.astype(np.uint8)


def edge_band(scene, width=3):
    """Pixels within `width` of a drawn rectangle's edge."""
    band = np.zeros((64, 64), bool)
    ys, xs = np.mgrid[0:64, 0:64] + 0.5
    for item in scene["items"]:
        for sub in item.get("subshapes", []):
            for s in sub["sets"]:
                v = np.array(s["verts"]) * 0.05
                x0, y0, x1, y1 = v[:, 0].min(), v[:, 1].min(), v[:, 0].max(), v[:, 1].max()
                outer = (xs > x0 - width) & (xs < x1 + width) & (ys > y0 - width) & (ys < y1 + width)
                inner = (xs > x0 + width) & (xs < x1 - width) & (ys > y0 + width) & (ys < y1 - width)
                band |= outer & ~inner
    return band


def write_ppm(path, pixels):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (pixels.shape[1], pixels.shape[0]))
        f.write(pixels.tobytes())


def read_png(path):
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return np.frombuffer(out, np.uint8).reshape(64, 64, 3)


def run(args, cwd, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=600)


with tempfile.TemporaryDirectory() as work:
    scene = mvb.scene_pixels()
    with open(os.path.join(work, "vec.bin"), "wb") as f:
        f.write(mvb.block(scene))
    damaged = mvb.scene_pixels()
    damaged["frames"][0]["objects"][0]["item"] = 99
    with open(os.path.join(work, "damaged.bin"), "wb") as f:
        f.write(mvb.block(damaged))
    with open(os.path.join(work, "controller.zasm"), "w") as f:
        f.write(CONTROLLER)
    wad = pack_project(ztpack, work, project("vec.bin", False), "vec.wad", name="vec: the game packs")
    wad_aa = pack_project(ztpack, work, project("vec.bin", True), "vec_aa.wad", name="vec_aa: the game packs")
    wad_bad = pack_project(ztpack, work, project("damaged.bin", False), "bad.wad", name="bad: the game packs")
    if None not in (wad, wad_aa, wad_bad):
        norender = run([tessalune, "--norendering", "--wad=" + wad], work)
        check("--norendering: game_end is reached (exit code 7)", norender.returncode == 7, norender.stderr[-2000:])
        bad = run([tessalune, "--norendering", "--wad=" + wad_bad], work)
        check("a damaged block: exit code 1", bad.returncode == 1, bad.stderr[-2000:])
        check("a damaged block: the refused-record line naming the damage",
              "Error: WAD '" in bad.stderr and "chunk SPRT" in bad.stderr and "item index past the items" in bad.stderr,
              bad.stderr[-2000:])

        reason = lavapipe_missing(os.environ)
        if reason is None:
            expected = rasterise(scene)
            write_ppm(os.path.join(work, "expected.ppm"), expected)
            for name, path, out in (("fringes off", wad, "out"), ("fringes on", wad_aa, "out_aa")):
                vulkan = run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + path], work,
                             {"ZT_CAPTURE_FRAMES": out + ":2"})
                check(name + ": exit code 7", vulkan.returncode == 7, vulkan.stderr[-2000:])
                check(name + ": no device errors", "[UNCAPTURED" not in vulkan.stderr and
                      "[DEVICE LOST]" not in vulkan.stderr, vulkan.stderr[-2000:])
                captured = os.path.join(work, out, "43982_2.png")
                if not os.path.exists(captured):
                    check(name + ": frame 2 captured", False, vulkan.stderr[-2000:])
                    continue
                if name == "fringes off":
                    differing = pixels_differing(captured, os.path.join(work, "expected.ppm"))
                    check(name + ": frame 2 is the numpy frame", differing == "0", differing)
                    if differing != "0":
                        got = read_png(captured).astype(int)
                        diff = np.argwhere(np.abs(got - expected.astype(int)).max(axis=2) > 3)
                        print("differing pixels (y, x):", diff[:20].tolist(), "of", len(diff))
                        for y, x in diff[:5]:
                            print(" ", (y, x), "got", got[y, x].tolist(), "expected", expected[y, x].tolist())
                else:
                    got = read_png(captured).astype(int)
                    differs = np.abs(got - expected.astype(int)).max(axis=2) > 3
                    band = edge_band(scene)
                    check(name + ": some edge pixels change", differs.any(), "the fringes drew nothing")
                    check(name + ": only edge pixels change", not (differs & ~band).any(),
                          str(np.argwhere(differs & ~band)[:20].tolist()))
        elif os.environ.get("CI") == "true":
            check("lavapipe is present under CI", False, reason)
        else:
            print("SKIP: no lavapipe:", reason)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
