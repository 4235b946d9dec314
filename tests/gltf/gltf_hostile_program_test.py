#!/usr/bin/env python3
"""The program loads hostile models through ZT3D_Scene.loadGltf and ends cleanly: JSON nested 200,000 deep (in
a text file and in a GLB's JSON chunk) is refused with its reason before the parser sees it; a scene of a
million root nodes loads. Each model is loaded by its own create event, which prints what loadGltf gave. Run
with rendering off.

usage: gltf_hostile_program_test.py TESSALUNE ZTPACK"""
import json
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import Function, check, failures  # noqa: E402

tessalune, ztpack = sys.argv[1:3]


def glb(document):
    text = json.dumps(document).encode() if isinstance(document, dict) else document
    text += b" " * (-len(text) % 4)
    return struct.pack("<4sIIII", b"glTF", 2, 20 + len(text), len(text), 0x4E4F534A) + text


deep = ('{"asset":{"version":"2.0"},"extras":' + "[" * 200000 + "]" * 200000 + "}").encode()
ROOTS = 1000000
roots = ('{"asset":{"version":"2.0"},"scenes":[{"nodes":[%s]}],"nodes":[%s]}' %
         (",".join(map(str, range(ROOTS))), ",".join(["{}"] * ROOTS))).encode()
files = {
    "deep.gltf": deep,
    "deep.glb": glb(deep),
    "roots.gltf": roots,
}

functions, expected = [], []


def load(label, name, *shown):
    """A create event that loads the model and prints what loadGltf gave, or the named properties of it."""
    s = Function("on_" + label.replace(" ", "_"))
    scene = s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", name)
    if shown:
        for field in shown:
            s.show(f"{label} {field}", s.get(scene, field))
    else:
        s.show(label, scene)
    functions.append(s)


load("deep", "deep.gltf")
expected.append("m: deep undefined")
load("deep glb", "deep.glb")
expected.append("m: deep glb undefined")
load("roots", "roots.gltf", "nodeCount")
expected.append(f"m: roots nodeCount {ROOTS + 1}")  # the synthetic root above them
ending = Function("on_end")
ending.call("game_end", 0)
functions.append(ending)

lines = [
    "the JSON nests arrays and objects deeper than 512 levels (at byte 547)",
    "Failed to load glTF deep.gltf",
    "Failed to load glTF deep.glb",
    "Scene has 1000000 root nodes - created synthetic root 'Root'",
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
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)
    os.makedirs(os.path.join(folder, "assets"))
    wad = os.path.join(folder, "assets", "gltf_hostile.wad")
    packed = subprocess.run([ztpack, os.path.join(folder, "project.json"), "-o", wad], capture_output=True, text=True)
    check("packed", packed.returncode == 0, packed.stdout + packed.stderr)
    if packed.returncode == 0:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "data"), SDL_VIDEODRIVER="dummy",
                   SDL_AUDIODRIVER="dummy")
        try:
            run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                                 timeout=120, env=env, cwd=folder)
            output, code = run.stdout + run.stderr, run.returncode
        except subprocess.TimeoutExpired as e:
            output, code = "timed out after 120 s\n" + (e.stdout or b"").decode() + (e.stderr or b"").decode(), None
        check("exit code 0", code == 0, f"exit {code}\n{output[-3000:]}")
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("printed", got == expected, f"got {got}, want {expected}")
        for line in lines:
            check(line, line in output, output[-3000:])
        check("no sanitizer report", "Sanitizer" not in output, output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d models" % len(files))
