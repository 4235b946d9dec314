"""Collision masks of the ellipse (kind 2) and diamond (kind 3) shapes over a fully opaque frame with a manual
box, worked out in numpy: centre (cx, cy) the box's midpoint in integer division, radii rx = cx - left + 0.5
and ry = cy - top + 0.5 in float32; a pixel of the box is set when ((x-cx)/rx)^2 + ((y-cy)/ry)^2 <= 1 (the
quotients in float32, the squares and the sum in float64) for the ellipse, |(x-cx)/rx| + |(y-cy)/ry| <= 1 in
float32 for the diamond. One line per case: kind, width, height, left, top, right, bottom, then the mask's
bytes in hex (rows of (width + 7) / 8 bytes, bit 7 first).

usage: mask_shape_oracle.py OUT"""
import sys

import numpy as np

CASES = [(10, 4, 0, 0, 9, 3), (16, 16, 2, 3, 13, 12), (9, 7, 0, 0, 8, 6), (13, 5, 4, 1, 12, 4), (8, 8, 3, 3, 3, 3),
         (20, 11, 1, 0, 18, 10)]


def mask(kind, w, h, left, top, right, bottom):
    cx, cy = int((left + right) / 2), int((top + bottom) / 2)
    rx, ry = np.float32(cx - left) + np.float32(0.5), np.float32(cy - top) + np.float32(0.5)
    row_bytes = (w + 7) // 8
    out = bytearray(row_bytes * h)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            dx = np.float32(x - cx) / rx
            dy = np.float32(y - cy) / ry
            if kind == 2:
                solid = np.float64(dx) * np.float64(dx) + np.float64(dy) * np.float64(dy) <= 1.0
            else:
                solid = np.float32(abs(dx)) + np.float32(abs(dy)) <= np.float32(1.0)
            if solid:
                out[y * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return out


with open(sys.argv[1], "w") as f:
    for kind in (2, 3):
        for case in CASES:
            f.write(" ".join(str(v) for v in (kind, *case)) + " " + mask(kind, *case).hex() + "\n")
