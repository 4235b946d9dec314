#!/usr/bin/env python3
"""Writes the glTF importer's test files into a folder: small glTF 2.0 documents and GLB containers, and
expected.json with what numpy reads from the same accessors (an oracle independent of the importer's
reader) and the transforms the nodes were authored with.

usage: make_fixtures.py OUT_DIR"""
import base64
import io
import json
import math
import os
import struct
import sys
import zlib

import numpy as np
import png as pypng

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
write_json("one_root.gltf", {**plain, "scene": 1, "nodes": [{"name": "A", "children": [1]}, {"name": "B"}, {"name": "C"}],
                             "scenes": [{"nodes": [2]}, {"name": "Level", "nodes": [0]}]})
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

# ---- Meshes: one primitive per mesh and a node per mesh, named after it. Each accessor's bytes are
# appended to one buffer; numpy float32 computes what the conversions give.
class Doc:
    def __init__(self):
        self.blob = b""
        self.views, self.accessors, self.meshes, self.nodes = [], [], [], []

    def accessor(self, values, dtype, kind, normalized=False):
        data = np.asarray(values, dtype).tobytes()
        self.blob += b"\0" * (-len(self.blob) % 4)
        self.views.append({"buffer": 0, "byteOffset": len(self.blob), "byteLength": max(len(data), 1)})
        self.blob += data if data else b"\0\0\0\0"
        a = {"bufferView": len(self.views) - 1, "componentType": {"<u1": 5121, "<u2": 5123, "<u4": 5125, "<f4": 5126}[dtype],
             "count": len(values), "type": kind}
        if normalized:
            a["normalized"] = True
        flat = np.asarray(values, np.float64).reshape(len(values), -1) if len(values) else None
        if flat is not None and np.isfinite(flat).all():  # the bounds glTF asks of positions and animation times
            a["min"], a["max"] = flat.min(0).tolist(), flat.max(0).tolist()
        self.accessors.append(a)
        return len(self.accessors) - 1

    def mesh(self, name, attributes, indices=None, mode=None, extra=None):
        primitive = {"attributes": {k: self.accessor(*v) for k, v in attributes.items()}}
        if indices is not None:
            primitive["indices"] = self.accessor(indices, "<u2", "SCALAR")
        if mode is not None:
            primitive["mode"] = mode
        primitive.update(extra or {})
        self.meshes.append({"name": name, "primitives": [primitive]})
        self.nodes.append({"name": name, "mesh": len(self.meshes) - 1})

    def write(self, name, **more):
        doc = {"asset": {"version": "2.0"}, "buffers": [{"byteLength": len(self.blob), "uri": data_uri(self.blob)}],
               "bufferViews": self.views, "accessors": self.accessors, "meshes": self.meshes, "nodes": self.nodes,
               "scenes": [{"nodes": list(range(len(self.nodes)))}], "scene": 0, **more}
        write_json(name, doc)
        return doc


def colour_bytes(values, scale):
    """R, G, B, A bytes as the importer's float32 arithmetic gives them: scaled, times 255, truncated."""
    f = np.asarray(values, np.float32) * np.float32(scale) * np.float32(255)
    if f.shape[-1] == 3:
        f = np.concatenate([f, np.full(f.shape[:-1] + (1,), 255, np.float32)], -1)
    return np.minimum(np.trunc(np.maximum(f, 0)), 255).astype(np.uint8)


def face_normals(p, faces, odd=()):
    """Vertex normals summed from (0, 0, 1) plus unit face normals, then normalised, in float32."""
    p = np.asarray(p, np.float32)
    n = np.tile(np.array([0, 0, 1], np.float32), (len(p), 1))
    for i, (a, b, c) in enumerate(faces):
        f = np.cross(p[c] - p[a], p[b] - p[a]) if i in odd else np.cross(p[b] - p[a], p[c] - p[a])
        s = np.float32(np.dot(f, f))
        f = f * (np.float32(1) / np.sqrt(s)) if s > 0 else np.array([0, 0, 1], np.float32)
        n[[a, b, c]] += f
    out = []
    for v in n:
        s = np.float32(np.dot(v, v))
        out.append(v * (np.float32(1) / np.sqrt(s)) if s > 0 else np.array([0, 0, 1], np.float32))
    return np.array(out, np.float32)


