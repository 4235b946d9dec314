#!/usr/bin/env python3
"""The program plays a packed game whose create event builds a three-node arm in an empty scene, moves and
turns it, updates the scene and prints the world positions, names and counts; spawns the arm twice under a
node of a second scene and prints that scene's names, count and both copies' hand positions; then destroys
the elbow (its hand goes with it) and prints the counts before and after the next update, and catches the
refused cycle and a spawn into a number.
The expected positions come from a numpy float32 model of the local matrices (translation · rotation, used
as stored · scale) and their products down the hierarchy. Run with rendering off.

usage: scenes_program_test.py TESSALUNE ZTPACK"""
import math
import os
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project, play_and_compare  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


expected = []


def f32_matrix(position, rotation, scale):
    """The local matrix in float32, column vectors."""
    x, y, z, w = (np.float32(v) for v in rotation)
    one, two = np.float32(1), np.float32(2)
    r = np.array([[one - two * (y * y + z * z), two * (x * y - z * w), two * (x * z + y * w)],
                  [two * (x * y + z * w), one - two * (x * x + z * z), two * (y * z - x * w)],
                  [two * (x * z - y * w), two * (y * z + x * w), one - two * (x * x + y * y)]], dtype=np.float32)
    m = np.identity(4, dtype=np.float32)
    m[:3, :3] = r * np.array(scale, dtype=np.float32)
    m[:3, 3] = np.array(position, dtype=np.float32)
    return m


def show(s, label, value, want):
    s.show(label, value)
    expected.append(f"m: {label} {want}")


def caught(s, label, act, want):
    s.caught(label, act, "message")
    expected.append(f"m: {label} {want}")


h = float(np.float32(math.sqrt(0.5)))
arm = [  # name, parent, position, rotation, scale
    ("shoulder", None, (1.0, 2.0, 3.0), (0.0, 0.0, h, h), (1.0, 1.0, 1.0)),
    ("elbow", "shoulder", (2.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), (2.0, 2.0, 2.0)),
    ("hand", "elbow", (0.5, 0.0, 0.25), (h, 0.0, 0.0, h), (1.0, 1.0, 1.0)),
]
world = {}
for name, parent, position, rotation, scale in arm:
    local = f32_matrix(position, rotation, scale)
    world[name] = local if parent is None else (world[parent] @ local).astype(np.float32)

s = ZtirFunction("on_create")
scene = s.method(s.get("%global", "ZT3D_Scene"), "createEmpty")
nodes = {}
for name, parent, position, rotation, scale in arm:
    node = s.method(scene, "createNode", name)
    nodes[name] = node
    if parent is not None:
        s.method(nodes[parent], "addChild", node)
    s.method(node, "setLocalPosition", s.new("ZT3D_Vec3", *position))
    s.method(node, "setLocalRotation", s.new("ZT3D_Quaternion", *rotation))
    s.method(node, "setLocalScale", s.new("ZT3D_Vec3", *scale))
s.method(scene, "update", 0.0)
for name, _, _, _, _ in arm:
    position = s.method(nodes[name], "getWorldPosition")
    for i, axis in enumerate("xyz"):
        show(s, f"{name} world {axis}", s.call("string_format", s.get(position, axis), 0, 5),
             "%.5f" % world[name][i, 3])
show(s, "hand parent", s.get(s.get(nodes["hand"], "parent"), "name"), "elbow")
names = s.method(scene, "getNodeNames")
for i, (name, _, _, _, _) in enumerate(arm):
    show(s, f"name {i}", s.call("array_get", names, float(i)), name)
show(s, "node count", s.get(scene, "nodeCount"), 3)
caught(s, "cycle", lambda s: s.method(nodes["hand"], "addChild", nodes["shoulder"]),
       "addChild() - child would become its own ancestor")

# The second object's create event, which runs next, spawns and destroys: one function would need more
# registers than an instruction addresses.
s.set("%global", "arm_scene", scene)
for name in nodes:
    s.set("%global", "arm_" + name, nodes[name])
first = s
s = ZtirFunction("on_spawn")
scene = s.get("%global", "arm_scene")
nodes = {name: s.get("%global", "arm_" + name) for name in nodes}

# Two copies of the arm under a base node of a second scene, the second copy's shoulder moved.
base_position, moved_shoulder = (10.0, 0.0, 0.0), (0.0, 0.0, 5.0)
base_world = f32_matrix(base_position, (0.0, 0.0, 0.0, 1.0), (1.0, 1.0, 1.0))
copy_worlds = []
for shoulder_position in (arm[0][2], moved_shoulder):
    m = base_world
    for i, (name, _, position, rotation, scale) in enumerate(arm):
        m = (m @ f32_matrix(shoulder_position if i == 0 else position, rotation, scale)).astype(np.float32)
    copy_worlds.append(m)
world2 = s.method(s.get("%global", "ZT3D_Scene"), "createEmpty")
base = s.method(world2, "createNode", "base")
s.method(base, "setLocalPosition", s.new("ZT3D_Vec3", *base_position))
copies = [s.method(scene, "spawnInto", world2, base) for _ in range(2)]
s.method(copies[1], "setLocalPosition", s.new("ZT3D_Vec3", *moved_shoulder))
s.method(world2, "update", 0.0)
show(s, "spawned count", s.get(world2, "nodeCount"), 7)
names2 = s.method(world2, "getNodeNames")
for i, name in enumerate(["base"] + [a[0] for a in arm] * 2):
    show(s, f"spawned name {i}", s.call("array_get", names2, float(i)), name)
show(s, "copies under base", s.call("array_length", s.method(base, "getChildren")), 2)
for k, copy in enumerate(copies):
    elbow = s.call("array_get", s.method(copy, "getChildren"), 0.0)
    hand = s.call("array_get", s.method(elbow, "getChildren"), 0.0)
    position = s.method(hand, "getWorldPosition")
    for i, axis in enumerate("xyz"):
        show(s, f"copy {k} hand world {axis}", s.call("string_format", s.get(position, axis), 0, 5),
             "%.5f" % copy_worlds[k][i, 3])
def undefined(s):
    register = s.temp()
    s.body.append(f"  ldc {register}, {s.const('special', 'undefined')}")
    return register


caught(s, "spawn into a number", lambda s: s.method(scene, "spawnInto", 5.0, undefined(s)),
       "spawnInto() - destScene must be a Scene object.")
s.method(nodes["elbow"], "destroy")
show(s, "count before update", s.get(scene, "nodeCount"), 3)
s.method(scene, "update", 0.0)
show(s, "count after update", s.get(scene, "nodeCount"), 1)
show(s, "hand name after", s.get(nodes["hand"], "name"), "")
show(s, "shoulder children", s.call("array_length", s.method(nodes["shoulder"], "getChildren")), 0)
s.call("game_end", 0)
project = {
    "name": "Scenes Check",
    "scripts": [{"source": "scenes.zasm"}],
    "objects": [{"name": "obj_scenes", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"}]},
                {"name": "obj_spawns", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_spawn"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_scenes", "x": 0, "y": 0},
                                         {"object": "obj_spawns", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "scenes.zasm"), "w") as f:
        f.write(first.text() + s.text())
    wad = pack_project(ztpack, folder, project, "scenes.wad")
    if wad is not None:
        play_and_compare(tessalune, folder, wad, expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
