#!/usr/bin/env python3
"""The program plays two packed games whose included files are glTF models.

gltf_meshes.wad: cube.glb (24 positions, 36 indices, texture coordinates, a textured double-sided MASK
material) and strip.gltf (a triangle strip whose material's base texture is deep.png, a 16-bit RGBA PNG that
python3-png writes, beside it). The create event prints the cube's material parameters, each mesh's primitive
type and vertex count, the strip material's name and its texture's size (3 × 2: the 16-bit file decoded; one
that does not decode leaves the 1 × 1 white texture), and the cube's vertex 0 normal and tangent read back
through buffer_create_from_vertex_buffer. No script call reads a texture's texels, so the 16-bit values
themselves (each channel keeps its high byte) are checked by the importer's unit tests. The expected normal is the importer's documented normal generation done in
numpy float32; the expected tangent is npm mikktspace's (under node) for the same unindexed stream.

gltf_rig.wad: rig.gltf of the fixture writer (a two-joint skinned strip and the clip "wave"). The create event
prints the clip names, the clip's duration and the skinned mesh's joint count, then applies the clip at
t = 0.25, 0.5 and 1.75 and prints the bones' local transforms; the expected poses are three.js's (its
GLTFLoader and AnimationMixer under node, three_pose_oracle.mjs) for the same file.

usage: gltf_content_program_test.py TESSALUNE ZTPACK NODE MIKKTSPACE_DIR THREE_DIR"""
import base64
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
import png as pypng

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, node, mikktspace, three = sys.argv[1:6]


def png(width, height, rgba):
    raw = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def glb(doc, binary):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


# ---- The cube: 4 corners a face, face UVs, 36 indices; the image lives in the BIN chunk.
positions, uvs, indices = [], [], []
for axis in range(3):
    for sign in (1, -1):
        u_axis, v_axis = (axis + 1) % 3, (axis + 2) % 3
        base = len(positions)
        for (u, v) in ((0, 0), (1, 0), (1, 1), (0, 1)):
            p = [0.0, 0.0, 0.0]
            p[axis] = 0.5 * sign
            p[u_axis] = (u - 0.5) * sign
            p[v_axis] = v - 0.5
            positions.append(p)
            uvs.append([u, v])
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
positions = np.array(positions, np.float32)
uvs = np.array(uvs, np.float32)
image = png(2, 2, bytes([255, 0, 0, 255, 0, 255, 0, 40, 0, 0, 255, 255, 255, 255, 255, 0]))
parts = [positions.tobytes(), uvs.tobytes(), np.array(indices, np.uint16).tobytes(), image]
offsets, blob = [], b""
for part in parts:
    blob += b"\0" * (-len(blob) % 4)
    offsets.append(len(blob))
    blob += part
cube = {
    "asset": {"version": "2.0"},
    "buffers": [{"byteLength": len(blob)}],
    "bufferViews": [{"buffer": 0, "byteOffset": o, "byteLength": len(p)} for o, p in zip(offsets, parts)],
    "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 24, "type": "VEC3", "min": [-0.5] * 3, "max": [0.5] * 3},
        {"bufferView": 1, "componentType": 5126, "count": 24, "type": "VEC2"},
        {"bufferView": 2, "componentType": 5123, "count": 36, "type": "SCALAR"},
    ],
    "images": [{"bufferView": 3, "mimeType": "image/png"}],
    "samplers": [{"magFilter": 9728, "minFilter": 9728}],
    "textures": [{"source": 0, "sampler": 0}],
    "materials": [{"name": "Crate", "alphaMode": "MASK", "alphaCutoff": 0.25, "doubleSided": True,
                   "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "baseColorFactor": [1, 0.5, 0.25, 1],
                                            "metallicFactor": 0.125, "roughnessFactor": 0.75}}],
    "meshes": [{"name": "Cube", "primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2,
                                                "material": 0}]}],
    "nodes": [{"name": "Cube", "mesh": 0}],
    "scenes": [{"nodes": [0]}],
    "scene": 0,
}
strip_blob = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], [2, 0, 0]], np.float32).tobytes()
strip = {
    "asset": {"version": "2.0"},
    "buffers": [{"byteLength": len(strip_blob),
                 "uri": "data:application/octet-stream;base64," + base64.b64encode(strip_blob).decode()}],
    "bufferViews": [{"buffer": 0, "byteLength": len(strip_blob)}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 5, "type": "VEC3"}],
    "images": [{"uri": "deep.png"}],
    "textures": [{"source": 0}],
    "materials": [{"name": "Deep", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "mode": 5, "material": 0}]}],
    "nodes": [{"name": "Strip", "mesh": 0}],
    "scenes": [{"nodes": [0]}],
}
deep_png = io.BytesIO()
pypng.Writer(3, 2, greyscale=False, alpha=True, bitdepth=16).write(
    deep_png, [[0x8040, 0x10FF, 0xFFFF, 0xFFFF] * 3, [0x0102, 0xFEFF, 0x7F80, 0xFFFF] * 3])

