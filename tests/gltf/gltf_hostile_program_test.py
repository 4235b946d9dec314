#!/usr/bin/env python3
"""The program loads hostile models through ZT3D_Scene.loadGltf and ends cleanly: JSON nested 200,000 deep (in
a text file and in a GLB's JSON chunk) is refused with its reason before the parser sees it; a GLB of version
99 is refused with its reason; a scene of a million root nodes loads; an animation's channels that name a node,
a sampler or accessors that do not exist are dropped, each with a line that names it. Models in the save area
whose buffer is a symbolic link to a file outside the save area and bundle, or lies in a linked folder, are
refused with a line naming the buffer, while the same model over a regular file loads. Each model is loaded by
its own create event, which prints what loadGltf gave. Run with rendering off.

usage: gltf_hostile_program_test.py TESSALUNE ZTPACK"""
import base64
import json
import os
import struct
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, check_child_peak, failures, play_headless, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1:3]


def glb(document, version=2):
    text = json.dumps(document).encode() if isinstance(document, dict) else document
    text += b" " * (-len(text) % 4)
    return struct.pack("<4sIIII", b"glTF", version, 20 + len(text), len(text), 0x4E4F534A) + text


ASSET = {"asset": {"version": "2.0"}}
deep = ('{"asset":{"version":"2.0"},"extras":' + "[" * 200000 + "]" * 200000 + "}").encode()
ROOTS = 1000000
roots = ('{"asset":{"version":"2.0"},"scenes":[{"nodes":[%s]}],"nodes":[%s]}' %
         (",".join(map(str, range(ROOTS))), ",".join(["{}"] * ROOTS))).encode()
