#!/usr/bin/env python3
"""A packed game drops a ball onto a floor: the ball object uses physics with a circle (centre (8, 8), radius 8,
density 1) and has a collision event with the floor, a static box; the room has physics with 0.1 metres a pixel
and gravity 10. The ball's end-step event prints its y each step and its collision event prints the step with
its first contact point and normal (phy_collision_points, phy_collision_x, ...), for 90 steps. What the program
prints must equal to 3 decimals what bare_box2d prints for the same bodies on Box2D alone: the ball falls, lands
and comes to rest on the floor.

usage: physics_program_test.py TESSALUNE ZTPACK BARE_BOX2D"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
from sprite_png import png  # noqa: E402

tessalune, ztpack, bare = sys.argv[1], sys.argv[2], sys.argv[3]
STEPS = 90
SCALE, GRAVITY = 0.1, 10.0
BALL_X, BALL_Y, CENTRE, RADIUS = 100, 120, 8, 8
DENSITY, FRICTION, RESTITUTION = 1.0, 0.2, 0.1
FLOOR_X, FLOOR_Y, FLOOR_W, FLOOR_H = 40, 200, 160, 16


create = ZtirFunction("counter_create")
create.set("%self", "steps", 0)
end_step = ZtirFunction("ball_end_step")
end_step.show("y", end_step.call("string_format", end_step.get("%self", "y"), 0, 4))
collision = ZtirFunction("ball_collision")


def contact(name):
    """Element 0 of the instance's contact variable, as a 4-decimal text."""
    container = collision.get("%self", name)
    element = collision.temp()
    collision.body.append(f"  igetz {element}, %self, {container}, {collision.operand(0)}")
    return collision.call("string_format", element, 0, 4)


collision.show("collision", collision.get("%self", "phy_collision_points"), contact("phy_collision_x"),
               contact("phy_collision_y"), contact("phy_col_normal_x"), contact("phy_col_normal_y"))

module = create.text() + end_step.text() + collision.text() + step_counter("counter_end_step", STEPS, 0)
project = {
    "name": "Physics Check",
    "scripts": [{"source": "physics.zasm"}],
    "sprites": [{"name": "spr_ball", "frames": ["ball.png"]}, {"name": "spr_floor", "frames": ["floor.png"]}],
    "objects": [
        {"name": "obj_counter", "visible": False,
         "events": [{"event": "ev_create", "function": "counter_create"},
                    {"event": "ev_step_end", "function": "counter_end_step"}]},
        {"name": "obj_ball", "sprite": "spr_ball",
         "physics": {"physicsShape": 0, "physicsDensity": DENSITY, "physicsFriction": FRICTION,
                     "physicsRestitution": RESTITUTION, "physicsLinearDamping": 0, "physicsAngularDamping": 0,
                     "physicsShapePoints": [{"x": CENTRE, "y": CENTRE}, {"x": RADIUS, "y": RADIUS}]},
         "events": [{"event": "ev_step_end", "function": "ball_end_step"},
                    {"event": "ev_collision", "other": "obj_floor", "function": "ball_collision"}]},
        {"name": "obj_floor", "sprite": "spr_floor",
         "physics": {"physicsShape": 1, "physicsDensity": 0, "physicsFriction": 0.2, "physicsRestitution": 0,
                     "physicsLinearDamping": 0, "physicsAngularDamping": 0,
                     "physicsShapePoints": [{"x": 0, "y": 0}, {"x": FLOOR_W, "y": 0},
                                            {"x": FLOOR_W, "y": FLOOR_H}, {"x": 0, "y": FLOOR_H}]}},
    ],
    "rooms": [{"name": "rm_main", "width": 256, "height": 256,
               "physics": {"physicsWorld": True, "physicsWorldGravityX": 0, "physicsWorldGravityY": GRAVITY,
                           "physicsWorldPixToMetres": SCALE},
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_ball", "x": BALL_X, "y": BALL_Y},
                                         {"object": "obj_floor", "x": FLOOR_X, "y": FLOOR_Y},
                                         {"object": "obj_counter", "x": 0, "y": 0}]}]}],
}


def lines_of(text):
    """The (kind, value) lines: ("y", float) and ("collision", None), in order."""
    out = []
    for line in text.splitlines():
        words = line.split()
        if line.startswith("m: y "):
            out.append(("y", float(words[2])))
        elif line.startswith("m: collision"):
            out.append(("collision", None))
        elif line.startswith("y "):
            out.append(("y", float(words[2])))
        elif line.startswith("collision "):
            out.append(("collision", None))
    return out


oracle_run = subprocess.run([bare] + [str(v) for v in (SCALE, GRAVITY, STEPS, BALL_X, BALL_Y, CENTRE, RADIUS, DENSITY,
                                                        FRICTION, RESTITUTION, FLOOR_X, FLOOR_Y, FLOOR_W, FLOOR_H)],
                            capture_output=True, text=True, check=True)
expected = lines_of(oracle_run.stdout)
ys = [v for kind, v in expected if kind == "y"]
check("the oracle's ball falls", ys[0] > BALL_Y and ys[10] > ys[0], str(ys[:12]))
check("the oracle's ball comes to rest on the floor", abs(ys[-1] - (FLOOR_Y - 2 * RADIUS)) < 0.5 and
      abs(ys[-1] - ys[-5]) < 1e-3, str(ys[-6:]))
check("the oracle's ball lands", any(kind == "collision" for kind, _ in expected), oracle_run.stdout[-400:])

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "physics.zasm"), "w") as f:
        f.write(module)
    png(os.path.join(folder, "ball.png"), 16)
    png(os.path.join(folder, "floor.png"), 16)
    wad = pack_project(ztpack, folder, project, "physics.wad")
    # At the game's pace and on the frame clock (every step one 1/60 s frame, none waiting, as the physics bench
    # runs it): the same world either way.
    for frame_clock in ("0", "1") if wad is not None else ():
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy", ZT_FRAME_CLOCK=frame_clock)
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=120, env=env, cwd=folder)
        check(f"the game ends by itself (frame clock {frame_clock})", run.returncode == 0,
              f"exit {run.returncode}\n{run.stdout[-2000:]}")
        # During the collision event the contact variables read the point on the floor's top, in pixels, under
        # the ball's centre, and the unit normal along y.
        for line in [line for line in run.stdout.splitlines() if line.startswith("m: collision")]:
            points, x, y, nx, ny = line.split()[2:]
            check("a contact point on the floor under the ball", int(points) >= 1 and
                  abs(float(x) - (BALL_X + CENTRE)) < 0.5 and abs(float(y) - FLOOR_Y) < 0.5 and
                  float(nx) == 0 and abs(abs(float(ny)) - 1) < 1e-4, line)
        got = lines_of(run.stdout)
        # The game prints the last step's y as it ends, or not: the 90 steps the oracle prints are compared.
        got = got[:len(expected)]
        check("as many lines as the oracle", len(got) == len(expected), f"{len(got)} lines, expected {len(expected)}")
        for i, ((kind, value), (want_kind, want)) in enumerate(zip(got, expected)):
            if kind != want_kind or (kind == "y" and abs(value - want) >= 1e-3):
                check(f"the ball's path (frame clock {frame_clock})", False,
                      f"line {i}: got {kind} {value}, expected {want_kind} {want}")
                break

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"the ball fell, landed and came to rest at y {ys[-1]:.3f}, as Box2D alone has it")
