#!/usr/bin/env python3
"""Writes a small skeleton (description JSON, atlas text, flat-colour PNG pages) and, worked out here in numpy
float64 from the rules in src/skeleton/FORMAT.md, the world vertices of its attachments at several times and
half-way through a mix, and the world transforms of a child bone under each transform mode.

usage: make_skeleton.py <output folder> [frame.png WIDTH HEIGHT]
Writes skeleton.json, skeleton.atlas, page0.png, page1.png and expected.json there; with the three more
arguments also frame.png, the skeleton at t = 0 (placed at SKELETON_X, SKELETON_Y, scaled by SCALE_X and
SCALE_Y, y down) over BACKGROUND, filled at pixel centres.
"""
import json
import math
import os
import sys

import numpy as np
from PIL import Image

SKELETON_X, SKELETON_Y, SCALE_X, SCALE_Y = 100.0, 80.0, 1.25, 0.75

BONES = [
    {"name": "root", "x": 3, "y": -2, "rotation": 5, "scaleX": 1.1, "scaleY": 0.9},
    {"name": "arm", "parent": "root", "length": 40, "x": 10, "y": 5, "rotation": 30, "scaleX": 1.5,
     "scaleY": 0.8, "shearX": 10, "shearY": -4},
]
SLOTS = [
    {"name": "body", "bone": "root", "attachment": "square", "color": "FFFFFFFF"},
    {"name": "clip", "bone": "root", "attachment": "clipper"},
    {"name": "skin", "bone": "arm", "attachment": "flesh", "dark": "102030", "blend": "additive"},
    {"name": "hitbox", "bone": "arm", "attachment": "box"},
]
# The mesh: a quad weighted between the two bones (per vertex: count, then bone, x, y, weight per entry).
MESH_WEIGHTS = [
    [(0, -10.0, -6.0, 0.75), (1, -20.0, -5.0, 0.25)],
    [(0, -10.0, 8.0, 0.6), (1, -18.0, 7.0, 0.4)],
    [(0, 25.0, 9.0, 0.3), (1, 12.0, 6.0, 0.7)],
    [(0, 24.0, -7.0, 0.1), (1, 11.0, -6.0, 0.9)],
]
MESH_UVS = [0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0]
CLIP = [-30.0, -20.0, 40.0, -20.0, 10.0, 0.0, 40.0, 25.0, -30.0, 25.0]  # concave: a notch on the right
BOX = [0.0, -5.0, 30.0, -5.0, 30.0, 5.0, 0.0, 5.0]
REGION = {"x": 4, "y": -3, "rotation": 20, "scaleX": 1.2, "scaleY": 0.9, "width": 20, "height": 20}

ATLAS = """page0.png
size: 64, 64
format: RGBA8888
filter: Linear, Linear
repeat: none
square
  rotate: false
  xy: 2, 3
  size: 16, 18
  orig: 20, 20
  offset: 3, 1
  index: -1

page1.png
size: 32, 32
pma: true
fleshtex
  rotate: true
  xy: 4, 6
  size: 24, 12
"""
PAGES = {"page0.png": ((64, 64), (200, 60, 40, 255)), "page1.png": ((32, 32), (40, 120, 220, 255))}

