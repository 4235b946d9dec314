#!/usr/bin/env python3
"""White 64 x 64 particle shape images drawn with Pillow: a square, a disk, a clear image (every pixel
transparent) and the square's left half. The disk is drawn at 16 x 16
and blown up four times by nearest neighbour, so each 4 x 4 block of texels is one value: a quad drawn at a
quarter or half size samples the same texel whether the sampler is point or linear.

usage: make_shapes.py FOLDER   writes FOLDER/square.png, disk.png, clear.png and half.png"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

SIZE = 64


def square():
    return np.full((SIZE, SIZE, 4), 255, np.uint8)


def disk():
    small = Image.new("L", (16, 16), 0)
    ImageDraw.Draw(small).ellipse((0, 0, 15, 15), fill=255)
    alpha = np.asarray(small.resize((SIZE, SIZE), Image.NEAREST))
    out = np.full((SIZE, SIZE, 4), 255, np.uint8)
    out[:, :, 3] = alpha
    return out


def clear():
    return np.zeros((SIZE, SIZE, 4), np.uint8)


def half():
    out = square()
    out[:, SIZE // 2:, 3] = 0
    return out


SHAPES = {"square": square, "disk": disk, "clear": clear, "half": half}


def write(folder):
    for name, make in SHAPES.items():
        Image.fromarray(make(), "RGBA").save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    write(sys.argv[1])
