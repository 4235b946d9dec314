#!/usr/bin/env python3
"""The peer of BM_WriteSpritesPreciseMasks: decodes the same PNG frames with Pillow and computes each
frame's precise collision mask (alpha above the tolerance, rows of (width + 7) / 8 bytes, bit 7 first) with
numpy, one frame after the other, and prints the time.

  write_peer.py FOLDER   the folder the benchmark prints (frame_000.png ... frame_199.png)
"""
import pathlib
import sys
import time

import numpy as np
from PIL import Image

TOLERANCE = 0


def main(folder):
    paths = sorted(pathlib.Path(folder).glob("frame_*.png"))
    assert len(paths) == 200, "expected 200 frames, found %d" % len(paths)
    start = time.perf_counter()
    solid = 0
    for path in paths:
        with Image.open(path) as image:
            alpha = np.asarray(image.convert("RGBA"))[:, :, 3]
        mask = np.packbits(alpha > TOLERANCE, axis=1)
        solid += int(np.unpackbits(mask, axis=1).sum())
    elapsed = time.perf_counter() - start
    print("Pillow + numpy, %d frames: %.1f ms (%d solid pixels)" % (len(paths), elapsed * 1000, solid))


if __name__ == "__main__":
    main(sys.argv[1])
