#!/usr/bin/env python3
"""The numpy reference of the precise-test benchmark: writes 100,000 rotated poses of two 32 x 32 sprites
(random masks, both turned and scaled) to POSES and times the same sprite-against-sprite tests done by
brute force in numpy float32, one call per test: every room pixel of the boxes' overlap mapped back into
both frames. Prints the time per test and the number of hits, which the C++ benchmark must match.

usage: precise_reference.py POSES"""
import sys
import time

import numpy as np

f32 = np.float32
N = 100_000
W = H = 32
rng = np.random.default_rng(7)
masks = (rng.random((2, H, W)) < 0.5).astype(np.uint8)


def box(x, y, sx, sy, ang):
    xs = (np.array([0, W, W, 0], dtype=np.float64) - 16) * sx
    ys = (np.array([0, 0, H, H], dtype=np.float64) - 16) * sy
    a = np.deg2rad(ang)
    rx = x + np.cos(a) * xs + np.sin(a) * ys
    ry = y - np.sin(a) * xs + np.cos(a) * ys
    return [f32(rx.min()), f32(ry.min()), f32(rx.max()), f32(ry.max())]


def pose():
    x, y = f32(rng.uniform(-20, 20)), f32(rng.uniform(-20, 20))
    sx, sy = f32(rng.uniform(0.5, 1.5)), f32(rng.uniform(0.5, 1.5))
    ang = f32(rng.uniform(1, 359))
    return [x, y, sx, sy, ang, *box(float(x), float(y), float(sx), float(sy), float(ang))]


def solid(mask, p, X, Y):
    x, y, sx, sy, ang = p[:5]
    r = f32(float(ang) * (-np.pi / 180.0))
    s, c = f32(np.sin(np.float64(r))), f32(np.cos(np.float64(r)))
    dx, dy = X - x, Y - y
    u = (s * dy + c * dx) * (f32(1) / sx) + f32(16)
    v = (c * dy - s * dx) * (f32(1) / sy) + f32(16)
    inside = (u >= 0) & (u < W) & (v >= 0) & (v < H)
    iu, iv = np.rint(u), np.rint(v)
    inside &= (iu < W) & (iv < H)
    out = np.zeros(inside.shape, dtype=bool)
    out[inside] = mask[iv[inside].astype(np.int64), iu[inside].astype(np.int64)] != 0
    return out


def collide(a, b):
    il, it = int(np.trunc(max(a[5], b[5]))), int(np.trunc(max(a[6], b[6])))
    ir, ib = int(np.trunc(min(a[7], b[7]))), int(np.trunc(min(a[8], b[8])))
    if il > ir or it > ib:
        return False
    X, Y = np.meshgrid(np.arange(il, ir + 1, dtype=f32), np.arange(it, ib + 1, dtype=f32), indexing="ij")
    return bool((solid(masks[0], a, X, Y) & solid(masks[1], b, X, Y)).any())


poses = [(pose(), pose()) for _ in range(N)]
with open(sys.argv[1], "w") as out:
    out.write(" ".join("1" if v else "0" for v in masks.reshape(-1)) + "\n")
    for a, b in poses:
        out.write(" ".join(repr(float(v)) for v in [*a, *b]) + "\n")
start = time.perf_counter()
hits = sum(collide(a, b) for a, b in poses)
elapsed = time.perf_counter() - start
print(f"numpy reference: {elapsed / N * 1e6:.2f} us per test, {hits} hits of {N}")
