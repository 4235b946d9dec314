#!/usr/bin/env python3
"""Writes the glTF importer's test files into a folder: small glTF 2.0 documents and GLB containers, and
expected.json with what numpy reads from the same accessors (an oracle independent of the importer's
reader) and the transforms the nodes were authored with.

usage: make_fixtures.py OUT_DIR"""
import base64
import json
import math
import os
import struct
import sys

import numpy as np

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
expected = {}

COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT2": 4, "MAT3": 9, "MAT4": 16}
DTYPES = {5120: "<i1", 5121: "<u1", 5122: "<i2", 5123: "<u2", 5125: "<u4", 5126: "<f4"}


def write_json(name, doc):
    with open(os.path.join(out, name), "w") as f:
        json.dump(doc, f)


def data_uri(data):
    return "data:application/octet-stream;base64," + base64.b64encode(data).decode()


def glb(doc, binary):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary:
        body += struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def numpy_read(doc, buffers, index):
    """The accessor's elements as numpy reads them: strided views into the buffer, zeros without a bufferView,
    sparse entries written over a copy."""
    a = doc["accessors"][index]
    n, dtype = COMPONENTS[a["type"]], np.dtype(DTYPES[a["componentType"]])
    element = n * dtype.itemsize

    def strided(view_index, offset, count):
        view = doc["bufferViews"][view_index]
        data = buffers[view.get("buffer", 0)]
        start = view.get("byteOffset", 0) + offset
        stride = view.get("byteStride", element)
        return np.ndarray((count, n), dtype, buffer=data, offset=start, strides=(stride, dtype.itemsize))

    if "bufferView" in a:
        values = strided(a["bufferView"], a.get("byteOffset", 0), a["count"]).copy()
    else:
        values = np.zeros((a["count"], n), dtype)
    if "sparse" in a:
        s = a["sparse"]
        iv = doc["bufferViews"][s["indices"]["bufferView"]]
        idx = np.frombuffer(buffers[iv.get("buffer", 0)], DTYPES[s["indices"]["componentType"]], s["count"],
                            iv.get("byteOffset", 0) + s["indices"].get("byteOffset", 0))
        values[idx] = strided(s["values"]["bufferView"], s["values"].get("byteOffset", 0), s["count"])
    return {"values": values.astype(np.float64).ravel().tolist(), "count": a["count"], "components": n}


