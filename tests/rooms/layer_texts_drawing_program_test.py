#!/usr/bin/env python3
"""The program draws a packed 128 x 64 room: a black fill and an assets layer with two white texts "HI" in
the same font, frame (60 x 30, wrapped) and angle 30, one with origin 0 ("TopLeft") at (8, 8) in the left
half, one with origin 4 ("MiddleCentre") at (96, 32) in the right half. A controller ends the game at its
fortieth step.

On lavapipe the back buffer captured after frame 30 holds the same ink twice, moved: the origin 4 text turns
about the middle of its frame, so its ink is the other's moved by (96, 32) - (8, 8) - R(30)(30, 15), where
R turns counter-clockwise on the screen (y down). The ink centroids (weighted by brightness) of the two halves,
computed with numpy, must differ by that vector to within a quarter pixel, and both halves must hold ink;
the unrotated frame corner of the origin 0 text must be where its position puts it (no ink above or left
of the turned frame). The whole frame must also equal one drawn by numpy (ImageMagick compare -metric AE
-fuzz 1%: 0 pixels): FreeType's Python binding renders the glyphs of the packed face, placed on the line as
text drawing places them (pen plus the bearing, rows below the ascender), and each pixel centre is turned
back into the text's own frame and takes the texel it falls on (pixel interpolation is off), white over
black by the texel's coverage. Without lavapipe the test is skipped (it fails under CI=true).

usage: layer_texts_drawing_program_test.py TESSALUNE ZTPACK"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, lavapipe_missing  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, run_ztpack, step_counter, step_counter_create  # noqa: E402

import freetype  # noqa: E402
import numpy as np  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
font_file = os.path.join(here, "..", "..", "assets", "demo", "fonts", "DejaVuSans-Bold.ttf")

CONTROLLER = step_counter_create("controller_create") + step_counter("controller_step", 40, 7)

ANGLE = 30
FRAME = (60, 30)
LEFT, RIGHT = (8, 8), (96, 32)
text = {"text": "HI", "font": "fnt", "angle": ANGLE, "frame_width": FRAME[0], "frame_height": FRAME[1], "wrap": True}
project = {
    "name": "Layer Texts Drawing",
    "width": 128,
    "height": 64,
    "scripts": [{"source": "controller.zasm"}],
    "fonts": [{"name": "fnt", "file": "font.ttf", "size": 14}],
    "objects": [{"name": "obj_controller", "visible": False, "events": [
        {"event": "ev_create", "function": "controller_create"},
        {"event": "ev_step", "function": "controller_step"}]}],
    "rooms": [{
        "name": "rm_texts", "width": 128, "height": 64,
        "layers": [
            {"name": "Instances", "type": "instances", "depth": 0,
             "instances": [{"object": "obj_controller", "x": 0, "y": 0}]},
            {"name": "Texts", "type": "assets", "depth": 50, "texts": [
                dict(text, name="top_left", x=LEFT[0], y=LEFT[1], origin="TopLeft"),
                dict(text, name="middle", x=RIGHT[0], y=RIGHT[1], origin="MiddleCentre")]},
            {"name": "Fill", "type": "background", "depth": 200, "sprite": -1, "colour": "0xFF000000"},
        ],
    }],
}


def read_png(path):
    """The RGB pixels of a PNG, through ImageMagick's raw output."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
    w, h = (int(v) for v in size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3)


def centroid(ink):
    total = ink.sum()
    ys, xs = np.mgrid[0:ink.shape[0], 0:ink.shape[1]]
    return (xs * ink).sum() / total, (ys * ink).sum() / total


def turned(x, y, degrees):
    """(x, y) turned counter-clockwise on a y-down screen."""
    a = math.radians(degrees)
    return x * math.cos(a) + y * math.sin(a), -x * math.sin(a) + y * math.cos(a)


def glyph_bitmaps(text, size):
    """(left, top, coverage rows x columns in 0..1) of each glyph in the text's own frame: line at (0, 0)."""
    face = freetype.Face(font_file)
    face.set_char_size(0, size * 64, 96, 96)
    asc = face.size.ascender
    out, pen, previous = [], 0, None
    for ch in text:
        if previous is not None:
            kern = face.get_kerning(previous, ch).x
            if kern != 0:
                pen += (kern + 63) >> 6
        face.load_char(ch, freetype.FT_LOAD_DEFAULT)
        face.glyph.render(freetype.FT_RENDER_MODE_NORMAL)
        g, b = face.glyph, face.glyph.bitmap
        cover = np.array(b.buffer, dtype=np.float64).reshape(b.rows, b.pitch)[:, :b.width] / 255.0
        out.append((pen + ((g.metrics.horiBearingX + 63) >> 6), (asc - g.metrics.horiBearingY + 63) >> 6, cover))
        pen += (g.metrics.horiAdvance + 63) >> 6
        previous = ch
    return out


