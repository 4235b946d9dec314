#!/usr/bin/env python3
"""A packed game with a particle-system asset (psys_fire, two emitters) placed on its room's assets layer as
the element ps_fire: at its first step it prints chosen keys of particle_get_info(psys_fire) and of
part_system_get_info(ps_fire), the element's placement, and the asset that layer_particle_get_system gives
for the element that layer_particle_get_id finds. The lines must be the ones expected_info.py derives from
the project.

usage: particles_asset_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import expected_info  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

EMITTER_KEYS = ("name", "mode", "number", "xmin", "xmax", "enabled")


def show_info(f, label, info, count_label):
    for key in ("name", "xorigin", "yorigin", "oldtonew", "global_space"):
        if label == "system" and key in ("yorigin", "oldtonew", "global_space"):
            continue
        f.show(f"{label} {key}", f.get(info, key))
    emitters = f.get(info, "emitters")
    f.show(f"{label} emitters", f.call("array_length", emitters))
    for i in range(2):
        emitter = f.call("array_get", emitters, i)
        for key in EMITTER_KEYS:
            f.show(f"{label} emitter{i} {key}", f.get(emitter, key))
        ptype = f.get(emitter, "parttype")
        f.show(f"{label} emitter{i} life_min", f.get(ptype, "life_min"))
        f.show(f"{label} emitter{i} alpha1", f.get(ptype, "alpha1"))


step = ZtirFunction("on_step")
show_info(step, "asset", step.call("particle_get_info", "@psys_fire"), "asset")
show_info(step, "system", step.call("part_system_get_info", "@ps_fire"), "system")
element = step.call("layer_particle_get_id", "ASSETS", "ps_fire")
step.show("element x", step.call("layer_particle_get_x", element))
step.show("element xscale", step.call("layer_particle_get_xscale", element))
held = step.call("array_create", 1, "@psys_fire")
step.show("element system is psys_fire",
          step.call("array_contains", held, step.call("layer_particle_get_system", element)))
step.show("missing element system", step.call("layer_particle_get_system", step.call("layer_particle_get_id", "assets", "nothing")))
step.show("asset type", step.call("asset_get_type", "psys_fire"))

create = ZtirFunction("on_create")
create.set("%self", "steps", 0)

module = create.text() + step.text() + step_counter("on_end_step", 1, 0)
project = {
    "name": "Particle Assets Check",
    "scripts": [{"source": "assets.zasm"}],
    "objects": [{"name": "obj_check", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step", "function": "on_step"},
                            {"event": "ev_step_end", "function": "on_end_step"}]}],
    "particle_systems": [{
        "name": "psys_fire", "originX": 4, "originY": -2, "drawOrder": 1,
        "emitters": [
            {"name": "flame", "mode": 0, "emitCount": 3, "regionX": 0, "regionW": 24, "regionY": 0, "regionH": 8,
             "startColour": "0xC04080FF", "midColour": "0x8000A0FF", "endColour": "0x00202020",
             "lifetimeMin": 20, "lifetimeMax": 40, "speedMin": 1, "speedMax": 2, "directionMin": 80,
             "directionMax": 100, "sizeMinX": 0.5, "sizeMaxX": 0.75, "sizeMinY": 0.5, "sizeMaxY": 0.75, "texture": 4},
            {"name": "smoke", "mode": 1, "emitCount": 5.5, "regionX": 2, "regionW": 3, "lifetimeMin": 60,
             "lifetimeMax": 60, "startColour": 0x40808080, "enabled": 1, "delayMin": 0, "delayMax": 0},
        ]}],
    "rooms": [{"name": "rm_main", "width": 320, "height": 240,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_check", "x": 0, "y": 0}]},
                          {"name": "assets", "type": "assets", "depth": 100,
                           "particle_systems": [{"system": "psys_fire", "name": "ps_fire", "x": 160, "y": 200,
                                                 "xscale": 1.5, "blend": "0xFFFFFF", "alpha": 1}]}]}],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "assets.zasm"), "w") as f:
        f.write(module)
    wad = pack_project(ztpack, folder, project, "assets.wad")
    check("packed", wad is not None, "ztpack refused the project")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr[-3000:]}")
        got = [line for line in (run.stdout + run.stderr).splitlines() if line.startswith("m: ")]
        wanted = expected_info.expected(project)
        check("printed lines", got == wanted,
              "\n".join(f"{'  ' if a == b else '!!'} got {a!r} wanted {b!r}" for a, b in zip(got, wanted)) +
              f"\n(got {len(got)} lines, wanted {len(wanted)})\n{run.stderr[-2000:]}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected_info.expected(project)))
