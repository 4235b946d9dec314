#!/usr/bin/env python3
"""The expected 64x64 frames of the pixel tests, computed with numpy from the scenes' own numbers (the test
draws the same scenes through the renderer): interpolated corner colours, the six blend modes over a known
background, stencil masking, the alpha test and fog.

Clip space maps to pixels as x: (x + 1) * 32 and y: (1 - y) * 32; a pixel is covered when its centre is.

usage: golden_frames.py OUT_DIR"""
import os
import sys

import numpy as np
from PIL import Image

SIZE = 64
BACKGROUND = (40, 40, 40, 255)


def frame(colour=BACKGROUND):
    img = np.zeros((SIZE, SIZE, 4), dtype=np.float64)
    img[:, :] = np.array(colour, dtype=np.float64) / 255.0
    return img


def centres():
    ys, xs = np.mgrid[0:SIZE, 0:SIZE]
    return xs + 0.5, ys + 0.5


def to_pixels(x, y):
    return (x + 1.0) * 32.0, (1.0 - y) * 32.0


def triangle(img, points, colours):
    """Fills the pixels whose centres lie in the triangle with barycentric colours (floats 0..1)."""
    px, py = centres()
    (x0, y0), (x1, y1), (x2, y2) = points
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
    w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
    w2 = 1.0 - w0 - w1
    inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
    c = np.array(colours, dtype=np.float64) / 255.0
    value = w0[..., None] * c[0] + w1[..., None] * c[1] + w2[..., None] * c[2]
    img[inside] = value[inside]


def quad(img, x1, y1, x2, y2, c1, c2, c3, c4):
    """c1 at (x1, y1), c2 at (x2, y1), c3 at (x1, y2), c4 at (x2, y2), as two triangles on the diagonal."""
    p1, p2, p3, p4 = to_pixels(x1, y1), to_pixels(x2, y1), to_pixels(x2, y2), to_pixels(x1, y2)
    triangle(img, (p1, p2, p3), (c1, c2, c4))
    triangle(img, (p3, p4, p1), (c4, c3, c1))


def columns(img, left, right):
    """A boolean mask of pixel columns left .. right - 1."""
    mask = np.zeros((SIZE, SIZE), dtype=bool)
    mask[:, left:right] = True
    return mask


def save(img, path):
    Image.fromarray(np.clip(np.rint(img * 255.0), 0, 255).astype(np.uint8), "RGBA").save(path)


# Corner colours of the four quads, top-left quadrant first, clockwise.
CORNERS = [
    ((255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)),
    ((255, 255, 0, 255), (0, 255, 255, 255), (255, 0, 255, 255), (0, 0, 0, 255)),
    ((10, 20, 30, 255), (250, 240, 230, 255), (128, 0, 64, 255), (0, 128, 255, 255)),
    ((255, 128, 0, 255), (0, 0, 0, 255), (0, 0, 0, 255), (255, 255, 255, 255)),
]
QUADRANTS = [(-1, 1, 0, 0), (0, 1, 1, 0), (0, 0, 1, -1), (-1, 0, 0, -1)]


def corners():
    img = frame()
    for (x1, y1, x2, y2), cs in zip(QUADRANTS, CORNERS):
        quad(img, x1, y1, x2, y2, *cs)
    return img


BLEND_SOURCE = np.array((200, 100, 50, 128), dtype=np.float64) / 255.0
BLEND_BACKGROUND = (64, 128, 192, 255)


def blend():
    img = frame(BLEND_BACKGROUND)
    s = BLEND_SOURCE
    a = s[3]
    for mode in range(6):
        mask = columns(img, 10 * mode, 10 * mode + 10)
        d = img[mask]
        if mode == 0:
            out = s * a + d * (1 - a)
        elif mode == 1:
            out = s * a + d
        elif mode == 2:
            out = s * a + d * (1 - s)
        elif mode == 3:
            out = d * (1 - s)
        elif mode == 4:
            out = np.minimum(s, d)
        else:
            out = s * a - d
        img[mask] = np.clip(out, 0.0, 1.0)
    return img


def stencil():
    img = frame()
    img[columns(img, 16, 32)] = np.array((255, 0, 0, 255)) / 255.0
    return img


def alpha_test():
    img = frame()
    img[columns(img, 42, 63)] = np.array((0, 200, 0, 192)) / 255.0
    return img


FOG_COLOUR = np.array((0, 0, 255, 255)) / 255.0
FOG_QUAD = np.array((255, 255, 0, 255)) / 255.0


def fog():
    img = frame()
    for left, right, strength in ((0, 32, 0.25), (32, 64, 0.75)):
        img[columns(img, left, right)] = FOG_QUAD * (1 - strength) + FOG_COLOUR * strength
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, scene in (("corners", corners), ("blend", blend), ("stencil", stencil), ("alpha_test", alpha_test),
                        ("fog", fog)):
        save(scene(), os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
