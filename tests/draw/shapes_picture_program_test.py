#!/usr/bin/env python3
"""A packed game on lavapipe (--headless --prefer-render-backend=vulkan) whose draw event draws every kind of
shape, each in a cell of its own, and whose draw-GUI event saves the screen with screen_save and ends the
game. The saved PNG must equal the picture numpy builds from the shapes' geometry:

- filled shapes cover the pixels whose centres lie inside their triangles, colours interpolated from the
  corners; round shapes are the 24-gons of the circle table (precision 24 at start);
- one-pixel lines light the pixels whose centres lie in the rectangle one pixel wide about the segment (the
  rasteriser's rectangular lines); points light the pixel under them;
- a rectangle's whole right and bottom edges move out by 0.01.

Coordinates are chosen off pixel centres so that no pixel centre sits on a boundary.

usage: shapes_picture_program_test.py TESSALUNE ZTPACK"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import calls_function, check, failures, run_ztpack  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
require_lavapipe()

W, H = 160, 96
PRECISION = 24
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
WHITE, YELLOW, CYAN, MAGENTA, ORANGE = (255, 255, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255), (255, 128, 0)


def bgr(rgb):
    """A script colour: red in the low byte."""
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16


# Each entry: the builtin and its arguments, drawn in the draw colour set just before (None: per-corner
# colours in the arguments).
SHAPES = [
    (WHITE, "draw_point", [3.3, 4.6]),
    (RED, "draw_line", [6.3, 4.4, 26.3, 4.4]),
    (GREEN, "draw_line", [30.6, 2.3, 30.6, 12.3]),
    (RED, "draw_line", [34.2, 2.3, 52.9, 13.8]),
    (YELLOW, "draw_line_width", [56.2, 12.3, 76.7, 3.1, 4]),
    (None, "draw_triangle_colour", [82.3, 2.2, 104.7, 6.1, 88.2, 14.6, bgr(RED), bgr(GREEN), bgr(BLUE), 0]),
    (MAGENTA, "draw_triangle", [110.3, 2.2, 132.7, 6.1, 116.2, 14.6, 1]),
    (ORANGE, "draw_rectangle", [138, 2, 150, 14, 0]),
    (CYAN, "draw_rectangle", [4.3, 22.4, 24.7, 36.6, 1]),
    (WHITE, "draw_circle", [42.2, 29.7, 10, 0]),
    (GREEN, "draw_circle", [66.3, 29.6, 9.3, 1]),
    (YELLOW, "draw_ellipse", [80.3, 22.2, 106.6, 37.4, 0]),
    (MAGENTA, "draw_ellipse", [110.4, 22.3, 136.7, 37.2, 1]),
    (None, "draw_rectangle_colour", [4, 44, 28, 60, bgr(RED), bgr(GREEN), bgr(BLUE), bgr(WHITE), 0]),
    (CYAN, "draw_roundrect", [34.3, 44.2, 62.6, 62.7, 0]),
    (ORANGE, "draw_roundrect_ext", [68.2, 44.3, 100.7, 62.4, 12, 8, 1]),
    (None, "draw_circle_colour", [120.3, 55.6, 12, bgr(WHITE), bgr(BLUE), 0]),
    (RED, "draw_line_width", [6.2, 70.3, 6.2, 90.6, 3]),
    (BLUE, "draw_line", [12.3, 90.4, 40.6, 66.3]),
]


# ---- The picture numpy builds

def blank():
    img = np.zeros((H, W, 4), np.float64)
    img[:, :, 3] = 1.0
    return img


def triangle(img, points, colours):
    ys, xs = np.mgrid[0:H, 0:W]
    px, py = xs + 0.5, ys + 0.5
    (x0, y0), (x1, y1), (x2, y2) = points
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if area == 0:
        return
    w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
    w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
    w2 = 1.0 - w0 - w1
    inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
    c = np.array([list(col) + [255] for col in colours], np.float64) / 255.0
    value = w0[..., None] * c[0] + w1[..., None] * c[1] + w2[..., None] * c[2]
    img[inside] = value[inside]


def fan(img, points, colours):
    for i in range(1, len(points) - 1):
        triangle(img, (points[0], points[i], points[i + 1]), (colours[0], colours[i], colours[i + 1]))


def segment(img, a, b, colour):
    """A one-pixel line is the rectangle one pixel wide about the segment a->b, ends not extended: a pixel is
    lit when its centre lies inside (Vulkan's rectangular lines)."""
    ys, xs = np.mgrid[0:H, 0:W]
    px, py = xs + 0.5 - a[0], ys + 0.5 - a[1]
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    if length == 0:
        return
    along = (px * dx + py * dy) / length
    across = (py * dx - px * dy) / length
    lit = (along >= 0) & (along <= length) & (np.abs(across) <= 0.5)
    img[lit] = np.array(list(colour) + [255], np.float64) / 255.0


def strip(img, points, colour):
    for a, b in zip(points, points[1:]):
        segment(img, a, b, colour)


def point(img, x, y, colour):
    img[int(math.floor(y)), int(math.floor(x))] = np.array(list(colour) + [255], np.float64) / 255.0


def f32(v):
    return float(np.float32(v))


TABLE = [(f32(math.cos(i * 2 * math.pi / PRECISION)), f32(math.sin(i * 2 * math.pi / PRECISION)))
         for i in range(PRECISION + 1)]


def past_whole(edge):
    return edge + 0.01 if math.floor(edge) == edge else edge


def ellipse_edge(x1, y1, x2, y2):
    cx, cy, rx, ry = (x1 + x2) / 2, (y1 + y2) / 2, abs(x1 - x2) / 2, abs(y1 - y2) / 2
    return (cx, cy), [(cx + rx * c, cy + ry * s) for c, s in TABLE]


def roundrect_edge(x1, y1, x2, y2, xrad, yrad):
    width, height = abs(x2 - x1), abs(y2 - y1)
    cw, ch = min(width, xrad), min(height, yrad)
    dx, dy = width / 2 - cw / 2, height / 2 - ch / 2
    cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
    centres = [(cx + dx, cy + dy), (cx - dx, cy + dy), (cx - dx, cy - dy), (cx + dx, cy - dy)]
    quarter = PRECISION // 4
    edge = [(centres[0][0] + TABLE[0][0] * cw / 2, centres[0][1] + TABLE[0][1] * ch / 2)]
    for k in range(4):
        for i in range(k * quarter, (k + 1) * quarter + 1):
            edge.append((centres[k][0] + TABLE[i][0] * cw / 2, centres[k][1] + TABLE[i][1] * ch / 2))
    edge.append(edge[0])
    return (cx, cy), edge


def draw_reference():
    img = blank()
    for colour, name, args in SHAPES:
        if name == "draw_point":
            point(img, args[0], args[1], colour)
        elif name == "draw_line":
            segment(img, (args[0], args[1]), (args[2], args[3]), colour)
        elif name == "draw_line_width":
            x1, y1, x2, y2, width = args
            length = math.hypot(x2 - x1, y2 - y1)
            a, b = (y2 - y1) * width / 2 / length, (x2 - x1) * width / 2 / length
            fan(img, [(x1 - a, y1 + b), (x2 - a, y2 + b), (x2 + a, y2 - b), (x1 + a, y1 - b)], [colour] * 4)
        elif name in ("draw_triangle", "draw_triangle_colour"):
            corners = [(args[0], args[1]), (args[2], args[3]), (args[4], args[5])]
            colours = [colour] * 3 if colour else [RED, GREEN, BLUE]
            if args[-1]:
                strip(img, corners + corners[:1], colour)
            else:
                triangle(img, corners, colours)
        elif name in ("draw_rectangle", "draw_rectangle_colour"):
            left, top = min(args[0], args[2]), min(args[1], args[3])
            right, bottom = past_whole(max(args[0], args[2])), past_whole(max(args[1], args[3]))
            corners = [(left, top), (right, top), (right, bottom), (left, bottom), (left, top)]
            colours = [colour] * 4 if colour else [RED, GREEN, BLUE, WHITE]
            if args[-1]:
                strip(img, corners, colour)
                for x, y in corners[:4]:
                    point(img, x, y, colour)
            else:
                # The fan's corners are top-left, top-right, bottom-right, bottom-left: the third and fourth
                # colours go to the bottom-right and bottom-left corners in that order.
                fan(img, corners, colours + colours[:1])
        elif name in ("draw_circle", "draw_circle_colour", "draw_ellipse"):
            if name == "draw_ellipse":
                centre, edge = ellipse_edge(*args[:4])
            else:
                x, y, r = args[:3]
                centre, edge = ellipse_edge(x - r, y - r, x + r, y + r)
            centre_colour, edge_colour = (colour, colour) if colour else (WHITE, BLUE)
            if args[-1]:
                strip(img, edge, edge_colour)
            else:
                for i in range(PRECISION):
                    triangle(img, (centre, edge[i], edge[i + 1]), (centre_colour, edge_colour, edge_colour))
        elif name in ("draw_roundrect", "draw_roundrect_ext"):
            x1, y1, x2, y2 = args[:4]
            left, top = min(x1, x2), min(y1, y2)
            right, bottom = past_whole(max(x1, x2)), past_whole(max(y1, y2))
            xrad, yrad = (args[4], args[5]) if name == "draw_roundrect_ext" else (10, 10)
            centre, edge = roundrect_edge(left, top, right, bottom, xrad, yrad)
            if args[-1]:
                strip(img, edge, colour)
            else:
                fan(img, [centre] + edge[1:], [colour] * len(edge))
        else:
            raise AssertionError(name)
    return Image.fromarray(np.clip(np.rint(img * 255.0), 0, 255).astype(np.uint8), "RGBA")


# ---- The game

def draw_calls():
    calls = []
    for colour, name, args in SHAPES:
        calls.append(("draw_set_colour", [bgr(colour or WHITE)]))
        calls.append((name, args))
    return calls


module = calls_function("on_draw", draw_calls())
module += calls_function("on_gui", [("screen_save", ["shapes.png"]), ("game_end", [0])])

with tempfile.TemporaryDirectory() as folder:
    project = {
        "name": "Shapes Picture",
        "scripts": [{"source": "shapes.zasm"}],
        "objects": [{"name": "obj_shapes",
                     "events": [{"event": "ev_draw", "function": "on_draw"},
                                {"event": "ev_gui", "function": "on_gui"}]}],
        "rooms": [{"name": "rm_main", "width": W, "height": H,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_shapes", "x": 0, "y": 0}]}]}],
    }
    with open(os.path.join(folder, "shapes.zasm"), "w") as f:
        f.write(module)
    packed, wad = run_ztpack(ztpack, folder, project, "shapes.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_AUDIODRIVER="dummy")
    result = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", f"--wad={wad}"],
                            capture_output=True, text=True, timeout=300, env=env)
    output = result.stdout + result.stderr
    check("exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output[-3000:]}")
    check("no device errors", "[UNCAPTURED" not in output and "[DEVICE LOST]" not in output, output[-3000:])
    shot = os.path.join(folder, "Shapes Picture", "shapes.png")
    check("shapes.png is in the save area", os.path.exists(shot), output[-3000:])
    if os.path.exists(shot):
        reference_path = os.path.join(folder, "reference.png")
        draw_reference().save(reference_path)
        check("shot is the room's size", Image.open(shot).size == (W, H), str(Image.open(shot).size))
        differing = pixels_differing(reference_path, shot)
        check("shot equals numpy's picture", differing == "0", differing)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
