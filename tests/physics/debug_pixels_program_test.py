#!/usr/bin/env python3
"""A pendulum's debug drawing on screen, through the real program on lavapipe. A packed game makes a world
(0.1 metres a pixel, no gravity), binds a static box of half size 6.6 to a pivot at (60.2, 40.3) and a circle of
radius 9.3 and density 1 to a bob at (110.4, 70.2), and joins them with physics_joint_revolute_create at the
pivot; its draw event calls physics_world_draw_debug(phy_debug_render_shapes | phy_debug_render_joints) over a
grey background. The back buffer after frame 3 must equal the picture numpy draws of what the library's debug
drawing asks for: the bodies newest first, the awake bob filled in (230, 179, 179), the static box filled in
(128, 230, 128), then the hinge: a grey (179) line 0.5 m along the joint angle (0) and a grey circle outline of
0.5 m at the anchor, and a (128, 204, 204) line from the bob's centre to the anchor. Filled shapes cover the
pixels whose centres lie in their triangles, circles are 24-gons, one-pixel lines light the pixels whose
centres lie in the rectangle one pixel wide about the segment (the rules the drawing pictures test draws by).

usage: debug_pixels_program_test.py TESSALUNE ZTPACK"""
import math
import os
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
require_lavapipe()

W, H = 160, 120
GREY = 0x40
FRAME = 3
SCALE = 0.1
PIVOT, HALF = (60.2, 40.3), 6.6
BOB, RADIUS = (110.4, 70.2), 9.3
PRECISION = 24
# The library's colours, each component x 256 and truncated.
AWAKE, STATIC, JOINT, LINK = (230, 179, 179), (128, 230, 128), (179, 179, 179), (128, 204, 204)


def f32(v):
    return float(np.float32(v))


def triangle(img, points, colour):
    ys, xs = np.mgrid[0:H, 0:W]
    px, py = xs + 0.5, ys + 0.5
    (x0, y0), (x1, y1), (x2, y2) = points
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if area == 0:
        return
    w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
    w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
    w2 = 1.0 - w0 - w1
    img[(w0 >= 0) & (w1 >= 0) & (w2 >= 0)] = colour


def segment(img, a, b, colour):
    ys, xs = np.mgrid[0:H, 0:W]
    px, py = xs + 0.5 - a[0], ys + 0.5 - a[1]
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    if length == 0:
        return
    along = (px * dx + py * dy) / length
    across = (py * dx - px * dy) / length
    img[(along >= 0) & (along <= length) & (np.abs(across) <= 0.5)] = colour


TABLE = [(f32(math.cos(i * 2 * math.pi / PRECISION)), f32(math.sin(i * 2 * math.pi / PRECISION)))
         for i in range(PRECISION + 1)]


def circle_edge(centre, r):
    return [(centre[0] + r * c, centre[1] + r * s) for c, s in TABLE]


def expected_frame():
    img = np.full((H, W, 3), float(GREY))
    # The bob: a filled circle.
    edge = circle_edge(BOB, RADIUS)
    for i in range(PRECISION):
        triangle(img, (BOB, edge[i], edge[i + 1]), AWAKE)
    # The pivot: the box's corners in the library's order, as two triangles from the first.
    (x, y), h = PIVOT, HALF
    corners = [(x - h, y - h), (x + h, y - h), (x + h, y + h), (x - h, y + h)]
    triangle(img, (corners[0], corners[1], corners[2]), STATIC)
    triangle(img, (corners[0], corners[2], corners[3]), STATIC)
    # The hinge at the pivot: its angle's line and its circle, then the line from body B's centre to it.
    segment(img, PIVOT, (PIVOT[0] + 5.0, PIVOT[1]), JOINT)
    ring = circle_edge(PIVOT, 5.0)
    for a, b in zip(ring, ring[1:]):
        segment(img, a, b, JOINT)
    segment(img, BOB, PIVOT, LINK)
    return np.rint(img).astype(np.uint8)


def game():
    create = ZtirFunction("on_create")
    create.set("%self", "steps", 0)
    create.call("physics_world_create", SCALE)
    create.call("physics_world_gravity", 0.0, 0.0)
    pivot = create.call("instance_find", "@obj_pivot", 0)
    bob = create.call("instance_find", "@obj_bob", 0)
    create.set(pivot, "x", PIVOT[0])
    create.set(pivot, "y", PIVOT[1])
    create.set(bob, "x", BOB[0])
    create.set(bob, "y", BOB[1])
    box = create.call("physics_fixture_create")
    create.call("physics_fixture_set_box_shape", box, HALF, HALF)
    create.call("physics_fixture_bind", box, pivot)
    disc = create.call("physics_fixture_create")
    create.call("physics_fixture_set_circle_shape", disc, RADIUS)
    create.call("physics_fixture_set_density", disc, 1.0)
    create.call("physics_fixture_bind", disc, bob)
    create.call("physics_joint_revolute_create", pivot, bob, PIVOT[0], PIVOT[1], 0.0, 0.0, False, 0.0, 0.0, False,
                False)
    draw = ZtirFunction("on_draw")
    draw.call("physics_world_draw_debug", draw.arithmetic("or", draw.get("%global", "phy_debug_render_shapes"),
                                                          draw.get("%global", "phy_debug_render_joints")))
    return create.text() + draw.text() + step_counter("on_step", FRAME + 5, 0)


project = {
    "name": "Physics Debug Picture", "width": W, "height": H,
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_pivot", "visible": False}, {"name": "obj_bob", "visible": False},
                {"name": "obj_game",
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step", "function": "on_step"},
                            {"event": "ev_draw", "function": "on_draw"}]}],
    "rooms": [{"name": "rm_main", "width": W, "height": H,
               "layers": [{"name": "Game", "type": "instances", "depth": 0,
                           "instances": [{"object": "obj_pivot", "x": 0, "y": 0}, {"object": "obj_bob", "x": 0, "y": 0},
                                         {"object": "obj_game", "x": 0, "y": 0}]},
                          {"name": "Back", "type": "background", "depth": 1000,
                           "colour": 0xFF000000 | GREY * 0x010101}]}],
}

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(game())
    wad = pack_project(ztpack, work, project, "debug.wad")
    if wad:
        run, output, captured = capture_frame(tessalune, wad, work, FRAME)
        check("the game exits with 0", run.returncode == 0, output[-3000:])
        check("no device errors", not device_errors(output), output[-3000:])
        check("no sanitizer report", "runtime error" not in output and "Sanitizer" not in output, output[-3000:])
        if os.path.isfile(captured):
            expected = os.path.join(work, "expected.png")
            Image.fromarray(expected_frame(), "RGB").save(expected)
            differing = pixels_differing(captured, expected, "-alpha", "off")
            check("the frame equals numpy's", differing == "0", differing + " pixels differ")
        else:
            check("frame captured", False, output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the pendulum's debug drawing equals numpy's picture")
