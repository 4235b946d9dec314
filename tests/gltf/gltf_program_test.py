#!/usr/bin/env python3
"""The program plays a packed game whose included files are a glTF scene (a data URI buffer, a matrix node, a
camera, a spot light, two roots) and a broken GLB. Its create event loads the scene through
ZT3D_Scene.loadGltf and prints every node's name and local position, rotation and scale, the camera's and
the light's fields, then loads the broken file and a missing one and prints what they gave (undefined); the
missing file's line names the save area's and the bundle's paths. A second game, whose name cannot name a
save folder, loads the scene from the bundle with no refusal line from the save area it has not got.
The expected node names, local transforms (the matrix node decomposed) and camera fields are what
@gltf-transform/core 4.5.1 (fetched at configure, integrity-checked) reads from the same file under node, within
1e-6; the light's fields are the authored values in float32 (numpy), since KHR_lights_punctual is not in that
package. Run with rendering off.

usage: gltf_program_test.py TESSALUNE ZTPACK NODE GLTF_TRANSFORM_MODULES"""
import base64
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, node, modules = sys.argv[1:5]
f32 = lambda v: float(np.float32(v))  # noqa: E731

# The matrix node: a turn about (1, 2, 2)/3 by 0.9 radians, scale (0.5, 2, 3), translation (4, -5, 6).
axis = np.array([1.0, 2.0, 2.0]) / 3.0
turn = list(axis * math.sin(0.45)) + [math.cos(0.45)]
x, y, z, w = turn
rotation = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
matrix = np.identity(4)
matrix[:3, :3] = rotation @ np.diag([0.5, 2.0, 3.0])
matrix[:3, 3] = [4.0, -5.0, 6.0]

