#!/usr/bin/env python3
"""Precise-collision cases worked out by brute force in numpy float32.

Writes random sprite pairs (random masks, one or several per frame, or none) with random poses, and points
against random poses, each with the answer found by mapping every room pixel of the overlap back into both
frames. A case whose answer hangs on a value within 1e-5 of a rounding or range edge is marked fragile:
single-precision sine and cosine may differ by an ulp between libraries there.

Line format (space-separated):
  S <sprite A> <pose A> <sprite B> <pose B> <hit> <fragile>
  P <sprite> <pose> <px> <py> <hit> <fragile>
sprite: w h xorig yorig frames nmasks bits (nmasks*w*h characters of 0/1, row-major, mask after mask; "-"
when nmasks is 0); pose: frame left top right bottom x y xscale yscale angle (floats as float32 reprs).
"""
import sys

import numpy as np

f32 = np.float32
EPS = 1e-5
EDGE = 1e-5
rng = np.random.default_rng(20261215)


def make_sprite():
    w, h = int(rng.integers(1, 17)), int(rng.integers(1, 17))
    frames = int(rng.integers(1, 4))
    kind = rng.random()
    if kind < 0.1:
        n = 0
    elif kind < 0.4:
        n = 1
    else:
        n = frames
    density = rng.uniform(0.15, 0.9)
    masks = (rng.random((n, h, w)) < density).astype(np.uint8)
    xo, yo = int(rng.integers(-1, w + 1)), int(rng.integers(-1, h + 1))
    return dict(w=w, h=h, xo=xo, yo=yo, frames=frames, masks=masks)


def pick_scale():
    r = rng.random()
    if r < 0.4:
        return f32(1)
    if r < 0.55:
        return f32(-1)
    return f32(rng.choice([-1, 1]) * rng.uniform(0.3, 2.5))


def pick_angle():
    r = rng.random()
    if r < 0.45:
        return f32(0)
    if r < 0.5:
        return f32(rng.choice([0.000001, -0.000009, 0.00002]))
    return f32(rng.uniform(-360, 360))


def room_box(s, x, y, sx, sy, ang):
    # The frame's corners turned and scaled about the origin, bounding box in float64 then float32.
    xs = (np.array([0, s["w"], s["w"], 0], dtype=np.float64) - s["xo"]) * float(sx)
    ys = (np.array([0, 0, s["h"], s["h"]], dtype=np.float64) - s["yo"]) * float(sy)
    a = np.deg2rad(float(ang))
    c, sn = np.cos(a), np.sin(a)
    rx = float(x) + c * xs + sn * ys
    ry = float(y) - sn * xs + c * ys
    pad = rng.uniform(-1.5, 1.5, 4)
    return [f32(rx.min() + pad[0]), f32(ry.min() + pad[1]), f32(rx.max() + pad[2]), f32(ry.max() + pad[3])]


def make_pose(s, centre, plain=False):
    x = f32(centre[0] + rng.uniform(-5, 5))
    y = f32(centre[1] + rng.uniform(-5, 5))
    if rng.random() < 0.3:  # whole and half pixels exercise the ties of the rounding
        x, y = f32(np.round(x * 2) / 2), f32(np.round(y * 2) / 2)
    sx, sy, ang = (f32(1), f32(1), f32(0)) if plain else (pick_scale(), pick_scale(), pick_angle())
    box = room_box(s, x, y, sx, sy, ang)
    frame = int(rng.integers(-4, 6))
    return dict(frame=frame, box=box, x=x, y=y, sx=sx, sy=sy, ang=ang)


def sincos(ang):
    r = f32(float(ang) * (-np.pi / 180.0))
    return f32(np.sin(np.float64(r))), f32(np.cos(np.float64(r)))


def near_edge(values, edges):
    """Whether any value lies within EDGE of one of the edges (arrays broadcast)."""
    return bool(np.any(np.abs(values - edges) < EDGE))


class Sampler:
    """One instance's solid-pixel test at room pixels, following the path the pair takes."""

    def __init__(self, s, p, path):
        self.s, self.p, self.path = s, p, path
        n = len(s["masks"])
        self.mask = None
        if n:
            k = p["frame"] % n  # Python's % is already non-negative
            self.mask = s["masks"][k]
        self.fragile = False

    def solid(self, X, Y):
        s, p = self.s, self.p
        w, h = s["w"], s["h"]
        if self.path == "whole":
            ax, ay = int(np.rint(p["x"])), int(np.rint(p["y"]))
            u = X - ax + s["xo"]
            v = Y - ay + s["yo"]
            inside = (u >= 0) & (u < w) & (v >= 0) & (v < h)
            return self.lookup(inside, u, v)
        x, y = p["x"], p["y"]
        if p["sx"] < 0:
            x = f32(x - f32(1))
        if p["sy"] < 0:
            y = f32(y - f32(1))
        ix, iy = f32(1) / p["sx"], f32(1) / p["sy"]
        Xf, Yf = X.astype(f32), Y.astype(f32)
        if self.path == "scaled":
            uf = f32(s["xo"]) + (Xf - x) * ix
            vf = (Yf - y) * iy + f32(s["yo"])
            self.fragile |= near_edge(uf - np.floor(uf), 0.5) or near_edge(vf - np.floor(vf), 0.5)
            u, v = np.rint(uf), np.rint(vf)
            inside = (u >= 0) & (u < w) & (v >= 0) & (v < h)
            return self.lookup(inside, u.astype(np.int64), v.astype(np.int64))
        sn, c = sincos(p["ang"])
        dx, dy = Xf - x, Yf - y
        uf = (sn * dy + c * dx) * ix + f32(s["xo"])
        vf = (c * dy - sn * dx) * iy + f32(s["yo"])
        self.fragile |= near_edge(uf, 0) or near_edge(uf, w) or near_edge(vf, 0) or near_edge(vf, h)
        inside = (uf >= 0) & (uf < w) & (vf >= 0) & (vf < h)
        if self.mask is None:
            return inside
        self.fragile |= near_edge(uf - np.floor(uf), 0.5) or near_edge(vf - np.floor(vf), 0.5)
        u, v = np.rint(uf), np.rint(vf)
        inside &= (u < w) & (v < h)
        return self.lookup(inside, u.astype(np.int64), v.astype(np.int64))

    def lookup(self, inside, u, v):
        if self.mask is None:
            return inside
        out = np.zeros(inside.shape, dtype=bool)
        out[inside] = self.mask[v[inside], u[inside]] != 0
        return out