# Vertex normals as the importer makes them: each vertex's sum starts at (0, 0, 1), unit face normals are added,
# the sum is normalised (float32); then the stream is unindexed.
normals = np.tile(np.array([0, 0, 1], np.float32), (24, 1))
for t in range(12):
    a, b, c = indices[3 * t:3 * t + 3]
    f = np.cross(positions[b] - positions[a], positions[c] - positions[a])
    f = f * (np.float32(1) / np.sqrt(np.float32(np.dot(f, f))))
    normals[[a, b, c]] += f
normals = np.array([n * (np.float32(1) / np.sqrt(np.float32(np.dot(n, n)))) if np.dot(n, n) > 0 else [0, 0, 1]
                    for n in normals], np.float32)


def mikktspace_tangents(folder):
    stream = np.array(indices)
    data = struct.pack("<I", 36) + positions[stream].tobytes() + normals[stream].tobytes() + uvs[stream].tobytes()
    with open(os.path.join(folder, "corners.bin"), "wb") as f:
        f.write(data)
    subprocess.run([node, os.path.join(here, "mikktspace_oracle.js"), mikktspace, os.path.join(folder, "corners.bin"),
                    os.path.join(folder, "tangents.bin")], check=True)
    return np.fromfile(os.path.join(folder, "tangents.bin"), np.float32).reshape(-1, 4)


def project_of(name, functions, included):
    return {
        "name": name,
        "scripts": [{"source": "gltf.zasm"}],
        "objects": [{"name": "obj_" + f.name, "visible": False, "events": [{"event": "ev_create", "function": f.name}]}
                    for f in functions],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_" + f.name, "x": 0, "y": 0} for f in functions]}]}],
        "included_files": [{"file": f} for f in included],
    }