# Two keys of a translation: times (0, 1) and two VEC3 values, in one data-URI buffer.
keys = struct.pack("<2f6f", 0, 1, 0, 0, 0, 1, 2, 3)
channels = {
    **ASSET,
    "buffers": [{"byteLength": len(keys), "uri": "data:application/octet-stream;base64," +
                 base64.b64encode(keys).decode()}],
    "bufferViews": [{"buffer": 0, "byteLength": 8}, {"buffer": 0, "byteOffset": 8, "byteLength": 24}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"},
                  {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC3"}],
    "nodes": [{"name": "Mover"}],
    "scenes": [{"nodes": [0]}],
    "scene": 0,
    "animations": [{"name": "walk",
                    "samplers": [{"input": 0, "output": 1}, {"input": 99, "output": 1}, {"input": 0, "output": -3}],
                    "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}},
                                 {"sampler": 0, "target": {"node": 77, "path": "translation"}},
                                 {"sampler": 5, "target": {"node": 0, "path": "translation"}},
                                 {"sampler": 1, "target": {"node": 0, "path": "translation"}},
                                 {"sampler": 2, "target": {"node": 0, "path": "translation"}}]}],
}
files = {
    "deep.gltf": deep,
    "deep.glb": glb(deep),
    "version.glb": glb({**ASSET, "scenes": [{"nodes": [0]}], "nodes": [{"name": "A"}]}, version=99),
    "roots.gltf": roots,
    "channels.gltf": json.dumps(channels).encode(),
}

functions, expected = [], []


def load(label, name, *shown):
    """A create event that loads the model and prints the type of what loadGltf gave, or the named properties
    of it."""
    s = ZtirFunction("on_" + label.replace(" ", "_"))
    scene = s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", name)
    if shown:
        for field in shown:
            s.show(f"{label} {field}", s.get(scene, field))
    else:
        s.show(label, s.call("typeof", scene))
    functions.append(s)


load("deep", "deep.gltf")
expected.append("m: deep undefined")
load("deep glb", "deep.glb")
expected.append("m: deep glb undefined")
load("version", "version.glb")
expected.append("m: version undefined")
load("roots", "roots.gltf", "nodeCount")
expected.append(f"m: roots nodeCount {ROOTS + 1}")  # the synthetic root above them
load("channels", "channels.gltf", "nodeCount", "animationCount")
expected += ["m: channels nodeCount 1", "m: channels animationCount 1"]
clip = ZtirFunction("on_clip")  # the one good channel keeps its keys: a clip of one second
clip.show("walk duration", clip.get(clip.method(clip.method(clip.get("%global", "ZT3D_Scene"), "loadGltf",
                                                            "channels.gltf"), "getAnimation", "walk"), "duration"))
functions.append(clip)
expected.append("m: walk duration 1")
# In the save area: the secret is outside it and the bundle; "link.bin" leads to it, as does the folder "sub".
for label, uri in (("link", "link.bin"), ("linked folder", "sub/secret.bin"), ("regular", "plain.bin")):
    load(label, uri.replace("/", "_") + ".gltf")
    expected.append(f"m: {label} " + ("struct" if label == "regular" else "undefined"))
ending = ZtirFunction("on_end")
ending.call("game_end", 0)
functions.append(ending)

lines = [
    "the JSON nests arrays and objects deeper than 512 levels (at byte 547)",
    "Failed to load glTF deep.gltf",
    "Failed to load glTF deep.glb",
    "GLB version 99 is not 2, the only version read",
    "Failed to load glTF version.glb",
    "Scene has 1000000 root nodes - created synthetic root 'Root'",
    # Each dropped channel: its reason, then the line naming it. The first channel is stored.
    "Animation channel target node 77 out of range",
    "Dropped channel 1 of animation 0 'walk'",
    "Animation channel sampler 5 out of range",
    "Dropped channel 2 of animation 0 'walk'",
    "input accessor index 99 out of range (0-2)",
    "Failed to read animation channel times",
    "Dropped channel 3 of animation 0 'walk'",
    "output accessor index -3 out of range (0-2)",
    "Failed to read animation channel values",
    "Dropped channel 4 of animation 0 'walk'",
    "glTF resource link.bin leads outside the file's folder through a symbolic link",
    "glTF resource sub/secret.bin leads outside the file's folder through a symbolic link",
]

with tempfile.TemporaryDirectory() as folder:
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "hostile.zasm"), "w") as f:
        f.write("".join(function.text() for function in functions))
    project = {
        "name": "glTF Hostile",
        "scripts": [{"source": "hostile.zasm"}],
        "objects": [{"name": "obj_" + f.name, "visible": False,
                     "events": [{"event": "ev_create", "function": f.name}]} for f in functions],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_" + f.name, "x": 0, "y": 0} for f in functions]}]}],
        "included_files": [{"file": name} for name in files],
    }
    os.makedirs(os.path.join(folder, "assets"))
    packed, wad = run_ztpack(ztpack, folder, project, os.path.join("assets", "gltf_hostile.wad"))
    check("packed", packed.returncode == 0, packed.stdout + packed.stderr)
    save = os.path.join(folder, "data", project["name"])
    outside = os.path.join(folder, "outside")
    os.makedirs(save)
    os.makedirs(outside)
    for place, name in ((outside, "secret.bin"), (save, "plain.bin")):
        with open(os.path.join(place, name), "wb") as f:
            f.write(keys)
    os.symlink(os.path.join(outside, "secret.bin"), os.path.join(save, "link.bin"))
    os.symlink(outside, os.path.join(save, "sub"))
    for uri in ("link.bin", "sub/secret.bin", "plain.bin"):
        with open(os.path.join(save, uri.replace("/", "_") + ".gltf"), "w") as f:
            json.dump({**ASSET, "buffers": [{"byteLength": len(keys), "uri": uri}]}, f)
    if packed.returncode == 0:
        output, got = play_headless(tessalune, [wad], os.path.join(folder, "data"), folder)
        check_child_peak(2048)  # a million nodes: about 1.2 GB in the sanitizer build
        check("printed", got == expected, f"got {got}, want {expected}")
        for line in lines:
            check(line, line in output, output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d models" % len(files))
