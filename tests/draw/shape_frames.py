#!/usr/bin/env python3
"""The expected 64x64 frames of the shape pixel tests, computed with numpy from the shapes' own geometry and
saved with Pillow. A pixel is covered when its centre lies inside a triangle; colours are interpolated
barycentrically from the vertices. The circle is the 24-gon the circle table divides it into.

usage: shape_frames.py OUT_DIR"""
import math
import os
import sys

import numpy as np
from PIL import Image

SIZE = 64
BACKGROUND = (40, 40, 40, 255)


def frame():
    img = np.zeros((SIZE, SIZE, 4), dtype=np.float64)
    img[:, :] = np.array(BACKGROUND, dtype=np.float64) / 255.0
    return img


def triangle(img, points, colours):
    ys, xs = np.mgrid[0:SIZE, 0:SIZE]
    px, py = xs + 0.5, ys + 0.5
    (x0, y0), (x1, y1), (x2, y2) = points
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if area == 0:
        return
    w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
    w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
    w2 = 1.0 - w0 - w1
    inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
    c = np.array(colours, dtype=np.float64) / 255.0
    value = w0[..., None] * c[0] + w1[..., None] * c[1] + w2[..., None] * c[2]
    img[inside] = value[inside]


def fan(img, points, colour):
    for i in range(1, len(points) - 1):
        triangle(img, (points[0], points[i], points[i + 1]), (colour,) * 3)


def rectangle():
    img = frame()
    # The whole right and bottom edges move out by 0.01.
    fan(img, [(10, 10), (20.01, 10), (20.01, 20.01), (10, 20.01), (10, 10)], (255, 128, 0, 255))
    return img


def corner_triangle():
    img = frame()
    triangle(img, ((8.3, 6.2), (56.7, 14.1), (20.2, 58.6)), ((255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)))
    return img


def wide_line():
    img = frame()
    x1, y1, x2, y2, width = 6.3, 50.2, 58.1, 30.7, 6.0
    length = math.hypot(x2 - x1, y2 - y1)
    a, b = (y2 - y1) * width / 2 / length, (x2 - x1) * width / 2 / length
    fan(img, [(x1 - a, y1 + b), (x2 - a, y2 + b), (x2 + a, y2 - b), (x1 + a, y1 - b)], (255, 255, 0, 255))
    return img


def circle():
    img = frame()
    cx, cy, r, n = 32.2, 31.7, 20.0, 24
    edge = [(cx + r * math.cos(i * 2 * math.pi / n), cy + r * math.sin(i * 2 * math.pi / n)) for i in range(n + 1)]
    for i in range(n):
        triangle(img, ((cx, cy), edge[i], edge[i + 1]), ((0, 255, 255, 255),) * 3)
    return img


def save(img, path):
    Image.fromarray(np.clip(np.rint(img * 255.0), 0, 255).astype(np.uint8), "RGBA").save(path)


def main():
    out = sys.argv[1]
    for name, scene in (("rectangle", rectangle), ("triangle", corner_triangle), ("wide_line", wide_line),
                        ("circle", circle)):
        save(scene(), os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
