#!/usr/bin/python3
"""Writes cubes.gltf beside this file: two unit cubes, one a face colour apart from the other, with every
face wound counter-clockwise seen from outside and its own normal. "Painted" has the material "Paint";
"Plain" has no material, so it draws with the default one. The buffer is a data URI inside the file.

Run it from anywhere to rewrite the file; the same bytes come out every time."""
import base64
import json
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent

# (normal, the face's two edge directions in counter-clockwise order seen from outside)
FACES = (((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
         ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
         ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0), (1, 0, 0)))
WARM = ((0.95, 0.30, 0.20), (0.80, 0.20, 0.15), (0.98, 0.75, 0.25), (0.70, 0.45, 0.10), (0.95, 0.55, 0.30),
        (0.60, 0.15, 0.25))
COOL = ((0.25, 0.55, 0.95), (0.15, 0.35, 0.75), (0.45, 0.90, 0.85), (0.10, 0.45, 0.55), (0.55, 0.65, 0.98),
        (0.30, 0.25, 0.70))


def cube(colours):
    """Positions, normals, colours and indices of a cube of side 1 about the origin."""
    positions, normals, rgba, indices = [], [], [], []
    for (n, u, v), colour in zip(FACES, colours):
        base = len(positions)
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            positions.append([0.5 * n[i] + 0.5 * a * u[i] + 0.5 * b * v[i] for i in range(3)])
            normals.append(list(n))
            rgba.append(list(colour) + [1.0])
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, rgba, indices


def document():
    data, views, accessors, meshes = b"", [], [], []

    def add(blob, count, kind, component, extra=None):
        nonlocal data
        target = 34963 if kind == "SCALAR" else 34962  # index or vertex data
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(blob), "target": target})
        data += blob + b"\0" * (-len(blob) % 4)
        accessor = {"bufferView": len(views) - 1, "componentType": component, "count": count, "type": kind}
        accessor.update(extra or {})
        accessors.append(accessor)
        return len(accessors) - 1

    for name, colours, material in (("Painted", WARM, 0), ("Plain", COOL, None)):
        positions, normals, rgba, indices = cube(colours)
        flat = lambda rows: [c for row in rows for c in row]  # noqa: E731
        primitive = {"attributes": {
            "POSITION": add(struct.pack("<%df" % (3 * len(positions)), *flat(positions)), len(positions), "VEC3",
                            5126, {"min": [-0.5] * 3, "max": [0.5] * 3}),
            "NORMAL": add(struct.pack("<%df" % (3 * len(normals)), *flat(normals)), len(normals), "VEC3", 5126),
            "COLOR_0": add(struct.pack("<%df" % (4 * len(rgba)), *flat(rgba)), len(rgba), "VEC4", 5126)},
            "indices": add(struct.pack("<%dH" % len(indices), *indices), len(indices), "SCALAR", 5123)}
        if material is not None:
            primitive["material"] = material
        meshes.append({"name": name, "primitives": [primitive]})
    return {
        "asset": {"version": "2.0", "generator": "make_models.py"},
        "scene": 0,
        "scenes": [{"name": "Cubes", "nodes": [0, 1]}],
        "nodes": [{"name": "Painted", "mesh": 0, "translation": [-0.8, 0.0, 0.0]},
                  {"name": "Plain", "mesh": 1, "translation": [0.8, 0.0, 0.0]}],
        "materials": [{"name": "Paint", "pbrMetallicRoughness": {"baseColorFactor": [1.0, 1.0, 1.0, 1.0],
                                                                 "metallicFactor": 0.0}}],
        "meshes": meshes,
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": views,
        "accessors": accessors,
    }


if __name__ == "__main__":
    (HERE / "cubes.gltf").write_text(json.dumps(document(), indent=1) + "\n")