DEFORM_OFFSETS = [1.5, -2.0, 0.5, 0.25, -1.0, 3.0, 2.0, 0.0, 0.0, 1.0, -0.5, 0.5, 2.5, -1.5, 1.0, 1.0]
BEZIER = [0.25, 0.0, 0.3, 1.0]
ANIMATIONS = {
    "swing": {
        "bones": {
            "arm": {
                "rotate": [{"time": 0, "value": 0, "curve": BEZIER}, {"time": 0.5, "value": 60},
                           {"time": 1.0, "value": 0}],
                "scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"}, {"time": 0.5, "x": 1.2, "y": 0.9}],
            },
            "root": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1.0, "x": 20, "y": -10}]},
        },
        "slots": {"body": {"rgba": [{"time": 0, "color": "FFFFFFFF"}, {"time": 1.0, "color": "FF000080"}]}},
        "deform": {"default": {"skin": {"flesh": [{"time": 0}, {"time": 0.5, "offset": 0,
                                                                 "vertices": DEFORM_OFFSETS}]}}},
        "events": [{"time": 0.25, "name": "hit", "int": 3}, {"time": 0.5, "name": "step", "string": "left"}],
    },
    "stand": {
        "bones": {
            "arm": {"rotate": [{"time": 0, "value": -20}, {"time": 1.0, "value": -40}]},
            "root": {"shear": [{"time": 0, "x": 6, "y": 0}]},
        },
    },
}
EVENTS = {"hit": {"int": 1, "float": 0.5}, "step": {"string": "right"}}


def skeleton_json():
    return {
        "skeleton": {"width": 120, "height": 90},
        "bones": BONES,
        "slots": SLOTS,
        "skins": [{"name": "default", "attachments": {
            "body": {"square": dict(REGION)},
            "clip": {"clipper": {"type": "clipping", "end": "skin", "vertexCount": len(CLIP) // 2,
                                 "vertices": CLIP}},
            "skin": {"flesh": {"type": "mesh", "path": "fleshtex", "uvs": MESH_UVS, "triangles": [0, 1, 2, 2, 3, 0],
                               "hull": 4, "vertices": [v for vert in MESH_WEIGHTS
                                                       for v in [len(vert)] + [c for e in vert for c in e]]}},
            "hitbox": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": BOX}},
        }}],
        "events": EVENTS,
        "animations": ANIMATIONS,
    }


# ---- Pose, worked out independently of the runtime ----------------------------------------------------------

def local_matrix(b):
    rx = math.radians(b["rotation"] + b["shearX"])
    ry = math.radians(b["rotation"] + 90 + b["shearY"])
    return np.array([[math.cos(rx) * b["scaleX"], math.cos(ry) * b["scaleY"]],
                     [math.sin(rx) * b["scaleX"], math.sin(ry) * b["scaleY"]]])


def inherited(parent, mode):
    if mode == "normal":
        return parent
    if mode == "onlyTranslation":
        return np.eye(2)
    sx = np.linalg.norm(parent[:, 0])
    det = np.linalg.det(parent)
    if mode == "noRotationOrReflection":
        return np.diag([sx, abs(det) / sx])
    phi = math.atan2(parent[1, 0], parent[0, 0])
    rot = np.array([[math.cos(phi), -math.sin(phi)], [math.sin(phi), math.cos(phi)]])
    if mode == "noScale" and det < 0:
        rot[:, 1] *= -1
    return rot


def pose(bones):
    """bones: list of dicts with all local keys; returns world (matrix, position) per bone."""
    model = []
    for b in bones:
        L = local_matrix(b)
        if b.get("parent") is None:
            model.append((L, np.array([b["x"], b["y"]], float)))
            continue
        P, pp = model[b["parent"]]
        pos = P @ np.array([b["x"], b["y"]]) + pp
        model.append((inherited(P, b.get("transform", "normal")) @ L, pos))
    S = np.diag([SCALE_X, -SCALE_Y])  # y grows downwards
    T = np.array([SKELETON_X, SKELETON_Y])
    return [(S @ M, S @ p + T) for M, p in model]


def full_bones():
    out = []
    for b in BONES:
        d = {"x": 0.0, "y": 0.0, "rotation": 0.0, "scaleX": 1.0, "scaleY": 1.0, "shearX": 0.0, "shearY": 0.0}
        d.update({k: v for k, v in b.items() if k in d})
        d["parent"] = None if "parent" not in b else [x["name"] for x in BONES].index(b["parent"])
        out.append(d)
    return out