tri = [[0, 0, 0], [1, 0, 0], [0, 1, 0]]
meshes = Doc()
meshes.mesh("Layout", {"POSITION": (tri, "<f4", "VEC3"), "COLOR_0": ([[2.0, 0.5, 0, 1]] * 3, "<f4", "VEC4"),
                       "TEXCOORD_0": ([[0, 0], [1, 0], [0, 1]], "<f4", "VEC2")})
meshes.mesh("Skinned", {"POSITION": (tri, "<f4", "VEC3"), "TEXCOORD_0": ([[0, 0], [1, 0], [0, 1]], "<f4", "VEC2"),
                        "JOINTS_0": ([[1, 0, 0, 0], [0, 1, 0, 0], [3, 2, 1, 0]], "<u1", "VEC4"),
                        "WEIGHTS_0": ([[2, 2, 0, 0], [0, 0, 0, 0], [0.25, 0.25, 0.25, 0.25]], "<f4", "VEC4")})
colour_sets = {"COLOR_0": ([[255, 128, 0], [0, 255, 7], [1, 2, 3]], "<u1", "VEC3", True),
               "COLOR_1": ([[32896, 65535, 0, 32768]] * 3, "<u2", "VEC4", True),
               "COLOR_3": ([[2.0, 0.5, 0.0]] * 3, "<f4", "VEC3")}
meshes.mesh("Colours", {"POSITION": (tri, "<f4", "VEC3"), **colour_sets})
meshes.mesh("Plain", {"POSITION": (tri, "<f4", "VEC3")})
meshes.mesh("Clockwise", {"POSITION": ([[0, 0, 0], [0, 1, 0], [1, 0, 0]], "<f4", "VEC3")})
seven = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0.5], [2, 0, 0], [2, 1, 1]]
meshes.mesh("Seven", {"POSITION": (seven, "<f4", "VEC3")}, indices=[0, 1, 2, 1, 3, 2, 4])
# A cube of 24 corners (4 a face) and 36 indices, with face UVs.
cube_p, cube_uv, cube_i = [], [], []
for axis in range(3):
    for sign in (1, -1):
        u_axis, v_axis = (axis + 1) % 3, (axis + 2) % 3
        base = len(cube_p)
        for (u, v) in ((0, 0), (1, 0), (1, 1), (0, 1)):
            p = [0.0, 0.0, 0.0]
            p[axis] = 0.5 * sign
            p[u_axis] = (u - 0.5) * sign
            p[v_axis] = v - 0.5
            cube_p.append(p)
            cube_uv.append([u, v])
        cube_i += [base, base + 1, base + 2, base, base + 2, base + 3]
meshes.mesh("Cube", {"POSITION": (cube_p, "<f4", "VEC3"), "TEXCOORD_0": (cube_uv, "<f4", "VEC2")}, indices=cube_i)
meshes.mesh("Empty", {"POSITION": ([], "<f4", "VEC3")})
strip = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]]
meshes.mesh("Strip", {"POSITION": (strip, "<f4", "VEC3"), "TEXCOORD_0": ([[0, 0], [1, 0], [0, 1], [1, 1]], "<f4", "VEC2")},
            indices=[0, 1, 2, 3], mode=5)
meshes.mesh("WeightsOnly", {"POSITION": (tri, "<f4", "VEC3"), "WEIGHTS_0": ([[1, 0, 0, 0]] * 3, "<f4", "VEC4")})
meshes.mesh("Lines", {"POSITION": (tri, "<f4", "VEC3")}, mode=1)
meshes.write("meshes.gltf")
expected["colours"] = np.concatenate([colour_bytes(colour_sets["COLOR_0"][0], 1 / 255.0),
                                      colour_bytes(colour_sets["COLOR_1"][0], 1 / 65535.0)], 1)
