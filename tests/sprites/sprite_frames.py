#!/usr/bin/env python3
"""The expected 64x64 frames of the sprite pixel tests, worked out per pixel with numpy from what each drawing
form should show and saved with Pillow. Textures are sampled at the nearest texel (the test sets point
filtering); a pixel is covered when its centre lies inside the drawn area. Blending is source alpha over
the opaque background, alpha included.

usage: sprite_frames.py OUT_DIR"""
import math
import os
import sys

import numpy as np
from PIL import Image

SIZE = 64
BACKGROUND = np.array([40, 40, 40, 255], dtype=np.float64) / 255.0
RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
CYAN, YELLOW = (0, 255, 255), (255, 255, 0)


def quadrants():
    """16 x 16: red, green over blue, white."""
    t = np.zeros((16, 16, 3))
    t[:8, :8], t[:8, 8:], t[8:, :8], t[8:, 8:] = RED, GREEN, BLUE, WHITE
    return t


def panel():
    """32 x 32 cut by 8: red corners, green top and bottom edges, cyan side edges, a centre blue on its left
    half and yellow on its right."""
    t = np.zeros((32, 32, 3))
    t[:, :] = CYAN
    t[:8, :], t[24:, :] = GREEN, GREEN
    for y0 in (0, 24):
        for x0 in (0, 24):
            t[y0:y0 + 8, x0:x0 + 8] = RED
    t[8:24, 8:16], t[8:24, 16:24] = BLUE, YELLOW
    return t


def frame():
    img = np.zeros((SIZE, SIZE, 4))
    img[:, :] = BACKGROUND
    return img


def centres():
    ys, xs = np.mgrid[0:SIZE, 0:SIZE]
    return xs + 0.5, ys + 0.5


def put(img, inside, rgb, alpha_byte=255):
    """Blends colour rgb (0-255) with the alpha byte over what is there, where inside holds."""
    a = alpha_byte / 255.0
    src = np.concatenate([np.asarray(rgb, dtype=np.float64) / 255.0, [a]])
    img[inside] = src * a + img[inside] * (1.0 - a)


def sample(texture, u, v):
    h, w, _ = texture.shape
    return texture[np.clip(np.floor(v).astype(int), 0, h - 1), np.clip(np.floor(u).astype(int), 0, w - 1)]


def ext_scaled():
    # Origin (8, 8) at (32, 32), scaled 2 x 1.5.
    img = frame()
    px, py = centres()
    u, v = (px - 32) / 2 + 8, (py - 32) / 1.5 + 8
    inside = (u >= 0) & (u < 16) & (v >= 0) & (v < 16)
    colours = sample(quadrants(), u, v)
    img[inside, :3] = colours[inside] / 255.0
    return img


def ext_rotated_tinted():
    # An 8 x 8 white frame with origin (4, 4) at (32.3, 31.7), scaled 3 x 2, turned 30 degrees
    # counter-clockwise, tinted green at alpha 0.5 (byte 127).
    img = frame()
    px, py = centres()
    a = math.radians(30)
    c, s = math.cos(a), math.sin(a)
    X, Y = px - 32.3, py - 31.7
    dx, dy = X * c - Y * s, X * s + Y * c
    inside = (dx >= -12) & (dx < 12) & (dy >= -8) & (dy < 8)
    put(img, inside, GREEN, 127)
    return img


def nine_source(lx, target, size=32, cut=8, repeat=False):
    """Source coordinate of a target coordinate along one axis of a nine-slice drawn `target` long."""
    middle = size - 2 * cut
    span = target - 2 * cut
    first = lx < cut
    last = lx >= target - cut
    if repeat:
        centre = cut + np.mod(lx - cut, middle)
    else:
        centre = cut + (lx - cut) * middle / span
    return np.where(first, lx, np.where(last, size - cut + (lx - (target - cut)), centre))


def nine(repeat):
    # Drawn 56 x 40 with its top-left corner at (4, 12).
    img = frame()
    px, py = centres()
    lx, ly = px - 4, py - 12
    inside = (lx >= 0) & (lx < 56) & (ly >= 0) & (ly < 40)
    u, v = nine_source(lx, 56, repeat=repeat), nine_source(ly, 40, repeat=repeat)
    colours = sample(panel(), u, v)
    img[inside, :3] = colours[inside] / 255.0
    return img


def save(img, path):
    Image.fromarray(np.clip(np.rint(img * 255.0), 0, 255).astype(np.uint8), "RGBA").save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in (("ext_scaled", ext_scaled), ("ext_rotated_tinted", ext_rotated_tinted),
                       ("nine_stretch", lambda: nine(False)), ("nine_repeat", lambda: nine(True))):
        save(make(), os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