def sprite_pair_case():
    a, b = make_sprite(), make_sprite()
    plain = rng.random() < 0.25  # a quarter of the pairs take the whole-pixel path
    pa, pb = make_pose(a, (0, 0), plain), make_pose(b, (0, 0), plain)
    if any(v == 0 for v in (pa["sx"], pa["sy"], pb["sx"], pb["sy"])):
        return None
    il = int(np.trunc(max(pa["box"][0], pb["box"][0])))
    it = int(np.trunc(max(pa["box"][1], pb["box"][1])))
    ir = int(np.trunc(min(pa["box"][2], pb["box"][2])))
    ib = int(np.trunc(min(pa["box"][3], pb["box"][3])))
    rot_a = abs(float(pa["ang"])) > EPS
    rot_b = abs(float(pb["ang"])) > EPS
    ones = all(abs(float(v) - 1.0) <= EPS for v in (pa["sx"], pa["sy"], pb["sx"], pb["sy"]))
    path = "general" if rot_a or rot_b else ("whole" if ones else "scaled")
    hit, fragile = False, False
    if il <= ir and it <= ib:
        X, Y = np.meshgrid(np.arange(il, ir + 1), np.arange(it, ib + 1), indexing="ij")
        sa, sb = Sampler(a, pa, path), Sampler(b, pb, path)
        both = sa.solid(X, Y) & sb.solid(X, Y)
        hit = bool(both.any())
        fragile = sa.fragile or sb.fragile
    return f"S {sprite_text(a)} {pose_text(pa)} {sprite_text(b)} {pose_text(pb)} {int(hit)} {int(fragile)}"


def point_case():
    s = make_sprite()
    if len(s["masks"]) == 0:
        s["masks"] = (rng.random((1, s["h"], s["w"])) < 0.5).astype(np.uint8)
    x, y = int(rng.integers(-20, 20)), int(rng.integers(-20, 20))
    sx, sy, ang = pick_scale(), pick_scale(), pick_angle()
    frame = int(rng.integers(-4, 6))
    p = dict(frame=frame, box=room_box(s, x, y, sx, sy, ang), x=f32(x), y=f32(y), sx=sx, sy=sy, ang=ang)
    px, py = x + int(rng.integers(-18, 19)), y + int(rng.integers(-18, 19))
    n = len(s["masks"])
    k = (frame % (1 << 64)) % n if n == s["frames"] else 0
    mask = s["masks"][k]
    dx, dy = f32(px) - f32(f32(x) - f32(0.5)), f32(py) - f32(f32(y) - f32(0.5))
    if abs(ang) >= f32(0.0001):
        sn, c = sincos(ang)
        uf = f32(s["xo"]) + (c * dx + sn * dy) / sx
        vf = f32(s["yo"]) + (c * dy - sn * dx) / sy
    else:
        uf = f32(s["xo"]) + dx / sx
        vf = f32(s["yo"]) + dy / sy
    fragile = near_edge(np.array([uf - np.floor(uf), vf - np.floor(vf)]), 0.0) or near_edge(
        np.array([uf - np.floor(uf), vf - np.floor(vf)]), 1.0)
    u, v = int(np.floor(uf)), int(np.floor(vf))
    hit = 0 <= u < s["w"] and 0 <= v < s["h"] and mask[v, u] != 0
    return f"P {sprite_text(s)} {pose_text(p)} {px} {py} {int(hit)} {int(fragile)}"


def sprite_text(s):
    n = len(s["masks"])
    bits = "".join("1" if b else "0" for b in s["masks"].reshape(-1)) if n else "-"
    return f"{s['w']} {s['h']} {s['xo']} {s['yo']} {s['frames']} {n} {bits}"


def pose_text(p):
    vals = [*p["box"], p["x"], p["y"], p["sx"], p["sy"], p["ang"]]
    return f"{p['frame']} " + " ".join(repr(float(f32(v))) for v in vals)


def main():
    lines = []
    while sum(1 for l in lines if l.startswith("S")) < 10000:
        case = sprite_pair_case()
        if case:
            lines.append(case)
    for _ in range(10000):
        lines.append(point_case())
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