expected["seven_normals"] = face_normals(seven, [(0, 1, 2), (1, 3, 2)])
expected["strip_normals"] = face_normals(strip, [(0, 1, 2), (1, 2, 3)], odd=(1,))

# Refused primitives, one file each: the file, then the level-2 line.
refusals = []


def refused(name, line, attributes, indices=None, mode=None, extra=None, index_type="<u2"):
    d = Doc()
    d.mesh("M", attributes, mode=mode, extra=extra)
    if indices is not None:
        d.meshes[0]["primitives"][0]["indices"] = d.accessor(*indices)
    d.write(name)
    refusals.append((name, line))


refused("mode2.gltf", "Unsupported glTF primitive mode 2", {"POSITION": (tri, "<f4", "VEC3")}, mode=2)
refused("draco.gltf", "glTF primitive missing POSITION attribute", {"NORMAL": (tri, "<f4", "VEC3")},
        extra={"extensions": {"KHR_draco_mesh_compression": {"bufferView": 0, "attributes": {}}}})
refused("index_float.gltf", "Unsupported index component type: 5126", {"POSITION": (tri, "<f4", "VEC3")},
        indices=([0, 1, 2], "<f4", "SCALAR"))
refused("weights_vec3.gltf", "WEIGHTS_0 must be VEC4",
        {"POSITION": (tri, "<f4", "VEC3"), "WEIGHTS_0": (tri, "<f4", "VEC3")})
refused("index_range.gltf", "Index 3 out of range for 3 vertices", {"POSITION": (tri, "<f4", "VEC3")},
        indices=([0, 1, 3], "<u2", "SCALAR"))
refused("short_normal.gltf", "NORMAL accessor has 2 elements, POSITION has 3",
        {"POSITION": (tri, "<f4", "VEC3"), "NORMAL": (tri[:2], "<f4", "VEC3")})
refused("position_u16.gltf", "POSITION must be FLOAT VEC3", {"POSITION": (tri, "<u2", "VEC3")})
refused("tangent_vec3.gltf", "TANGENT must be FLOAT VEC4",
        {"POSITION": (tri, "<f4", "VEC3"), "TANGENT": (tri, "<f4", "VEC3")})
refused("joints_float.gltf", "Unsupported JOINTS_0 componentType: 5126",
        {"POSITION": (tri, "<f4", "VEC3"), "WEIGHTS_0": ([[1, 0, 0, 0]] * 3, "<f4", "VEC4"),
         "JOINTS_0": ([[0, 0, 0, 0]] * 3, "<f4", "VEC4")})


# ---- Materials and textures. PNGs: 8-bit RGBA written here, 16-bit RGBA by python3-png.
def png(width, height, rows):
    raw = b"".join(b"\0" + row for row in rows)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


red = png(2, 1, [bytes([255, 0, 0, 255, 0, 255, 0, 128])])

def png16(width, height, rows):
    out = io.BytesIO()
    pypng.Writer(width, height, greyscale=False, alpha=True, bitdepth=16).write(out, rows)
    return out.getvalue()