# ---- Accessors: interleaved floats at a stride of 16, an empty accessor, zeros, sparse over zeros, sparse
# over a base with values at a stride of 8, and offset bytes.
positions = np.array([[1, 2, 3], [4, 5, 6], [7, 8, 9]], np.float32)
interleaved = b"".join(p.tobytes() + struct.pack("<f", 100 + i) for i, p in enumerate(positions))  # 48 bytes
sparse_indices = struct.pack("<BB", 3, 1) + b"\0\0"  # 4 bytes
sparse_values = np.array([[0.5, 0.25, 0.125], [-1, -2, -3]], np.float32).tobytes()  # 24 bytes
base = np.array([10, 20, 30, 40, 50], np.float32).tobytes()  # 20 bytes
base_indices = struct.pack("<HH", 4, 0)  # 4 bytes
strided_values = struct.pack("<ffff", -4.5, 99, -0.5, 99)  # 16 bytes: values at a stride of 8
small = bytes([7, 8, 9, 250, 251, 252, 13, 14])  # 8 bytes
blob = interleaved + sparse_indices + sparse_values + base + base_indices + strided_values + small
views = [
    {"buffer": 0, "byteOffset": 0, "byteLength": 48, "byteStride": 16},
    {"buffer": 0, "byteOffset": 48, "byteLength": 4},
    {"buffer": 0, "byteOffset": 52, "byteLength": 24},
    {"buffer": 0, "byteOffset": 76, "byteLength": 20},
    {"buffer": 0, "byteOffset": 96, "byteLength": 4},
    {"buffer": 0, "byteOffset": 100, "byteLength": 16, "byteStride": 8},
    {"buffer": 0, "byteOffset": 116, "byteLength": 8},
]
accessors = [
    {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
    {"bufferView": 6, "byteOffset": 2, "componentType": 5123, "count": 0, "type": "SCALAR"},
    {"componentType": 5126, "count": 4, "type": "VEC3"},
    {"componentType": 5126, "count": 4, "type": "VEC3",
     "sparse": {"count": 2, "indices": {"bufferView": 1, "componentType": 5121}, "values": {"bufferView": 2}}},
    {"bufferView": 3, "componentType": 5126, "count": 5, "type": "SCALAR",
     "sparse": {"count": 2, "indices": {"bufferView": 4, "componentType": 5123}, "values": {"bufferView": 5}}},
    {"bufferView": 6, "byteOffset": 1, "componentType": 5121, "count": 3, "type": "VEC2"},
    {"bufferView": 0, "byteOffset": 12, "componentType": 5126, "count": 3, "type": "SCALAR"},
]
doc = {"asset": {"version": "2.0"}, "buffers": [{"byteLength": len(blob), "uri": data_uri(blob)}],
       "bufferViews": views, "accessors": accessors}
write_json("accessors.gltf", doc)
expected["accessors"] = [numpy_read(doc, [blob], i) for i in range(len(accessors))]

# ---- Nodes: a translation matrix, a scaled rotation matrix, TRS, cameras and lights, two roots.
h = math.sqrt(0.5)
turn = np.array([0.2, -0.4, 0.1, 0.0], np.float64)
turn[3] = math.sqrt(1.0 - float(np.dot(turn[:3], turn[:3])))
x, y, z, w = turn
rotation = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
m = np.identity(4)
m[:3, :3] = rotation @ np.diag([2.0, 3.0, 4.0])
m[:3, 3] = [-1.5, 0.25, 8.0]
turned_matrix = m.T.ravel().tolist()  # column-major

nodes = [
    {"name": "Mat", "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1], "children": [1, 7]},
    {"name": "Rot", "rotation": [0, 0, 0, 2], "camera": 0},
    {"name": "Cams", "translation": [1, 2, 3], "scale": [2, 2, 2], "camera": 1, "children": [3, 4, 5, 6]},
    {"name": "Fish", "extensions": {"KHR_lights_punctual": {"light": 0}}},
    {"name": "Spot", "rotation": [0, h, 0, h], "extensions": {"KHR_lights_punctual": {"light": 1}}},
    {"name": "Wide", "extensions": {"KHR_lights_punctual": {"light": 2}}},
    {"name": "NoLight", "extensions": {"KHR_lights_punctual": {"light": 0.0}}},
    {"name": "Turned", "matrix": turned_matrix},
]
doc = {
    "asset": {"version": "2.0"},
    "extensionsUsed": ["KHR_lights_punctual"],
    "extensions": {"KHR_lights_punctual": {"lights": [
        {"type": "area", "color": [1, 0.5, 0.25]},
        {"type": "spot", "intensity": 2, "spot": {"innerConeAngle": 1.0, "outerConeAngle": 0.5}},
        {"type": "spot", "color": [0.5, 1, 0.25], "intensity": 3, "range": 10,
         "spot": {"outerConeAngle": 4}},
    ]}},
    "cameras": [
        {"type": "perspective", "perspective": {"yfov": 0.8, "znear": 0.05}},
        {"type": "orthographic", "orthographic": {"xmag": 5, "ymag": 3, "znear": 0.5, "zfar": 50}},
    ],
    "nodes": nodes,
    "scenes": [{"nodes": [2, 0]}],
}
write_json("nodes.gltf", doc)
expected["turned"] = {"position": [-1.5, 0.25, 8.0], "rotation": turn.tolist(), "scale": [2.0, 3.0, 4.0]}

# ---- Scenes and failures of the hierarchy.
plain = {"asset": {"version": "2.0"}}
write_json("no_scenes.gltf", {**plain, "scene": 0, "nodes": [{"name": "A"}]})
write_json("bad_scene.gltf", {**plain, "scene": 3, "nodes": [{"name": "A"}],
                              "scenes": [{"nodes": [0]}, {"nodes": [0]}]})
write_json("one_root.gltf", {**plain, "scene": 1, "nodes": [{"name": "A", "children": [1]}, {"name": "B"}],
                             "scenes": [{"nodes": [1]}, {"name": "Level", "nodes": [0]}]})
write_json("named_roots.gltf", {**plain, "nodes": [{"name": "A"}, {"name": "B"}],
                                "scenes": [{"name": "Level", "nodes": [1, 0]}]})
write_json("matrix9.gltf", {**plain, "scene": 0, "nodes": [{"name": "A", "matrix": [1, 0, 0, 0, 1, 0, 0, 0, 1]}],
                            "scenes": [{"nodes": [0]}]})
write_json("bad_child.gltf", {**plain, "scene": 0, "nodes": [{"children": [1]}, {"children": [2]}, {"children": [9]}],
                              "scenes": [{"nodes": [0]}]})
write_json("negative_root.gltf", {**plain, "scene": 0, "nodes": [{"children": [1]}, {}],
                                  "scenes": [{"nodes": [0, -1]}]})
write_json("cycle.gltf", {**plain, "scene": 0, "nodes": [{"children": [1]}, {"children": [0]}], "scenes": [{"nodes": [0]}]})
write_json("shared.gltf", {**plain, "scene": 0, "nodes": [{"children": [1, 2]}, {}, {"children": [1]}],
                           "scenes": [{"nodes": [0]}]})
write_json("bad_lengths.gltf", {**plain, "nodes": [
    {"name": "A", "translation": [1, 2], "rotation": [0, 0, 0, 1, 0], "scale": [3, 3]},
    {"name": "Z", "matrix": [0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1]},
    {"name": "Tiny", "matrix": [0, 0.001, 0, 0, -0.001, 0, 0, 0, 0, 0, 0.001, 0, 1, 2, 3, 1]},
    {"name": "D", "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0]}],
    "scenes": [{"nodes": [0, 1, 2, 3]}]})

# ---- Files: buffers beside the document, escapes, and images.
with open(os.path.join(out, "side.bin"), "wb") as f:
    f.write(blob)
side = {**plain, "scene": 0, "buffers": [{"byteLength": len(blob), "uri": "side.bin"}], "nodes": [{"name": "A"}],
        "scenes": [{"nodes": [0]}]}
write_json("side.gltf", side)
write_json("escape.gltf", {**side, "buffers": [{"byteLength": len(blob), "uri": "../side.bin"}]})
write_json("absolute.gltf", {**side, "buffers": [{"byteLength": len(blob),
                                                   "uri": os.path.join(os.path.abspath(out), "side.bin")}]})
write_json("bad_image.gltf", {**side, "images": [{"uri": "data:image/png;base64," +
                                                  base64.b64encode(b"not an image at all").decode()}]})

# ---- GLB: a node tree over a BIN chunk; an image whose bufferView runs past the BIN chunk.
glb_doc = {**plain, "buffers": [{"byteLength": 48}], "bufferViews": [{"buffer": 0, "byteLength": 48}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"}],
           "nodes": [{"name": "Hull", "translation": [0, 1, 0], "children": [1]}, {"name": "Mast"}],
           "scenes": [{"nodes": [0]}]}
with open(os.path.join(out, "ship.glb"), "wb") as f:
    f.write(glb(glb_doc, np.arange(12, dtype=np.float32).tobytes()))
image_doc = {**glb_doc, "bufferViews": [{"buffer": 0, "byteLength": 48},
                                        {"buffer": 0, "byteOffset": 40, "byteLength": 64}],
             "images": [{"bufferView": 1, "mimeType": "image/png"}]}
with open(os.path.join(out, "image_view.glb"), "wb") as f:
    f.write(glb(image_doc, np.arange(12, dtype=np.float32).tobytes()))

# One line a fact, numbers in repr form: "accessor <index> <count> <components> <values...>", then
# "turned <position> <rotation x y z w> <scale>".
with open(os.path.join(out, "expected.txt"), "w") as f:
    for i, a in enumerate(expected["accessors"]):
        f.write(" ".join(["accessor", str(i), str(a["count"]), str(a["components"])] + [repr(v) for v in a["values"]]) + "\n")
    t = expected["turned"]
    f.write(" ".join(["turned"] + [repr(float(v)) for v in t["position"] + t["rotation"] + t["scale"]]) + "\n")
