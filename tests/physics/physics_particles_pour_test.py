#!/usr/bin/env python3
"""End to end: a packed game whose room has a physics world (0.1 metres a pixel, gravity 10) holds a container
of three static boxes (objects with physics: a floor and two walls) and pours a 10 × 10 pixel box group of
water (particle radius 0.5 pixels) into it. Its end-step event prints the particle count and the group's centre
each step; at steps 30, 60, 90 and 120 they must equal what the published particle library (liquidfun-wasm
under Node) gives for the same scene: the same count and the centre within 2 pixels. The water falls and
settles between the walls.

usage: physics_particles_pour_test.py TESSALUNE ZTPACK LIQUIDFUN_DIR ORACLE_JS   (exit 77 without the oracle)"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from physics_game import play_physics_game  # noqa: E402
from program_checks import check, failures, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
from sprite_png import png  # noqa: E402

tessalune, ztpack, package, oracle = sys.argv[1:5]
if not os.path.isdir(package) or shutil.which("node") is None:
    print("the oracle package or node is missing: skipped")
    sys.exit(77 if os.environ.get("CI") != "true" else 1)

SCALE, STEPS = 0.1, 120
# Pixels: the water's centre and half size; the boxes as (left, top, width, height).
WATER = (30.0, 20.0, 5.0, 5.0)
FLOOR = (10, 30, 40, 10)
WALLS = [(10, 5, 5, 30), (45, 5, 5, 30)]
RADIUS_PX = 0.5

water = ZtirFunction("water_create")
water.call("physics_particle_set_radius", RADIUS_PX)
water.call("physics_particle_group_begin", 0, 0, WATER[0], WATER[1], 0.0, 0.0, 0.0, 0.0, 0xFF8000, 1.0, 1.0, 0)
water.call("physics_particle_group_box", WATER[2], WATER[3])
water.set("%self", "group", water.call("physics_particle_group_end"))
report = ZtirFunction("water_end_step")
group = report.get("%self", "group")
report.show("w", report.call("physics_particle_count"),
            report.call("string_format", report.call("physics_particle_group_get_centre_x", group), 0, 4),
            report.call("string_format", report.call("physics_particle_group_get_centre_y", group), 0, 4))
counter = ZtirFunction("counter_create")
counter.set("%self", "steps", 0)


def box_object(name, w, h):
    return {"name": name, "sprite": "spr_block",
            "physics": {"physicsShape": 1, "physicsDensity": 0, "physicsFriction": 0.2, "physicsRestitution": 0,
                        "physicsShapePoints": [{"x": 0, "y": 0}, {"x": w, "y": 0}, {"x": w, "y": h},
                                               {"x": 0, "y": h}]}}


project = {
    "name": "Particle Pour",
    "scripts": [{"source": "pour.zasm"}],
    "sprites": [{"name": "spr_block", "frames": ["block.png"]}],
    "objects": [box_object("obj_floor", FLOOR[2], FLOOR[3]), box_object("obj_wall", WALLS[0][2], WALLS[0][3]),
                {"name": "obj_water", "visible": False,
                 "events": [{"event": "ev_create", "function": "water_create"},
                            {"event": "ev_step_end", "function": "water_end_step"}]},
                {"name": "obj_counter", "visible": False,
                 "events": [{"event": "ev_create", "function": "counter_create"},
                            {"event": "ev_step_end", "function": "counter_end_step"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 48,
               "physics": {"physicsWorld": True, "physicsWorldGravityX": 0, "physicsWorldGravityY": 10,
                           "physicsWorldPixToMetres": SCALE},
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_floor", "x": FLOOR[0], "y": FLOOR[1]},
                                         {"object": "obj_wall", "x": WALLS[0][0], "y": WALLS[0][1]},
                                         {"object": "obj_wall", "x": WALLS[1][0], "y": WALLS[1][1]},
                                         {"object": "obj_water", "x": 0, "y": 0},
                                         {"object": "obj_counter", "x": 0, "y": 0}]}]}],
}


def metres_box(left, top, w, h):
    return [(left + w / 2) * SCALE, (top + h / 2) * SCALE, w / 2 * SCALE, h / 2 * SCALE]


scene = {"radius": RADIUS_PX * SCALE, "water": [v * SCALE for v in WATER],
         "walls": [metres_box(*FLOOR)] + [metres_box(*w) for w in WALLS], "steps": STEPS, "every": 30}
oracle_rows = {}
for line in subprocess.run(["node", oracle, package, json.dumps(scene)], capture_output=True, text=True,
                           check=True).stdout.splitlines():
    step, count, x, y = line.split()
    oracle_rows[int(step)] = (int(count), float(x) / SCALE, float(y) / SCALE)

with tempfile.TemporaryDirectory() as folder:
    png(os.path.join(folder, "block.png"), 4)
    lines = play_physics_game(tessalune, ztpack, folder, project, water.text() + report.text() + counter.text()
                              + step_counter("counter_end_step", STEPS, 0), stem="pour", timeout=300)
    if lines is not None:
        rows = [line.split()[2:] for line in lines if line.startswith("m: w ")]
        check("a line each step", len(rows) >= STEPS, f"{len(rows)} lines")
        for step in (30, 60, 90, 120):
            if step - 1 >= len(rows):
                break
            count, x, y = int(rows[step - 1][0]), float(rows[step - 1][1]), float(rows[step - 1][2])
            want = oracle_rows[step]
            print(f"step {step}: ours {count} ({x:.2f}, {y:.2f}) px, the oracle {want[0]} ({want[1]:.2f}, "
                  f"{want[2]:.2f}) px")
            check(f"step {step} count", count == want[0], f"{count} against {want[0]}")
            check(f"step {step} centre", abs(x - want[1]) <= 2 and abs(y - want[2]) <= 2,
                  f"({x}, {y}) against ({want[1]}, {want[2]})")
        # Settled: between the walls, resting on the floor.
        if len(rows) >= STEPS:
            x, y = float(rows[STEPS - 1][1]), float(rows[STEPS - 1][2])
            check("the water rests in the container", 15 < x < 45 and 20 < y < FLOOR[1], f"({x}, {y})")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the water poured into the container as the oracle's did")