def region_corners():
    r = REGION
    ow = oh = 20.0
    rw, rh, ox, oy = 16.0, 18.0, 3.0, 1.0
    rsx, rsy = r["width"] / ow, r["height"] / oh
    left = -r["width"] / 2 * r["scaleX"] + ox * rsx * r["scaleX"]
    bottom = -r["height"] / 2 * r["scaleY"] + oy * rsy * r["scaleY"]
    right = left + rw * rsx * r["scaleX"]
    top = bottom + rh * rsy * r["scaleY"]
    a = math.radians(r["rotation"])
    R = np.array([[math.cos(a), -math.sin(a)], [math.sin(a), math.cos(a)]])
    pts = np.array([[left, bottom], [left, top], [right, top], [right, bottom]])
    return pts @ R.T + np.array([r["x"], r["y"]])


def bezier_percent(p, cx1, cy1, cx2, cy2):
    # x(s) = 3(1-s)^2 s cx1 + 3(1-s) s^2 cx2 + s^3 as a cubic in s; its root in [0, 1] gives y.
    a = 3 * cx1 - 3 * cx2 + 1
    b = -6 * cx1 + 3 * cx2
    c = 3 * cx1
    roots = np.roots([a, b, c, -p])
    s = min((r.real for r in roots if abs(r.imag) < 1e-9 and -1e-9 <= r.real <= 1 + 1e-9),
            key=lambda r: abs(r - 0.5))
    return 3 * (1 - s) ** 2 * s * cy1 + 3 * (1 - s) * s * s * cy2 + s ** 3


def sample(frames, t, keys):
    times = [f.get("time", 0) for f in frames]
    i = max([k for k, ft in enumerate(times) if ft <= t], default=0)
    a = np.array([frames[i].get(k, 0) if not isinstance(k, tuple) else k[1](frames[i]) for k in keys], float)
    if i + 1 >= len(frames) or t <= times[i]:
        return a
    curve = frames[i].get("curve")
    if curve == "stepped":
        return a
    b = np.array([frames[i + 1].get(k, 0) if not isinstance(k, tuple) else k[1](frames[i + 1]) for k in keys], float)
    p = (t - times[i]) / (times[i + 1] - times[i])
    if isinstance(curve, list):
        p = bezier_percent(p, *curve[:4])
    return a + (b - a) * p


def bone_values(anim, t):
    """{(bone, property): absolute value array} for the properties the animation keys at animation time t."""
    out = {}
    setup = {b["name"]: b for b in full_bones_named()}
    for bone, tls in ANIMATIONS[anim].get("bones", {}).items():
        s = setup[bone]
        for kind, frames in tls.items():
            if kind == "rotate":
                out[(bone, kind)] = np.array([s["rotation"]]) + sample(frames, t, ["value"])
            elif kind == "translate":
                out[(bone, kind)] = np.array([s["x"], s["y"]]) + sample(frames, t, ["x", "y"])
            elif kind == "shear":
                out[(bone, kind)] = np.array([s["shearX"], s["shearY"]]) + sample(frames, t, ["x", "y"])
            elif kind == "scale":
                fr = [dict(f, x=f.get("x", 1), y=f.get("y", 1)) for f in frames]
                out[(bone, kind)] = np.array([s["scaleX"], s["scaleY"]]) * sample(fr, t, ["x", "y"])
    deform = ANIMATIONS[anim].get("deform", {}).get("default", {}).get("skin", {}).get("flesh")
    if deform:
        def vec(f):
            v = [0.0] * 16
            for k, x in enumerate(f.get("vertices", [])):
                v[f.get("offset", 0) + k] = x
            return v
        keys = [(k, (lambda f, k=k: vec(f)[k])) for k in range(16)]
        out[("flesh", "deform")] = sample(deform, t, keys)
    return out


def full_bones_named():
    return [dict(b, name=BONES[i]["name"]) for i, b in enumerate(full_bones())]