deep = png16(1, 1, [[0x8040, 0x10FF, 0xFFFF, 0xFFFF]])
image_uri = lambda data: "data:image/png;base64," + base64.b64encode(data).decode()
ref = lambda index, **more: {"index": index, **more}
transform = lambda value: {"extensions": {"KHR_texture_transform": value}}
materials_doc = {
    "asset": {"version": "2.0"},
    "images": [{"uri": image_uri(red)}, {"uri": image_uri(deep)}],
    "samplers": [{"wrapS": 33071, "wrapT": 33648, "minFilter": 9986, "magFilter": 9728}, {"minFilter": 9985}],
    "textures": [{"source": 7}, {"source": 0, "sampler": 0}, {"source": 0, "sampler": 1}, {"source": 1, "sampler": 5},
                 {"source": 0}],
    "extensionsUsed": ["KHR_texture_transform", "KHR_materials_ior", "KHR_materials_unlit", "KHR_materials_clearcoat",
                       "KHR_materials_emissive_strength"],
    "materials": [
        {"name": "Empty"},
        {"name": "LowMask", "alphaMode": "mask"},
        {"name": "Mask", "alphaMode": "MASK", "alphaCutoff": 1.0, "doubleSided": True,
         "pbrMetallicRoughness": {"baseColorTexture": ref(1, **transform({"offset": [0.5]})),
                                  "baseColorFactor": [0.5, 0.25, 1.0, 0.75]}},
        {"name": "Blend", "alphaMode": "BLEND", "alphaCutoff": 0.999,
         "pbrMetallicRoughness": {"baseColorTexture": ref(1, **transform({"offset": [0.25, 0.5, 9], "texCoord": 1.0,
                                                                          "rotation": "x"})),
                                  "metallicRoughnessTexture": ref(2, **transform({"texCoord": 1, "rotation": 2,
                                                                                  "scale": [2, 3]})),
                                  "metallicFactor": -0.5, "roughnessFactor": 0}},
        {"name": "Hull", "pbrMetallicRoughness": {"baseColorTexture": ref(0)},
         "extensions": {"KHR_materials_ior": {"ior": "2"}, "KHR_materials_unlit": {}}},
        {"name": "Factors", "normalTexture": ref(9, scale=0, **transform([1, 2])), "occlusionTexture": ref(3, strength=0),
         "emissiveFactor": [1, 0.5, 0.25], "extensions": {"KHR_materials_ior": {"ior": 2},
                                                  "KHR_materials_emissive_strength": {"emissiveStrength": 4},
                                                  "KHR_materials_clearcoat": {
                                                      "clearcoatFactor": 0.5,
                                                      "clearcoatTexture": {"index": 1.0, "scale": 3},
                                                      "clearcoatNormalTexture": {"index": 4, "scale": 0.25}}}},
    ],
}
write_json("materials.gltf", materials_doc)


# ---- Skins and animations. A rig: a skinned strip (two skinned primitives) bound to two bones, and the clip
# "wave" of a linear translation, a step rotation, a cubic-spline scale and a second node's linear
# translation; numpy poses it as glTF's interpolation rules say.
class RigDoc(Doc):
    def write(self, name, **more):
        return super().write(name, **{"scenes": [{"nodes": [0]}], **more})


def rig_doc(node_skin=0):
    d = RigDoc()
    strip_p = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]]
    skinned = {"POSITION": (strip_p, "<f4", "VEC3"), "JOINTS_0": ([[0, 1, 0, 0]] * 4, "<u1", "VEC4"),
               "WEIGHTS_0": ([[0.5, 0.5, 0, 0]] * 4, "<f4", "VEC4")}
    d.mesh("Strip", skinned, mode=5)
    d.meshes[0]["primitives"].append({"attributes": dict(d.meshes[0]["primitives"][0]["attributes"]), "mode": 5})
    d.nodes = [{"name": "Rig", "children": [1, 2, 3]}, {"name": "Skin", "mesh": 0},
               {"name": "Bone0", "translation": [0, 1, 0], "children": [4]}, {"name": "Other"},
               {"name": "Bone1", "translation": [0, 1, 0]}, {"name": "Outside"}]
    if node_skin is not None:
        d.nodes[1]["skin"] = node_skin
    return d


def add_animation(d, name, channels):
    """channels: (node, path, interpolation, times, values, value type)"""
    samplers, out_channels = [], []
    for node, path, interpolation, times, values, kind in channels:
        sampler = {"input": d.accessor([[t] for t in times], "<f4", "SCALAR"),
                   "output": d.accessor(values, "<f4", kind)}
        if interpolation:
            sampler["interpolation"] = interpolation
        samplers.append(sampler)
        out_channels.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
    animation = {"channels": out_channels, "samplers": samplers}
    if name is not None:
        animation["name"] = name
    return animation


