#!/usr/bin/env python3
"""Writes colour cases worked out with Python's colorsys (double precision): "hsv H S V R G B" for hue,
saturation and value bytes, the channels trunc(channel x 255) of colorsys.hsv_to_rgb(H/255, S/255, V/255);
and "rgb COLOUR HUE SAT VAL" for colour words, trunc(x 255) of each of colorsys.rgb_to_hsv's results.
The runtime works in single precision, so the test allows one unit either way.

usage: colour_oracle.py OUT"""
import colorsys
import random
import sys


def trunc255(x):
    return int(x * 255)


def main(out):
    lines = []
    for s, v in ((255, 255), (128, 200), (200, 100), (255, 128), (64, 255), (1, 254)):
        for h in range(256):
            r, g, b = colorsys.hsv_to_rgb(h / 255, s / 255, v / 255)
            lines.append("hsv %d %d %d %d %d %d" % (h, s, v, trunc255(r), trunc255(g), trunc255(b)))
    rng = random.Random(2026)
    colours = [rng.randrange(1 << 24) for _ in range(4000)]
    colours += [k * 0x010101 for k in range(0, 256, 15)] + [0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF]
    for c in colours:
        r, g, b = c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF
        h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
        lines.append("rgb %d %d %d %d" % (c, trunc255(h), trunc255(s), trunc255(v)))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