def reference_frame(width, height):
    """White texts on black: each pixel centre turned back into each text's frame samples the nearest texel."""
    frame = np.zeros((height, width))
    glyphs = glyph_bitmaps(text["text"], project["fonts"][0]["size"])
    ys, xs = np.mgrid[0:height, 0:width] + 0.5
    a = math.radians(ANGLE)
    for (px, py), (ox, oy) in ((LEFT, (0, 0)), (RIGHT, (FRAME[0] / 2, FRAME[1] / 2))):
        # Screen = turned(frame point - origin) + position; the inverse turns the other way.
        dx, dy = xs - px, ys - py
        lx = dx * math.cos(a) - dy * math.sin(a) + ox
        ly = dx * math.sin(a) + dy * math.cos(a) + oy
        for left, top, cover in glyphs:
            col, row = np.floor(lx - left).astype(int), np.floor(ly - top).astype(int)
            inside = (col >= 0) & (col < cover.shape[1]) & (row >= 0) & (row < cover.shape[0])
            alpha = np.zeros_like(frame)
            alpha[inside] = cover[row[inside], col[inside]]
            frame = 255.0 * alpha + frame * (1.0 - alpha)
    frame = np.rint(frame).astype(np.uint8)
    return np.stack([frame] * 3, axis=-1)


with tempfile.TemporaryDirectory() as work:
    shutil.copy(font_file, os.path.join(work, "font.ttf"))
    with open(os.path.join(work, "controller.zasm"), "w") as f:
        f.write(CONTROLLER)
    packed, wad = run_ztpack(ztpack, work, project, "texts.wad")
    check("the game packs", packed.returncode == 0, packed.stderr)
    reason = lavapipe_missing(os.environ)
    if packed.returncode == 0 and reason is None:
        run, output, captured = capture_frame(tessalune, wad, work, 30, timeout=600)
        check("lavapipe: exit code 7", run.returncode == 7, output[-2000:])
        check("lavapipe: no device errors", not device_errors(output), output[-2000:])
        check("frame 30 was captured", os.path.isfile(captured), output[-2000:])
        if os.path.isfile(captured):
            want = reference_frame(128, 64)
            reference = os.path.join(work, "reference.ppm")
            with open(reference, "wb") as f:
                f.write(b"P6 128 64 255\n" + want.tobytes())
            differing = pixels_differing(captured, reference, "-alpha", "off")
            check("the frame equals numpy's", differing == "0", differing)
            pixels = read_png(captured).astype(np.float64)
            ink = pixels.max(axis=2)
            left, right = ink[:, :64].copy(), ink[:, 64:].copy()
            check("both halves hold ink", left.sum() > 255 * 10 and right.sum() > 255 * 10,
                  "ink %d and %d" % (left.sum(), right.sum()))
            if left.sum() > 0 and right.sum() > 0:
                lx, ly = centroid(left)
                rx, ry = centroid(right)
                rx += 64
                cx, cy = turned(FRAME[0] / 2, FRAME[1] / 2, ANGLE)
                want = (RIGHT[0] - LEFT[0] - cx, RIGHT[1] - LEFT[1] - cy)
                got = (rx - lx, ry - ly)
                print("centroids differ by (%.3f, %.3f); turned by hand (%.3f, %.3f)" % (got + want))
                check("the middle text is the top-left one turned about its frame's middle",
                      abs(got[0] - want[0]) < 0.25 and abs(got[1] - want[1]) < 0.25,
                      "centroids differ by (%.3f, %.3f), wanted (%.3f, %.3f)" % (got + want))
                # The top-left text's frame starts at its position: no ink left of x = 8 - 1, none above the
                # frame's turned top edge (which rises to the right from (8, 8)).
                ys, xs = np.nonzero(left > 32)
                check("no ink left of the top-left text's position", xs.min() >= LEFT[0] - 1, "ink at x %d" % xs.min())
                top_edge = LEFT[1] - (xs - LEFT[0]) * math.tan(math.radians(ANGLE))
                check("no ink above the turned top edge", bool((ys >= top_edge - 1.5).all()),
                      "ink above the edge at %s" % list(zip(xs[ys < top_edge - 1.5], ys[ys < top_edge - 1.5]))[:5])
    elif reason is not None and os.environ.get("CI", "").lower() in ("true", "1"):
        check("lavapipe is present under CI", False, reason)
    elif reason is not None:
        print("SKIP: no lavapipe:", reason)
        sys.exit(77)

for f in failures:
    print("FAIL:", f)
if not failures:
    print("ok")
sys.exit(1 if failures else 0)
