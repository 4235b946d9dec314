#!/usr/bin/env python3
"""Instance variables in a packed game, across script objects of one object made with different numbers of
inline slots. Three growers placed in the room each set six variables in their create event (room start
makes their script objects before any create event runs, so the sixth store already goes past the slots
they were made with). A controller placed after them then makes two growers with instance_create_layer
(made once the object has learnt its count), removes and sets again a variable of one, gives another a
seventh, copies one, and prints for every grower the sum of its variables read through property
instructions and its variable names in order. The lines must equal what Python works out from the same
steps; the game ends with exit code 5.

usage: instance_slots_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
NAMES = [f"v{i}" for i in range(6)]
POOL = 150  # temporaries are reused round-robin; a value kept longer goes in a register of its own (keep)


# Each grower: v_i = 1000 * id-independent base from its x + i, so every instance's sum is its own.
grow = ZtirFunction("grower_create", pool=POOL)
x = grow.get("%self", "x")
for i, name in enumerate(NAMES):
    grow.set("%self", name, grow.arithmetic("add", x, grow.operand(i)))

ctrl = ZtirFunction("ctrl_create", pool=POOL)
grower = ctrl.keep(ctrl.get("%global", "obj_grower"))
made = [ctrl.call("instance_create_layer", x, 0, "Instances", grower) for x in (400, 500)]
# Remove v1 from the first made grower and set it again: it comes last, with its new value.
ctrl.call("variable_struct_remove", made[0], "v1")
ctrl.set(made[0], "v1", 7)
# A seventh variable on the second: past the slots it was made with.
ctrl.set(made[1], "v6", 9)
copy = ctrl.keep(ctrl.call("instance_copy", 1, this=made[1]))
ctrl.labelled("growers", ctrl.call("instance_number", grower))
for k in range(6):
    g = ctrl.call("instance_find", grower, k)
    total = ctrl.get(g, "v0")
    for name in NAMES[1:]:
        total = ctrl.arithmetic("add", total, ctrl.get(g, name))
    ctrl.labelled(f"grower {k} x", ctrl.get(g, "x"))
    ctrl.labelled(f"grower {k} sum", total)
    names = ctrl.call("variable_instance_get_names", g)
    count = ctrl.call("variable_instance_names_count", g)
    ctrl.labelled(f"grower {k} count", count)
    for i in range(6):
        ctrl.labelled(f"grower {k} name {i}", ctrl.call("array_get", names, i))
ctrl.labelled("copy v6", ctrl.call("variable_instance_get", copy, "v6"))
ctrl.call("game_end", 5)

PROJECT = {
    "name": "Instance Slots",
    "scripts": [{"source": "slots.zasm"}],
    "objects": [
        {"name": "obj_grower", "events": [{"event": "ev_create", "function": "grower_create"}]},
        {"name": "obj_ctrl", "events": [{"event": "ev_create", "function": "ctrl_create"}]},
    ],
    "rooms": [{
        "name": "rm_slots", "width": 640, "height": 480,
        "layers": [{"name": "Instances", "type": "instances",
                    "instances": [{"object": "obj_grower", "x": 100 * (i + 1), "y": 0} for i in range(3)]
                    + [{"object": "obj_ctrl", "x": 0, "y": 0}]}],
    }],
}

# What the game must print: growers in creation order at x 100, 200, 300, 400, 500 and the copy of the
# one at 500 (its create event runs again, so it has v0-v5 but not v6).
expected = ["growers: 6"]
growers = [(100, NAMES), (200, NAMES), (300, NAMES), (400, ["v0", "v2", "v3", "v4", "v5", "v1"]),
           (500, NAMES + ["v6"]), (500, NAMES)]
for k, (gx, names) in enumerate(growers):
    values = {n: gx + int(n[1:]) for n in NAMES}
    if k == 3:
        values["v1"] = 7
    expected += [f"grower {k} x: {gx}", f"grower {k} sum: {sum(values[n] for n in NAMES)}",
                 f"grower {k} count: {len(names)}"]
    expected += [f"grower {k} name {i}: {names[i]}" for i in range(6)]
expected.append("copy v6: undefined")

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "slots.zasm"), "w") as f:
        f.write("\n".join(fn.text() for fn in (grow, ctrl)))
    wad = pack_project(ztpack, folder, PROJECT, "slots.wad")
    run = subprocess.run([tessalune, "--headless", "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                         timeout=120, env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "PATH": "/usr/bin:/bin"})

output = run.stdout + run.stderr
prefixes = ("growers:", "grower ", "copy v6:")
lines = [line for line in output.splitlines() if line.startswith(prefixes)]
check("exit code from game_end", run.returncode == 5, f"{run.returncode}\n{output[-2000:]}")
check("the lines Python works out", lines == expected,
      "\n".join(f"{'==' if a == b else '!='} {a!r} {b!r}" for a, b in zip(lines + [""] * 99, expected)))
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(lines)} lines as expected")