def sample(times, values, interpolation, t, rotation=False):
    times = np.asarray(times, np.float64)
    values = np.asarray(values, np.float64)
    keys = values[1::3] if interpolation == "CUBICSPLINE" else values
    if t <= times[0]:
        return keys[0]
    if t >= times[-1]:
        return keys[-1]
    k = int(np.searchsorted(times, t, side="right")) - 1
    t0, t1 = times[k], times[k + 1]
    u = (t - t0) / (t1 - t0)
    if interpolation == "STEP":
        return keys[k]
    if interpolation == "CUBICSPLINE":
        d = t1 - t0
        p0, m0, p1, m1 = values[3 * k + 1], values[3 * k + 2] * d, values[3 * (k + 1) + 1], values[3 * (k + 1)] * d
        return ((2 * u ** 3 - 3 * u ** 2 + 1) * p0 + (u ** 3 - 2 * u ** 2 + u) * m0 + (-2 * u ** 3 + 3 * u ** 2) * p1 +
                (u ** 3 - u ** 2) * m1)
    return keys[k] * (1 - u) + keys[k + 1] * u


h = math.sqrt(0.5)
wave = [
    (2, "translation", None, [0, 1, 2], [[0, 1, 0], [1, 2, 0], [3, 1, -1]], "VEC3"),
    (2, "rotation", "STEP", [0, 1, 2], [[0, 0, 0, 1], [0, 0, h, h], [0, h, 0, h]], "VEC4"),
    (4, "scale", "CUBICSPLINE", [0, 2], [[0, 0, 0], [1, 1, 1], [1, 2, 0], [0.5, 0, 1], [2, 3, 4], [0, 0, 0]], "VEC3"),
    (3, "translation", "LINEAR", [0.5, 1.5], [[-1, 0, 0], [1, 4, 2]], "VEC3"),
]
rig = rig_doc()
ibm = np.identity(4, np.float32)
ibm2 = np.identity(4, np.float32)
ibm2[3, :3] = [0, -2, 0]  # column-major: the translation is the last column, written last
rig.skins = [{"joints": [2, 4], "inverseBindMatrices": rig.accessor([ibm.ravel(), ibm2.ravel()], "<f4", "MAT4")}]
rig_animation = add_animation(rig, "wave", wave)
write_json("rig.gltf", {**rig.write("rig.gltf"), "skins": rig.skins, "animations": [rig_animation]})
rest = {2: ([0, 1, 0], [0, 0, 0, 1], [1, 1, 1]), 3: ([0, 0, 0], [0, 0, 0, 1], [1, 1, 1]), 4: ([0, 1, 0], [0, 0, 0, 1], [1, 1, 1])}
expected["pose"] = []
for t in (0.25, 0.5, 1.75):
    pose = {n: [list(map(float, v)) for v in trs] for n, trs in rest.items()}
    for node, path, interpolation, times, values, kind in wave:
        slot = {"translation": 0, "rotation": 1, "scale": 2}[path]
        pose[node][slot] = [float(x) for x in sample(times, values, interpolation or "LINEAR", t)]
    for n in (2, 3, 4):
        expected["pose"].append([t, n] + pose[n][0] + pose[n][1] + pose[n][2])

# Skins that fail the import, or bind as the document says.
def skin_file(name, skins, node_skin=0, nodes_extra=None):
    d = rig_doc(node_skin=node_skin)
    made = []
    for skin in skins:
        skin = dict(skin)
        if "matrices" in skin:
            values, dtype = skin.pop("matrices")
            skin["inverseBindMatrices"] = d.accessor(values, dtype, "MAT4")
        made.append(skin)
    doc = d.write(name)
    doc["skins"] = made
    if nodes_extra:
        doc["nodes"] += nodes_extra
    write_json(name, doc)