def setup_value(key):
    bone, kind = key
    if kind == "deform":
        return np.zeros(16)
    b = {x["name"]: x for x in full_bones_named()}[bone]
    return np.array({"rotate": [b["rotation"]], "translate": [b["x"], b["y"]], "shear": [b["shearX"], b["shearY"]],
                     "scale": [b["scaleX"], b["scaleY"]]}[kind], float)


def blended(chain):
    """chain: [(animation, time, weight)] deepest first; returns the posed bones and the deform."""
    values = [bone_values(a, t) for a, t, _ in chain]
    keys = {k for v in values for k in v}
    result = {}
    for k in keys:
        base = setup_value(k)
        v = base.copy()
        for (a, t, w), vals in zip(chain, values):
            target = vals.get(k, base)
            if k[1] == "rotate":
                d = target[0] - v[0]
                d -= 360 * math.floor((d + 180) / 360)
                v = v + np.array([d * w])
            else:
                v = v + (target - v) * w
        result[k] = v
    bones = full_bones_named()
    for (name, kind), v in result.items():
        if kind == "deform":
            continue
        b = next(x for x in bones if x["name"] == name)
        if kind == "rotate":
            b["rotation"] = v[0]
        elif kind == "translate":
            b["x"], b["y"] = v
        elif kind == "shear":
            b["shearX"], b["shearY"] = v
        elif kind == "scale":
            b["scaleX"], b["scaleY"] = v
    return bones, result.get(("flesh", "deform"), np.zeros(16))


def world_vertices(bones, deform):
    world = pose(bones)
    (M0, p0), (M1, p1) = world
    region = region_corners() @ M0.T + p0
    mesh = []
    d = iter(deform.reshape(-1, 2))
    for vert in MESH_WEIGHTS:
        acc = np.zeros(2)
        for bone, x, y, w in vert:
            M, p = world[bone]
            acc += (M @ (np.array([x, y]) + next(d)) + p) * w
        mesh.append(acc)
    box = np.array(BOX).reshape(-1, 2) @ M1.T + p1
    clip = np.array(CLIP).reshape(-1, 2) @ M0.T + p0
    return {"region": region.ravel().tolist(), "mesh": np.array(mesh).ravel().tolist(),
            "box": box.ravel().tolist(), "clip": clip.ravel().tolist(),
            "bounds": [float(box[:, 0].min()), float(box[:, 1].min()), float(box[:, 0].max()),
                       float(box[:, 1].max())],
            "bones": [[*M.ravel().tolist(), *p.tolist()] for M, p in world]}


def uvs():
    # square: page 64 x 64, rectangle (2, 3) 16 x 18, not rotated: bottom-left, top-left, top-right, bottom-right.
    u, v, u2, v2 = 2 / 64, 3 / 64, 18 / 64, 21 / 64
    region = [u, v2, u, v, u2, v, u2, v2]
    # fleshtex: page 32 x 32, image 24 x 12 stored turned clockwise as 12 x 24 at (4, 6).
    fu, fv, fu2, fv2 = 4 / 32, 6 / 32, 16 / 32, 30 / 32
    mesh = []
    for s, t in zip(MESH_UVS[0::2], MESH_UVS[1::2]):
        mesh += [fu + (1 - t) * (fu2 - fu), fv + s * (fv2 - fv)]
    return {"region": region, "mesh": mesh}


BACKGROUND = (0x40, 0x40, 0x40)


def inside_triangles(xs, ys, points, triangles):
    """Pixel centres inside any of the triangles (either winding)."""
    hit = np.zeros(xs.shape, bool)
    for a, b, c in zip(triangles[0::3], triangles[1::3], triangles[2::3]):
        (ax, ay), (bx, by), (cx, cy) = points[a], points[b], points[c]
        d1 = (bx - ax) * (ys - ay) - (by - ay) * (xs - ax)
        d2 = (cx - bx) * (ys - by) - (cy - by) * (xs - bx)
        d3 = (ax - cx) * (ys - cy) - (ay - cy) * (xs - cx)
        hit |= ((d1 > 0) & (d2 > 0) & (d3 > 0)) | ((d1 < 0) & (d2 < 0) & (d3 < 0))
    return hit