blob = np.arange(6, dtype=np.float32).tobytes()
scene = {
    "asset": {"version": "2.0"},
    "extensionsUsed": ["KHR_lights_punctual"],
    "extensions": {"KHR_lights_punctual": {"lights": [
        {"type": "spot", "color": [1, 0.5, 0], "intensity": 5, "range": 20,
         "spot": {"innerConeAngle": 0.3, "outerConeAngle": 0.6}}]}},
    "buffers": [{"byteLength": len(blob),
                 "uri": "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
    "bufferViews": [{"buffer": 0, "byteLength": len(blob)}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC3"}],
    "cameras": [{"type": "perspective", "perspective": {"yfov": 0.7, "aspectRatio": 1.5, "znear": 0.1,
                                                        "zfar": 100}}],
    "nodes": [
        {"name": "Body", "matrix": matrix.T.ravel().tolist(), "children": [2]},
        {"name": "Eye", "translation": [0, 1.5, -3], "camera": 0},
        {"name": "Lamp", "rotation": [0, 0.6, 0, 0.8], "scale": [1, 1, 2],
         "extensions": {"KHR_lights_punctual": {"light": 0}}},
    ],
    "scene": 0,
    "scenes": [{"nodes": [1, 0]}],
}
light = {"type": 2, "intensity": 5, "range": 20, "innerConeAngle": 0.3, "outerConeAngle": 0.6}
# A GLB whose BIN chunk claims 8 bytes more than the container holds.
text = json.dumps({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 8}]}).encode()
text += b" " * (-len(text) % 4)
body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", 16, 0x004E4942) + bytes(8)
broken = struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body

workdir = tempfile.TemporaryDirectory()
folder = workdir.name
os.makedirs(os.path.join(folder, "authored"))
with open(os.path.join(folder, "authored", "scene.gltf"), "w") as f:
    json.dump(scene, f)
oracle = subprocess.run([node, os.path.join(here, "gltf_transform_oracle.mjs"), modules,
                         os.path.join(folder, "authored", "scene.gltf")], capture_output=True, text=True, timeout=120)
if oracle.returncode != 0:
    print("the oracle failed:\n" + oracle.stdout + oracle.stderr)
    sys.exit(1)
expected = json.loads(oracle.stdout.splitlines()[-1])  # label -> float, or text
nodes = [expected[f"name {i}"] for i in range(int(expected["node count"]))]
camera = ("projection", "fovY", "aspectRatio", "near", "far")
# Not in the core package: the light, as authored, in float32, and its colour (1, 0.5, 0) packed as the runtime
# packs colours (red in the low byte).
light = {"type": 2, "intensity": 5, "range": 20, "innerConeAngle": 0.3, "outerConeAngle": 0.6}
functions = []
s = ZtirFunction("on_load")
loaded = s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", "scene.gltf")
s.set("%global", "gltf_scene", loaded)
names = s.method(loaded, "getNodeNames")
s.show("node count", s.call("array_length", names))
for i in range(len(nodes)):
    s.show(f"name {i}", s.call("array_get", names, float(i)))
functions.append(s)
for i, name in enumerate(nodes):
    s = ZtirFunction(f"on_node_{i}")
    node = s.method(s.get("%global", "gltf_scene"), "getNode", float(i))
    for label, getter, fields in (("position", "getLocalPosition", "xyz"), ("rotation", "getLocalRotation", "xyzw"),
                                  ("scale", "getLocalScale", "xyz")):
        vector = s.method(node, getter)
        for field in fields:
            s.show(f"{name} {label} {field}", s.call("string_format", s.get(vector, field), 0, 7))
    functions.append(s)
s = ZtirFunction("on_components")
loaded = s.get("%global", "gltf_scene")
eye = s.method(s.method(loaded, "getNode", "Eye"), "getCameraComponent")
for field in camera:
    s.show(f"camera {field}", s.call("string_format", s.method(eye, "get" + field[0].upper() + field[1:]), 0, 7))
lamp = s.method(s.method(loaded, "getNode", "Lamp"), "getLightComponent")
for field, value in light.items():
    s.show(f"light {field}", s.call("string_format", s.method(lamp, "get" + field[0].upper() + field[1:]), 0, 7))
    expected[f"light {field}"] = f32(value)
s.show("light color", s.method(lamp, "getColor"))
expected["light color"] = str(255 | 128 << 8)
s.show("broken", s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", "broken.glb"))
expected["broken"] = "undefined"
s.show("missing", s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", "missing.gltf"))
expected["missing"] = "undefined"
s.call("game_end", 0)
functions.append(s)

project = {
    "name": "glTF Nodes",
    "scripts": [{"source": "gltf.zasm"}],
    "objects": [{"name": "obj_" + f.name, "visible": False, "events": [{"event": "ev_create", "function": f.name}]}
                for f in functions],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_" + f.name, "x": 0, "y": 0} for f in functions]}]}],
    "included_files": [{"file": "authored/scene.gltf", "path": "scene.gltf"}, {"file": "broken.glb"}],
}


def same(label, got, want):
    if isinstance(want, str):
        return got == want
    try:
        return abs(float(got) - want) <= 1e-6
    except ValueError:
        return False


with workdir:
    with open(os.path.join(folder, "broken.glb"), "wb") as f:
        f.write(broken)
    with open(os.path.join(folder, "gltf.zasm"), "w") as f:
        f.write("".join(function.text() for function in functions))
    # The game's layout: G/assets/gltf_nodes.wad, G the working directory and G/assets the bundle.
    os.makedirs(os.path.join(folder, "assets"))
    packed, wad = run_ztpack(ztpack, folder, project, os.path.join("assets", "gltf_nodes.wad"))
    check("packed", packed.returncode == 0, packed.stdout + packed.stderr)
    check("included files copied", os.path.isfile(os.path.join(folder, "assets", "scene.gltf")) and
          os.path.isfile(os.path.join(folder, "assets", "broken.glb")), str(os.listdir(folder)))
    if packed.returncode == 0:
        env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=env, cwd=folder)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        got = {}
        for line in output.splitlines():
            if line.startswith("m: "):
                label, _, value = line[3:].rpartition(" ")
                got[label] = value
        # A quaternion and its negation are one rotation.
        body = [got.get(f"Body rotation {c}", "nan") for c in "xyzw"]
        if body[3] != "nan" and float(body[3]) * expected["Body rotation w"] < 0:
            for c, v in zip("xyzw", body):
                got[f"Body rotation {c}"] = repr(-float(v))
        for label, want in expected.items():
            check(label, label in got and same(label, got[label], want), f"got {got.get(label)!r}, want {want!r}")
        check("line count", len(got) == len(expected), "%d lines of %d\n%s" % (len(got), len(expected), output))
        check("broken file logged", "Failed to load glTF broken.glb" in output, output)
        check("a missing file names where it was looked for",
              "missing.gltf was not found at %s or %s\n" % (os.path.join(folder, "glTF Nodes", "missing.gltf"),
                                                            os.path.join(folder, "assets", "missing.gltf")) in output,
              output)
        check("no sanitizer report", "Sanitizer" not in output, output)

    # A game whose name cannot name a save folder has no save area: its scene loads from the bundle with no
    # refusal of the save area's look first, and a missing file names the one place it was looked for.
    apart = ZtirFunction("on_apart")
    loaded = apart.method(apart.get("%global", "ZT3D_Scene"), "loadGltf", "scene.gltf")
    apart.show("nodes", apart.call("array_length", apart.method(loaded, "getNodeNames")))
    apart.show("missing", apart.method(apart.get("%global", "ZT3D_Scene"), "loadGltf", "missing.gltf"))
    apart.call("game_end", 0)
    with open(os.path.join(folder, "apart.zasm"), "w") as f:
        f.write(apart.text())
    apart_project = dict(project, name="glTF/Apart", scripts=[{"source": "apart.zasm"}],
                         objects=[{"name": "obj_apart", "events": [{"event": "ev_create", "function": "on_apart"}]}],
                         rooms=[{"name": "rm_main", "width": 64, "height": 64,
                                 "layers": [{"name": "Instances", "type": "instances",
                                             "instances": [{"object": "obj_apart", "x": 0, "y": 0}]}]}])
    packed, wad = run_ztpack(ztpack, folder, apart_project, os.path.join("assets", "apart.wad"), json_name="apart.json")
    check("no save area: packed", packed.returncode == 0, packed.stdout + packed.stderr)
    if packed.returncode == 0:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=env, cwd=folder)
        output = run.stdout + run.stderr
        check("no save area: exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("no save area: the scene loads", "m: nodes %d\n" % len(nodes) in output, output)
        check("no save area: no refusal", "Not allowing file operation" not in output, output)
        check("no save area: a missing file names the bundle's path",
              "missing.gltf was not found at %s\n" % os.path.join(folder, "assets", "missing.gltf") in output, output)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