identity = list(np.identity(4).ravel())
skin_file("skin_count.gltf", [{"joints": [2, 4], "matrices": ([identity], "<f4")}])
skin_file("skin_u16.gltf", [{"joints": [2, 4], "matrices": ([[1] * 16, [1] * 16], "<u2")}])
skin_file("skin_outside.gltf", [{"joints": [2, 5]}])
skin_file("skin_range.gltf", [{"joints": [2, 9]}])
skin_file("skin_plain.gltf", [{"joints": [4, 2]}, {"joints": []}])
skin_file("skin_empty.gltf", [{"joints": [4, 2]}, {"joints": []}], node_skin=1)
skin_file("skin_seven.gltf", [{"joints": [4, 2]}, {"joints": []}], node_skin=7)
# A skin on a node whose mesh has no joint attributes.
d = rig_doc(node_skin=None)
d.mesh("Flat", {"POSITION": (tri, "<f4", "VEC3")})
doc = d.write("skin_nomesh.gltf")
doc["nodes"] = d.nodes[:6] + [{"name": "Flat", "mesh": 1, "skin": 0}]
doc["nodes"][0]["children"] = [1, 2, 3, 6]
doc["scenes"] = [{"nodes": [0]}]
doc["skins"] = [{"joints": [2]}]
write_json("skin_nomesh.gltf", doc)

# Clips: offsets and counts, rotation repair, and every skip.
clips = rig_doc(node_skin=None)
clip_list = [
    add_animation(clips, "offsets", [(2, "translation", None, [0, 1, 2.5], [[1, 2, 3], [4, 5, 6], [7, 8, 9]], "VEC3"),
                                     (3, "scale", None, [0, 0.5, 1, 2], [[1, 1, 1, 1]] * 4, "VEC4")]),
    add_animation(clips, "flip", [(2, "rotation", None, [0, 1], [[0, 0, 0, 2], [0, 0, 0, -2]], "VEC4")]),
    add_animation(clips, "zero", [(2, "rotation", None, [0, 1, 2], [[0, 0, 2, 0], [0, 0, 0, 0], [0, 0, 0, -3]], "VEC4")]),
    add_animation(clips, "cubic", [(2, "rotation", "CUBICSPLINE", [0, 1], [[0, 0, 0, 2]] * 6, "VEC4"),
                                   (3, "rotation", "CUBICSPLINE", [0, 1], [[0, 0, 0, 2]] * 5, "VEC4")]),
    add_animation(clips, None, [(2, "weights", None, [0, 1], [[1, 1, 1]] * 2, "VEC3"),
                                (5, "translation", None, [0, 1], [[1, 1, 1]] * 2, "VEC3"),
                                (2, "translation", None, [0, 1], [[1, 1, 1]] * 2, "VEC3"),
                                (2, "translation", None, [0, 1], [[1, 1, 1]] * 2, "VEC3"),
                                (2, "rotation", None, [0, 1], [[1, 1, 1]] * 2, "VEC3"),
                                (3, "scale", "step", [0, 4], [[2, 2, 2]] * 2, "VEC3"),
                                (3, "scale", None, [0, 1], [[1, 1, 1]] * 2, "VEC3")]),
    add_animation(clips, "none", [(2, "weights", None, [0, 1], [[1, 1, 1]] * 2, "VEC3")]),
]
skips = clip_list[4]
skips["channels"][2]["sampler"] = 2
skips["samplers"][2]["input"] = clips.accessor([[0, 1], [1, 2]], "<f4", "VEC2")  # times not SCALAR
skips["samplers"][3]["output"] = clips.accessor([[1, 1, 1]] * 2, "<u2", "VEC3")  # values not FLOAT
skips["channels"][6]["sampler"] = 9  # no such sampler
write_json("clips.gltf", {**clips.write("clips.gltf"), "animations": clip_list})

# ---- Hostile files (also fuzzer seeds): each gives a graph, or null after a level-2 line. "hostile <file>".
hostile = []


def hostile_file(name, doc):
    write_json(name, doc)
    hostile.append(name)