def inside_polygon(xs, ys, points):
    """Even-odd rule over the polygon's edges."""
    inside = np.zeros(xs.shape, bool)
    n = len(points)
    for i in range(n):
        (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
        crosses = (y1 > ys) != (y2 > ys)
        with np.errstate(divide="ignore", invalid="ignore"):
            at = x1 + (ys - y1) * (x2 - x1) / (y2 - y1)
        inside ^= crosses & (xs < at)
    return inside


def render(path, width, height):
    """Draw order body, clip, skin, hitbox: the region in page 0's colour, then the mesh in page 1's colour
    inside the clipping polygon (which ends after "skin"); the bounding box draws nothing. The pages are flat,
    so every texel of a region is its page's colour, and the slot and attachment colours are white."""
    v = world_vertices(*blended([("swing", 0.0, 1.0)]))
    ys, xs = np.mgrid[0:height, 0:width] + 0.5
    frame = np.zeros((height, width, 3), np.uint8)
    frame[:, :] = BACKGROUND
    region = np.array(v["region"]).reshape(-1, 2)
    frame[inside_triangles(xs, ys, region, [0, 1, 2, 2, 3, 0])] = PAGES["page0.png"][1][:3]
    mesh = np.array(v["mesh"]).reshape(-1, 2)
    clip = np.array(v["clip"]).reshape(-1, 2)
    frame[inside_triangles(xs, ys, mesh, [0, 1, 2, 2, 3, 0]) & inside_polygon(xs, ys, clip)] = \
        PAGES["page1.png"][1][:3]
    Image.fromarray(frame, "RGB").save(path)


def transform_modes():
    """A reflected, rotated, scaled and sheared parent and one child per mode: the child's world transform."""
    parent = {"x": 2, "y": 3, "rotation": 35, "scaleX": -1.4, "scaleY": 0.7, "shearX": 0, "shearY": 12,
              "parent": None}
    child = {"x": 6, "y": -2, "rotation": 15, "scaleX": 1.3, "scaleY": 0.6, "shearX": 5, "shearY": 0}
    out = {}
    for mode in ["normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"]:
        world = pose([parent, dict(child, parent=0, transform=mode)])
        M, p = world[1]
        out[mode] = [*M.ravel().tolist(), *p.tolist()]
    return {"parent": {k: v for k, v in parent.items() if k != "parent"}, "child": child, "worlds": out}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "skeleton.json"), "w") as f:
        json.dump(skeleton_json(), f, indent=1)
    with open(os.path.join(out, "skeleton.atlas"), "w") as f:
        f.write(ATLAS)
    for name, (size, colour) in PAGES.items():
        Image.new("RGBA", size, colour).save(os.path.join(out, name))
    cases = {}
    for t in [0.0, 0.25, 0.5]:
        cases[f"swing@{t}"] = world_vertices(*blended([("swing", t, 1.0)]))
    # "stand" played 0.3 s, then "swing" for 0.2 s of a 0.4 s mix (half-way), "stand" going on meanwhile.
    cases["mix"] = world_vertices(*blended([("stand", 0.5, 1.0), ("swing", 0.2, 0.5)]))
    expected = {"skeleton": [SKELETON_X, SKELETON_Y, SCALE_X, SCALE_Y], "cases": cases, "uvs": uvs(),
                "events": [["hit", 0.25, 3, 0.5, ""], ["step", 0.5, 0, 0.0, "left"]],
                "modes": transform_modes()}
    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump(expected, f, indent=1)
    if len(sys.argv) == 5:
        render(os.path.join(out, sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))


if __name__ == "__main__":
    main()
