#!/usr/bin/env python3
"""White 64 x 64 particle shape images drawn with Pillow: a square and a disk. The disk is drawn at 16 x 16
and blown up four times by nearest neighbour, so each 4 x 4 block of texels is one value: a quad drawn at a
quarter or half size samples the same texel whether the sampler is point or linear.

usage: make_shapes.py FOLDER   writes FOLDER/square.png and FOLDER/disk.png"""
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


SHAPES = {"square": square, "disk": disk}


def write(folder):
    for name, make in SHAPES.items():
        Image.fromarray(make(), "RGBA").save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    write(sys.argv[1])
