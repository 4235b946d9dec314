#!/usr/bin/env python3
"""The program plays a packed game whose controller, placed on the room's "Instances" layer, spawns things
with instance_create_layer, counts and finds them, wraps one round the 640-pixel room, copies one, destroys
one with its events and one with its cleanup only, deactivates and activates them, printing each answer, then
queues an async event with event_perform_async, whose handler ends the game with exit code 3. The things'
parent object prints its destroy and cleanup events. What the game prints after the framework has started
must equal instance_program.expected.

usage: instance_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


ctrl = ZtirFunction("ctrl_create", location=("instances.zasm", 1))
thing = ctrl.get("%global", "obj_thing")
base = ctrl.get("%global", "obj_base")
a = ctrl.call("instance_create_layer", 10, 20, "Instances", thing)
ctrl.labelled("things", ctrl.call("instance_number", thing))
b = ctrl.call("instance_create_layer", -1, 30, "Instances", thing)
ctrl.labelled("bases", ctrl.call("instance_number", base))
ctrl.labelled("nearest x", ctrl.get(ctrl.call("instance_nearest", 0, 0, thing), "x"))
ctrl.labelled("b depth", ctrl.get(b, "depth"))
ctrl.call("move_wrap", True, False, 0, this=b)
ctrl.labelled("wrapped x", ctrl.get(b, "x"))
c = ctrl.call("instance_copy", False, this=a)
ctrl.labelled("after copy", ctrl.call("instance_number", thing))
ctrl.labelled("copy x", ctrl.get(c, "x"))
ctrl.labelled("distance a to b", ctrl.call("distance_to_point", 639, 20, this=a))
ctrl.call("instance_destroy", a)
ctrl.call("instance_destroy", c, False)
ctrl.labelled("after destroy", ctrl.call("instance_number", thing))
ctrl.labelled("instance_count", ctrl.get("%global", "instance_count"))
ctrl.call("instance_deactivate_object", thing)
ctrl.labelled("after deactivate", ctrl.call("instance_number", thing))
ctrl.call("instance_activate_all")
ctrl.labelled("after activate", ctrl.call("instance_number", thing))
ctrl.labelled("found x", ctrl.get(ctrl.call("instance_find", thing, 0), "x"))
ctrl.labelled("parent of thing", ctrl.call("object_get_name", ctrl.call("object_get_parent", thing)))
ctrl.labelled("parent of base", ctrl.call("object_get_parent", base))
ctrl.labelled("async_load outside", ctrl.get("%global", "async_load"))
ctrl.labelled("event_data outside", ctrl.get("%global", "event_data"))
ctrl.call("event_perform_async", 75, ctrl.call("ds_map_create"))

# The queued async event fires at the next step's poll; the game ends there.
async_event = ZtirFunction("ctrl_async", location=("instances.zasm", 180))
async_event.labelled("async event type", async_event.get("%global", "event_type"))
async_event.labelled("async event number", async_event.get("%global", "event_number"))
async_event.labelled("async map size", async_event.call("ds_map_size", async_event.get("%global", "async_load")))
async_event.call("game_end", 3)

destroy = ZtirFunction("base_destroy", location=("instances.zasm", 200))
destroy.labelled("destroy event of x", destroy.get("%self", "x"))
cleanup = ZtirFunction("base_cleanup", location=("instances.zasm", 220))
cleanup.labelled("cleanup event of x", cleanup.get("%self", "x"))

PROJECT = {
    "name": "Instances",
    "scripts": [{"source": "instances.zasm"}],
    "objects": [
        {"name": "obj_base",
         "events": [{"event": "ev_destroy", "function": "base_destroy"},
                    {"event": "ev_cleanup", "function": "base_cleanup"}]},
        {"name": "obj_thing", "parent": "obj_base"},
        {"name": "obj_ctrl", "events": [{"event": "ev_create", "function": "ctrl_create"},
                                        {"event": "ev_other", "subtype": 75, "function": "ctrl_async"}]},
    ],
    "rooms": [{
        "name": "rm_instances", "width": 640, "height": 480,
        "layers": [{"name": "Instances", "type": "instances", "depth": 100,
                    "instances": [{"object": "obj_ctrl", "x": 0, "y": 0}]}],
    }],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "instances.zasm"), "w") as f:
        f.write("\n".join(fn.text() for fn in (ctrl, async_event, destroy, cleanup)))
    wad = pack_project(ztpack, folder, PROJECT, "instances.wad")
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                         env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "PATH": "/usr/bin:/bin"})

with open(os.path.join(here, "instance_program.expected")) as f:
    expected = f.read()
# The log leads with the start-up lines (paths of the temporary folder); the game's own lines follow the
# framework's start, the audio system's start and the texture start's notes that it looks for the fallback
# texture and that the archive has none.
output = run.stdout + run.stderr
lines = output.splitlines(keepends=True)
start = next((i + 1 for i, line in enumerate(lines) if line.startswith("Framework start:")), len(lines))
printed = "".join(line for line in lines[start:]
                  if line not in ("Loading fallback texture from WAD\n", "Failed to load fallback texture\n",
                                  "Audio system initialised successfully.\n"))
check("exit code from game_end", run.returncode == 3, f"{run.returncode}\n{output}")
check("printed answers", printed == expected, f"\n--- expected\n{expected}--- got\n{output}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(printed, end="")