def play(folder, wad_name, project, functions, expected, tolerance):
    """Packs and plays the project; checks every "m: <label> <value>" line against expected (numbers within the
    tolerance, texts exactly)."""
    with open(os.path.join(folder, "gltf.zasm"), "w") as f:
        f.write("".join(function.text() for function in functions))
    os.makedirs(os.path.join(folder, "assets"), exist_ok=True)
    wad = pack_project(ztpack, folder, project, os.path.join("assets", wad_name))
    if wad is None:
        return
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                         env=env, cwd=folder)
    output = run.stdout + run.stderr
    check(wad_name + " exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
    got = {}
    for line in output.splitlines():
        if line.startswith("m: "):
            label, _, value = line[3:].rpartition(" ")
            got[label] = value
    for label, want in expected.items():
        value = got.get(label)
        if isinstance(want, str):
            ok = value == want
        else:
            try:
                ok = abs(float(value) - want) <= tolerance
            except (TypeError, ValueError):
                ok = False
        check(label, ok, f"got {value!r}, want {want!r}")
    check(wad_name + " line count", len(got) == len(expected), "%d lines of %d\n%s" % (len(got), len(expected), output))
    check(wad_name + " no sanitizer report", "Sanitizer" not in output, output)


def number(s, value):
    return s.call("string_format", value, 0, 7)


with tempfile.TemporaryDirectory() as folder:
    tangents = mikktspace_tangents(folder)
    # ---- Meshes and materials.
    expected = {}
    s = ZtirFunction("on_meshes")
    scene = s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", "cube.glb")
    material = s.method(scene, "getMaterial", 0.0)
    s.show("material name", s.method(material, "getName"))
    expected["material name"] = "Crate"
    factor = s.method(material, "getFloatArray", "zt_BaseColorFactor")
    for i, v in enumerate((1, 0.5, 0.25, 1)):
        s.show(f"base colour {i}", number(s, s.call("array_get", factor, float(i))))
        expected[f"base colour {i}"] = v
    for name, v in (("zt_MetallicFactor", 0.125), ("zt_RoughnessFactor", 0.75), ("zt_NormalScale", 1.0)):
        s.show(name, number(s, s.call("array_get", s.method(material, "getFloatArray", name), 0.0)))
        expected[name] = v
    s.show("alpha mode", s.method(material, "getInt", "zt_AlphaMode"))
    expected["alpha mode"] = 1
    s.show("cull mode", s.method(material, "getCullMode"))
    expected["cull mode"] = 0
    s.show("alpha test ref", s.method(material, "getAlphaTestRef"))
    expected["alpha test ref"] = 63
    s.show("alpha test enable", s.method(material, "getAlphaTestEnable"))
    expected["alpha test enable"] = 1
    s.show("blend enable", s.method(material, "getBlendEnable"))
    expected["blend enable"] = 0
    mesh = s.method(s.method(s.method(scene, "getNode", "Cube"), "getMeshComponent"), "getMesh")
    s.show("cube primitive type", s.get(mesh, "primitiveType"))
    expected["cube primitive type"] = 4
    vertices = s.get(mesh, "vertexBuffer")
    s.show("cube vertex count", s.call("vertex_get_number", vertices))
    expected["cube vertex count"] = 36
    buffer = s.call("buffer_create_from_vertex_buffer", vertices, 0, 1)
    # Stride 52: normal at 16, tangent at 36.
    for i, c in enumerate("xyz"):
        s.show(f"normal {c}", number(s, s.call("buffer_peek", buffer, 16 + 4 * i, 8)))
        expected[f"normal {c}"] = float(normals[indices[0]][i])
    for i, c in enumerate("xyzw"):
        s.show(f"tangent {c}", number(s, s.call("buffer_peek", buffer, 36 + 4 * i, 8)))
        expected[f"tangent {c}"] = float(tangents[0][i])
    strip_scene = s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", "strip.gltf")
    strip_mesh = s.method(s.method(s.method(strip_scene, "getNode", "Strip"), "getMeshComponent"), "getMesh")
    strip_material = s.method(strip_scene, "getMaterial", 0.0)
    s.show("strip material name", s.method(strip_material, "getName"))
    expected["strip material name"] = "Deep"
    deep_texture = s.method(strip_material, "getTexture", "zt_BaseTexture")
    s.show("deep texture width", s.call("texture_get_width", deep_texture))
    expected["deep texture width"] = 3
    s.show("deep texture height", s.call("texture_get_height", deep_texture))
    expected["deep texture height"] = 2
    s.show("strip primitive type", s.get(strip_mesh, "primitiveType"))
    expected["strip primitive type"] = 5
    s.show("strip vertex count", s.call("vertex_get_number", s.get(strip_mesh, "vertexBuffer")))
    expected["strip vertex count"] = 5
    s.call("game_end", 0)
    with open(os.path.join(folder, "cube.glb"), "wb") as f:
        f.write(glb(cube, blob))
    with open(os.path.join(folder, "strip.gltf"), "w") as f:
        json.dump(strip, f)
    with open(os.path.join(folder, "deep.png"), "wb") as f:
        f.write(deep_png.getvalue())
    play(folder, "gltf_meshes.wad", project_of("glTF Meshes", [s], ["cube.glb", "strip.gltf", "deep.png"]), [s],
         expected, 2e-6)

    # ---- The rig and its clip, from the fixture writer.
    fixtures = os.path.join(folder, "fixtures")
    subprocess.run([sys.executable, os.path.join(here, "make_fixtures.py"), fixtures], check=True)
    with open(os.path.join(fixtures, "rig.gltf")) as f, open(os.path.join(folder, "rig.gltf"), "w") as g:
        g.write(f.read())
    posed = subprocess.run([node, os.path.join(here, "three_pose_oracle.mjs"), three, os.path.join(folder, "rig.gltf"),
                            "wave", "Bone0,Other,Bone1", "0.25,0.5,1.75"], capture_output=True, text=True, check=True)
    poses = [[float(w[0]), w[1]] + [float(v) for v in w[2:]] for w in (line.split() for line in posed.stdout.splitlines())]
    check("three.js posed 9 nodes", len(poses) == 9, posed.stdout + posed.stderr)
    expected = {}
    functions = []
    s = ZtirFunction("on_rig")
    scene = s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", "rig.gltf")
    s.set("%global", "rig", scene)
    clips = s.method(scene, "getAnimationNames")
    s.show("clip count", s.call("array_length", clips))
    expected["clip count"] = 1
    s.show("clip 0", s.call("array_get", clips, 0.0))
    expected["clip 0"] = "wave"
    s.show("wave duration", number(s, s.get(s.method(scene, "getAnimation", "wave"), "duration")))
    expected["wave duration"] = 2.0
    skin = s.method(s.method(scene, "getNode", "Skin"), "getSkinnedMeshComponent")
    s.show("joint count", s.get(skin, "jointCount"))
    expected["joint count"] = 2
    functions.append(s)
    for k, t in enumerate((0.25, 0.5, 1.75)):
        s = ZtirFunction(f"on_pose_{k}")
        scene = s.get("%global", "rig")
        s.method(scene, "applyAnimation", "wave", t)
        s.method(scene, "update", 0.0)
        for row in (r for r in poses if r[0] == t):
            name = row[1]
            bone = s.method(scene, "getNode", name)
            for label, getter, fields, values in (("position", "getLocalPosition", "xyz", row[2:5]),
                                                  ("rotation", "getLocalRotation", "xyzw", row[5:9]),
                                                  ("scale", "getLocalScale", "xyz", row[9:12])):
                vector = s.method(bone, getter)
                for field, value in zip(fields, values):
                    s.show(f"{t} {name} {label} {field}", number(s, s.get(vector, field)))
                    expected[f"{t} {name} {label} {field}"] = value
        if k == 2:
            s.call("game_end", 0)
        functions.append(s)
    play(folder, "gltf_rig.wad", project_of("glTF Rig", functions, ["rig.gltf"]), functions, expected, 1e-4)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: the cube's material, meshes and vertex 0, and the rig's poses")