d = Doc()
d.mesh("NaN", {"POSITION": ([[float("nan"), 0, 0], [1, 0, 0], [0, 1, 0]], "<f4", "VEC3")})
hostile_file("nan_positions.gltf", d.write("nan_positions.gltf"))
d = Doc()
d.mesh("Big", {"POSITION": (tri, "<f4", "VEC3")})
d.meshes[0]["primitives"][0]["indices"] = d.accessor([0, 1, 2 ** 31], "<u4", "SCALAR")
hostile_file("big_index.gltf", d.write("big_index.gltf"))
d = Doc()
d.mesh("Wide", {"POSITION": (tri, "<f4", "VEC3")})
d.accessors[0]["count"] = 2 ** 31  # far past its bufferView
hostile_file("huge_count.gltf", d.write("huge_count.gltf"))
for kind, payload in (("png", red[:40] + b"\xff" * 20), ("jpeg", b"\xff\xd8\xff\xe0" + b"\0" * 30)):
    d = Doc()
    d.mesh("Damaged", {"POSITION": (tri, "<f4", "VEC3")})
    d.meshes[0]["primitives"][0]["material"] = 0
    doc = d.write(f"bad_{kind}.gltf")
    doc.update({"images": [{"uri": f"data:image/{kind};base64," + base64.b64encode(payload).decode()}],
                "textures": [{"source": 0}], "materials": [{"name": "Damaged",
                                                             "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}]})
    hostile_file(f"bad_{kind}.gltf", doc)
d = rig_doc()
nan_times = d.accessor([[float("nan")], [1], [float("nan")]], "<f4", "SCALAR")
values = d.accessor([[1, 1, 1]] * 2, "<f4", "VEC3")
doc = d.write("anim_hostile.gltf")
doc["skins"] = [{"joints": [2, 4]}]
doc["animations"] = [{"channels": [{"sampler": s_index, "target": {"node": node, "path": "translation"}}
                                   for s_index, node in ((0, 2), (1, 2), (2, 4), (3, 2), (-1, 2), (2147483647, 2),
                                                         (0, 2147483647), (0, -1))],
                      "samplers": [{"input": nan_times, "output": values},  # counts out of step, NaN times
                                   {"input": 2147483647, "output": values},
                                   {"input": nan_times, "output": -1, "interpolation": "CUBICSPLINE"},
                                   {"input": nan_times, "output": values, "interpolation": "CUBICSPLINE"}]}]
hostile_file("anim_hostile.gltf", doc)
d = rig_doc()
doc = d.write("skin_hostile.gltf")
doc["skins"] = [{"joints": [2, 4], "inverseBindMatrices": 2147483647}]
hostile_file("skin_hostile.gltf", doc)

# One line a fact, numbers in repr form: "accessor <index> <count> <components> <values...>", then
# "turned <position> <rotation x y z w> <scale>", "colours <R G B A of COLOR_0, then COLOR_1, per vertex>",
# "seven_normals" and "strip_normals" <x y z per vertex>, "pose <t> <node> <translation rotation scale>",
# "refusal <file> <line>".
with open(os.path.join(out, "expected.txt"), "w") as f:
    for i, a in enumerate(expected["accessors"]):
        f.write(" ".join(["accessor", str(i), str(a["count"]), str(a["components"])] + [repr(v) for v in a["values"]]) + "\n")
    t = expected["turned"]
    f.write(" ".join(["turned"] + [repr(float(v)) for v in t["position"] + t["rotation"] + t["scale"]]) + "\n")
    for key in ("colours", "seven_normals", "strip_normals"):
        f.write(" ".join([key] + [repr(float(v)) for v in np.asarray(expected[key]).ravel()]) + "\n")
    for row in expected["pose"]:
        f.write(" ".join(["pose"] + [repr(float(v)) for v in row]) + "\n")
    for name, line in refusals:
        f.write("refusal " + name + " " + line + "\n")
    for name in hostile:
        f.write("hostile " + name + "\n")
