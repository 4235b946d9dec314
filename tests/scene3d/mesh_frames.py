#!/usr/bin/env python3
"""The expected frames of the mesh pixel tests, computed with numpy from the scenes' own numbers (the test
builds the same scenes) and saved with Pillow.

cubes.png: five unit cubes, each face its own colour, turned about their own axes and seen by a camera at
(0, 0, 6) looking down -Z (field of view 60 degrees, near 0.1, far 1000, aspect 160 / 96), through the
renderer's projection (clip depth 0 at the near plane); the fragment colour is the face colour times the
global "u_tint" (1, 0.5, 1, 1). strip.png: a strip of two quads skinned to two joints, the second turned by
the clip to 45 degrees about Z at t = 1 (linear keys: none at 0, 90 degrees at 2); joint matrices are
inverse(owner world) . joint world . inverse bind, blended by the vertex weights.

A pixel is covered when its centre lies inside a triangle; the nearest depth wins. Every frame is also drawn
with its vertices moved by 0.01 px in four directions (more than the rasteriser's 1/256 px snapping): the
pixels that change there hang on rounding, and NAME_edges.png marks them white for the test to leave out.

usage: mesh_frames.py OUT_DIR"""
import math
import os
import sys

import numpy as np
from PIL import Image

W, H = 160, 96
BACKGROUND = (30, 30, 30)
TINT = np.array([1.0, 0.5, 1.0])
FACES = [  # normal axis, sign, colour
    (0, 1, (200, 40, 40)), (0, -1, (40, 200, 40)), (1, 1, (40, 40, 200)),
    (1, -1, (200, 200, 40)), (2, 1, (200, 40, 200)), (2, -1, (40, 200, 200)),
]
CUBE_X = [-3.2, -1.6, 0.0, 1.6, 3.2]
AXIS = np.array([1.0, 1.0, 0.3]) / np.linalg.norm([1.0, 1.0, 0.3])


def cube_angle(k):
    return 0.4 + 0.35 * k


f32 = np.float32


def translation(x, y, z):
    m = np.eye(4)
    m[:3, 3] = (x, y, z)
    return m


def rotation(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0],
        [0, 0, 0, 1]])


def axis_angle(axis, angle):
    s = math.sin(angle / 2)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2))


def projection():
    n, far, fov = 0.1, 1000.0, float(f32(math.pi / 3))
    a, t = W / H, math.tan(fov / 2)
    p = np.zeros((4, 4))
    p[0, 0], p[1, 1] = 1 / (a * t), 1 / t
    p[2, 2], p[2, 3], p[3, 2] = far / (n - far), -(n * far) / (far - n), -1
    return p


VIEW_PROJECTION = projection() @ np.linalg.inv(translation(0, 0, 6))


def to_screen(points, model, shift):
    """Screen x, y (pixels, y down) and clip depth of model-space points."""
    p = np.c_[points, np.ones(len(points))] @ (VIEW_PROJECTION @ model).T
    ndc = p[:, :3] / p[:, 3:4]
    return np.c_[(ndc[:, 0] + 1) / 2 * W + shift[0], (1 - ndc[:, 1]) / 2 * H + shift[1], ndc[:, 2]]


def raster(triangles):
    """triangles: (screen corners 3x3, rgb) -> image."""
    img = np.zeros((H, W, 3))
    img[:, :] = BACKGROUND
    depth = np.full((H, W), np.inf)
    ys, xs = np.mgrid[0:H, 0:W]
    px, py = xs + 0.5, ys + 0.5
    for corners, colour in triangles:
        (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = corners
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if area == 0:
            continue
        w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
        w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
        w2 = 1.0 - w0 - w1
        z = w0 * z0 + w1 * z1 + w2 * z2
        inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0) & (z >= 0) & (z <= 1) & (z < depth)
        depth[inside] = z[inside]
        img[inside] = colour
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def cube_triangles():
    """Model-space triangles of a unit cube with each face's colour."""
    out = []
    for axis, sign, colour in FACES:
        u, v = [a for a in range(3) if a != axis]
        corners = []
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            c = [0.0, 0.0, 0.0]
            c[axis], c[u], c[v] = 0.5 * sign, 0.5 * a, 0.5 * b
            corners.append(c)
        out.append(([corners[0], corners[1], corners[2]], colour))
        out.append(([corners[0], corners[2], corners[3]], colour))
    return out


def cubes(shift=(0.0, 0.0)):
    triangles = []
    for k, x in enumerate(CUBE_X):
        model = translation(x, 0, 0) @ rotation(axis_angle(AXIS, cube_angle(k)))
        for corners, colour in cube_triangles():
            triangles.append((to_screen(np.array(corners), model, shift), np.array(colour) * TINT))
    return raster(triangles)


STRIP_ORIGIN = (0.0, -1.2, 0.0)
STRIP_COLOUR = (220, 180, 60)
# Rows at y = 0, 1, 2 of the strip's node, x = -0.25 and 0.25; weights of joint 0 and joint 1 by row.
STRIP_ROWS = [(0.0, 1.0, 0.0), (1.0, 0.5, 0.5), (2.0, 0.0, 1.0)]


def strip(shift=(0.0, 0.0)):
    owner = translation(*STRIP_ORIGIN)
    turn = rotation(axis_angle((0, 0, 1), math.pi / 4))
    joint_world = [owner, owner @ translation(0, 1, 0) @ turn]
    inverse_bind = [np.eye(4), translation(0, -1, 0)]
    joints = [np.linalg.inv(owner) @ joint_world[j] @ inverse_bind[j] for j in range(2)]
    vertices = []
    for y, w0, w1 in STRIP_ROWS:
        for x in (-0.25, 0.25):
            v = np.array([x, y, 0.0, 1.0])
            vertices.append((w0 * joints[0] @ v + w1 * joints[1] @ v)[:3])
    screen = to_screen(np.array(vertices), owner, shift)
    triangles = []
    for r in range(2):
        a, b, c, d = 2 * r, 2 * r + 1, 2 * r + 2, 2 * r + 3
        triangles.append((screen[[a, b, c]], STRIP_COLOUR))
        triangles.append((screen[[c, b, d]], STRIP_COLOUR))
    return raster(triangles)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in (("cubes", cubes), ("strip", strip)):
        frame = draw()
        edges = np.zeros((H, W), bool)
        for shift in ((0.01, 0.01), (-0.01, -0.01), (0.01, -0.01), (-0.01, 0.01)):
            edges |= (draw(shift) != frame).any(axis=2)
        Image.fromarray(frame, "RGB").save(os.path.join(out, name + ".png"))
        Image.fromarray(edges.astype(np.uint8) * 255, "L").save(os.path.join(out, name + "_edges.png"))


if __name__ == "__main__":
    main()
