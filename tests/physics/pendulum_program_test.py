#!/usr/bin/env python3
"""A packed game hangs a pendulum: a controller makes the world (0.1 metres a pixel, gravity 10), binds a static
box to a pivot instance and a circle of density 1 to a bob instance level with it, 60 pixels to its right, and
joins them with physics_joint_revolute_create at the pivot. A watcher prints phy_joint_angle after every step for
120 steps. What the game prints must equal to 4 decimals what bare_box2d prints for the same bodies and joint on
Box2D alone: the bob swings down through the bottom and up the other side.

usage: pendulum_program_test.py TESSALUNE ZTPACK BARE_BOX2D"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from physics_game import play_physics_game  # noqa: E402
from program_checks import check, failures, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, bare = sys.argv[1], sys.argv[2], sys.argv[3]
STEPS = 120
SCALE, GRAVITY = 0.1, 10.0
PIVOT_X, PIVOT_Y, PIVOT_HALF = 160, 80, 4
BOB_X, BOB_Y, RADIUS, DENSITY = 220, 80, 8, 1.0

create = ZtirFunction("controller_create")
create.set("%self", "steps", 0)
create.call("physics_world_create", SCALE)
create.call("physics_world_gravity", 0.0, GRAVITY)
box = create.call("physics_fixture_create")
create.call("physics_fixture_set_box_shape", box, float(PIVOT_HALF), float(PIVOT_HALF))
create.call("physics_fixture_bind", box, "@obj_pivot")
circle = create.call("physics_fixture_create")
create.call("physics_fixture_set_circle_shape", circle, float(RADIUS))
create.call("physics_fixture_set_density", circle, DENSITY)
create.call("physics_fixture_bind", circle, "@obj_bob")
hinge = create.call("physics_joint_revolute_create", "@obj_pivot", "@obj_bob", float(PIVOT_X), float(PIVOT_Y), 0.0,
                    0.0, False, 0.0, 0.0, False, False)
create.set("%global", "hinge", hinge)
create.show("hinge", hinge)

watch = ZtirFunction("watcher_end_step")
angle = watch.call("physics_joint_get_value", watch.get("%global", "hinge"), watch.get("%global", "phy_joint_angle"))
watch.show("angle", watch.call("string_format", angle, 0, 4))

module = create.text() + watch.text() + step_counter("controller_end_step", STEPS, 0)
project = {
    "name": "Pendulum",
    "scripts": [{"source": "pendulum.zasm"}],
    "objects": [
        {"name": "obj_pivot", "visible": False},
        {"name": "obj_bob", "visible": False},
        {"name": "obj_watcher", "visible": False, "events": [{"event": "ev_step_end", "function": "watcher_end_step"}]},
        {"name": "obj_controller", "visible": False,
         "events": [{"event": "ev_create", "function": "controller_create"},
                    {"event": "ev_step_end", "function": "controller_end_step"}]},
    ],
    "rooms": [{"name": "rm_main", "width": 320, "height": 240,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_pivot", "x": PIVOT_X, "y": PIVOT_Y},
                                         {"object": "obj_bob", "x": BOB_X, "y": BOB_Y},
                                         {"object": "obj_watcher", "x": 0, "y": 0},
                                         {"object": "obj_controller", "x": 0, "y": 0}]}]}],
}

oracle = subprocess.run([bare, "pendulum"] + [str(v) for v in (SCALE, GRAVITY, STEPS, 1, PIVOT_X, PIVOT_Y, PIVOT_HALF,
                                                               BOB_X, BOB_Y, RADIUS, DENSITY)],
                        capture_output=True, text=True, check=True)
expected = [float(line.split()[2]) for line in oracle.stdout.splitlines() if line.startswith("angle ")]
check("the oracle prints every step", len(expected) == STEPS, oracle.stdout[-400:])
# The bob starts level with the pivot (angle 0) and swings down through pi/2 and up the other side.
check("the oracle's bob swings through the bottom", expected[0] < 0.01 and expected[-1] > 2.0, str(expected[::10]))

with tempfile.TemporaryDirectory() as folder:
    lines = play_physics_game(tessalune, ztpack, folder, project, module, stem="pendulum")
    if lines is not None:
        check("the first joint of the run is 1", "m: hinge 1" in lines, "\n".join(lines[-20:]))
        got = [line.split()[2] for line in lines if line.startswith("m: angle ")][:STEPS]
        check("an angle a step", len(got) == STEPS, f"{len(got)} of {STEPS}\n" + "\n".join(lines[-20:]))
        for step, (value, want) in enumerate(zip(got, expected), start=1):
            if value.replace("-0.0000", "0.0000") != f"{want:.4f}".replace("-0.0000", "0.0000"):
                check("the pendulum's angle", False, f"step {step}: got {value}, Box2D alone {want:.4f}")
                break

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"the pendulum swung to {max(expected):.4f} radians, as Box2D alone has it")
