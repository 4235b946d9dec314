#!/usr/bin/env python3
"""The program loads damaged models through ZT3D_Scene.loadGltf: each names what it refers to that the file does
not have, or a value glTF forbids, in a line that gives the index or value, and imports with what stands in for
it (a primitive's material 5 of 1, a texture 999, an image source 2^31 - 1, a sampler -4, a scene -5, a node's
mesh, skin, camera and light out of range, a camera with znear 0, zfar -1 and aspectRatio 0, an orthographic one
with xmag 0, a skin that lists one joint 100,000 times). Models that are whole import without such a line. Each
model is loaded by its own create event, which prints its node count. Run with rendering off.

usage: gltf_references_program_test.py TESSALUNE ZTPACK"""
import base64
import json
import os
import struct
import sys
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, play_headless, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = map(os.path.abspath, sys.argv[1:3])


def data_uri(data, kind="application/octet-stream"):
    return f"data:{kind};base64," + base64.b64encode(data).decode()


def png(width, height):
    """An opaque white RGBA PNG."""
    rows = b"".join(b"\0" + b"\xff" * (4 * width) for _ in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


ASSET = {"asset": {"version": "2.0"}}
TRIANGLE = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)


def model(primitive=None, **members):
    """One node with a one-triangle mesh (its primitive updated with `primitive`) in scene 0, and the members."""
    doc = {**ASSET, "buffers": [{"byteLength": 36, "uri": data_uri(TRIANGLE)}],
           "bufferViews": [{"buffer": 0, "byteLength": 36}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                          "min": [0, 0, 0], "max": [1, 1, 0]}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, **(primitive or {})}]}],
           "nodes": [{"name": "Tri", "mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0}
    doc.update(members)
    return doc


def textured(texture):
    """A material whose base colour is texture 0, given as `texture`, over a 1 x 1 PNG."""
    return model({"material": 0}, materials=[{"name": "Hull", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
                 textures=[texture], images=[{"uri": data_uri(png(1, 1), "image/png")}])


def camera(kind, values):
    return {**ASSET, "cameras": [{"type": kind, kind: values}], "nodes": [{"name": "Eye", "camera": 0}],
            "scenes": [{"nodes": [0]}], "scene": 0}


# (name, document, node count printed, lines the import writes: all of them, each in full)
CASES = [
    ("material", model({"material": 5}, materials=[{"name": "Only"}]), 1,
     ["Mesh 0 primitive 0 material 5 out of range (the file has 1), using the default material"]),
    ("texture", model({"material": 0}, materials=[{"name": "Hull", "pbrMetallicRoughness":
                                                   {"baseColorTexture": {"index": 999}}}]), 1,
     ["Texture index 999 out of range for material Hull (the file has 0), using the default texture"]),
    ("source", textured({"source": 2 ** 31 - 1}), 1,
     ["Texture 0 source 2147483647 out of range (the file has 1 images)",
      "Texture 0 has no source image for material Hull"]),
    ("sampler", textured({"source": 0, "sampler": -4}), 1,
     ["Texture 0 sampler -4 out of range (the file has 0), using repeat and linear filtering"]),
    ("scene", {**ASSET, "nodes": [{"name": "A"}], "scenes": [{"nodes": [0]}], "scene": -5}, 1,
     ["Scene index -5 out of range (the file has 1), using first scene"]),
    ("node references", {**ASSET, "nodes": [{"name": "N", "mesh": 3, "skin": 9, "camera": -2,
                                             "extensions": {"KHR_lights_punctual": {"light": 4}}}],
                         "scenes": [{"nodes": [0]}], "scene": 0}, 1,
     ["Node 0 mesh 3 out of range (the file has 0), ignored",
      "Node 0 skin 9 out of range (the file has 0), ignored",
      "Node 0 camera -2 out of range (the file has 0), ignored",
      "Node 0 light 4 out of range (the file has 0), ignored"]),
    ("perspective", camera("perspective", {"yfov": 0.5, "znear": 0, "zfar": -1, "aspectRatio": 0}), 1,
     ["Camera 0 aspectRatio 0 is not above 0 (0 takes the viewport's), using 0",
      "Camera 0 znear 0 is not above 0, using 0.1",
      "Camera 0 zfar -1 is not above znear, using 0"]),
    ("negative yfov", camera("perspective", {"yfov": -1, "znear": 0.1, "zfar": 0.05}), 1,
     ["Camera 0 yfov -1 is not above 0, using 1.0471975511965976",
      "Camera 0 zfar 0.05 is not above znear, using 0"]),
    ("orthographic", camera("orthographic", {"xmag": 0, "ymag": 2, "znear": -1, "zfar": 10}), 1,
     ["Camera 0 xmag 0 is 0 or not finite, using 10", "Camera 0 znear -1 is below 0, using 0.1"]),
    ("repeated joints", {**ASSET, "skins": [{"joints": [1] * 100000 + [2, 2]}],
                         "nodes": [{"name": "Body", "children": [1, 2], "skin": 0}, {"name": "J1"}, {"name": "J2"}],
                         "scenes": [{"nodes": [0]}], "scene": 0}, 3,
     ["Skin 0 lists joint node 1 100000 times (2 nodes repeat); joints must be unique",
      "Node 0 references skin 0, but has no skinned mesh primitives"]),
    # Whole models: an absent aspect ratio, zfar, material, sampler and scene say nothing.
    ("whole camera", camera("perspective", {"yfov": 0.5, "znear": 0.1}), 1, []),
    ("whole texture", textured({"source": 0}), 1, []),
    ("whole", model({}, scene=0), 1, []),
]

# Lines of the import that are not about references: what the runtime says around each load.
QUIET = ("m: ", "Startup:", "Loading", "Framework", "Audio", "Failed to load fallback", "'inverseBindMatrices'")

functions = []
for index, (name, document, nodes, lines) in enumerate(CASES):
    s = ZtirFunction(f"on_case{index}")
    s.show(f"{name} loading")
    s.show(f"{name} nodeCount", s.get(s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", f"case{index}.gltf"),
                                      "nodeCount"))
    functions.append(s)
ending = ZtirFunction("on_end")
ending.call("game_end", 0)
functions.append(ending)

with tempfile.TemporaryDirectory() as folder:
    for index, (_, document, _, _) in enumerate(CASES):
        with open(os.path.join(folder, f"case{index}.gltf"), "w") as f:
            json.dump(document, f)
    with open(os.path.join(folder, "references.zasm"), "w") as f:
        f.write("".join(function.text() for function in functions))
    project = {
        "name": "glTF References",
        "scripts": [{"source": "references.zasm"}],
        "objects": [{"name": "obj_" + f.name, "visible": False,
                     "events": [{"event": "ev_create", "function": f.name}]} for f in functions],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_" + f.name, "x": 0, "y": 0} for f in functions]}]}],
        "included_files": [{"file": f"case{index}.gltf"} for index in range(len(CASES))],
    }
    os.makedirs(os.path.join(folder, "assets"))
    packed, wad = run_ztpack(ztpack, folder, project, os.path.join("assets", "gltf_references.wad"))
    check("packed", packed.returncode == 0, packed.stdout + packed.stderr)
    if packed.returncode == 0:
        output, _ = play_headless(tessalune, [wad], os.path.join(folder, "data"), folder)
        # The lines between one case's "loading" line and its node count are that import's.
        written, current = {}, None
        for line in (line.rstrip() for line in output.splitlines()):
            if line.startswith("m: ") and line.endswith(" loading"):
                current = line[3:-len(" loading")]
                written[current] = {"lines": []}
            elif current and line.startswith(f"m: {current} nodeCount "):
                written[current]["nodes"] = line.split()[-1]
                current = None
            elif current and line.strip() and not line.startswith(QUIET):
                written[current]["lines"].append(line)
        for name, _, nodes, lines in CASES:
            got = written.get(name, {})
            check(f"{name}: node count", got.get("nodes") == str(nodes), f"got {got}")
            check(f"{name}: lines", got.get("lines") == lines, f"got {got.get('lines')}, want {lines}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d models" % len(CASES))
