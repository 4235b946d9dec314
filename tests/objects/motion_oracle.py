#!/usr/bin/env python3
"""Writes the motion cases the objects tests read: the velocity coupling worked out in numpy float32, and
random pairs of rotated rectangles with Shapely's verdict on whether they overlap.

  hv DIRECTION SPEED HSPEED VSPEED        setting speed (direction kept) gives these velocities
  polar HSPEED VSPEED DIRECTION SPEED     setting hspeed then vspeed from rest gives these
  quad X0 Y0 ... X3 Y3 X0 Y0 ... X3 Y3 OVERLAP   two quads in ring order; 1 when their interiors meet

Pairs whose boundaries touch (or come within 0.001 of touching) are left out: the runtime counts touching as
apart, which Shapely's intersects does not, and its single-precision axes cannot tell nearer cases."""
import math
import random
import sys

import numpy as np
from shapely.geometry import Polygon

f32 = np.float32


def snap(v):
    v = f32(v)
    if not np.isfinite(v):
        return v
    n = f32(np.rint(v))
    return n if abs(f32(v - n)) < f32(0.0001) else v


def radians(degrees):
    return f32(float(f32(degrees)) * 0.017453292519943295)


def velocity(direction, speed):
    r = radians(direction)
    return snap(f32(np.cos(r)) * f32(speed)), snap(f32(np.sin(r)) * f32(-f32(speed)))


def polar(h, v, direction=f32(1)):
    h, v = f32(h), f32(v)
    if h == 0:
        if v > 0:
            direction = f32(270)
        elif v < 0:
            direction = f32(90)
    else:
        a = f32(np.arctan2(v, h))
        degrees = f32(float(a) * 57.29577951308232)
        direction = -degrees if degrees <= 0 else f32(360) - degrees
    direction = snap(direction)
    direction = f32(np.fmod(f32(np.fmod(direction, f32(360))) + f32(360), f32(360)))
    return direction, snap(f32(np.sqrt(h * h + v * v)))


def rectangle(rng):
    cx, cy = rng.uniform(-20, 20), rng.uniform(-20, 20)
    w, h = rng.uniform(1, 15), rng.uniform(1, 15)
    a = math.radians(rng.uniform(0, 360))
    c, s = math.cos(a), math.sin(a)
    corners = [(-w, -h), (w, -h), (w, h), (-w, h)]
    return [(cx + u * c - v * s, cy + u * s + v * c) for u, v in corners]


def main():
    out = []
    for direction, speed in [(1, 5), (90, 3), (45, 2), (30, 4), (200, -2), (359.5, 7), (123.25, 0.75), (270, 1e6)]:
        h, v = velocity(direction, speed)
        out.append(f"hv {direction!r} {speed!r} {float(h)!r} {float(v)!r}")
    for h, v in [(3, 4), (-1, 1), (0.5, -2), (-7, -0.001), (1e-3, 1e-3), (2, 0)]:
        d, s = polar(h, v)
        out.append(f"polar {h!r} {v!r} {float(d)!r} {float(s)!r}")
    rng = random.Random(20261215)
    kept = 0
    while kept < 1000:
        a, b = rectangle(rng), rectangle(rng)
        pa, pb = Polygon(a), Polygon(b)
        area = pa.intersection(pb).area
        if area < 1e-3 and pa.distance(pb) < 1e-3:
            continue  # touching, or too near it for single-precision axes to tell
        kept += 1
        coords = " ".join(f"{x!r} {y!r}" for x, y in a + b)
        out.append(f"quad {coords} {1 if area > 0 else 0}")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
