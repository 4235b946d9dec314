#!/usr/bin/env python3
"""A packed game pushes a ball with a script: the room has a physics world with gravity 10, which the ball's
create event turns off with physics_world_gravity(0, 0) before it gives the ball an impulse off its centre with
physics_apply_impulse and casts a ray at a wall with physics_raycast. Each end step the ball prints phy_position_x,
phy_position_y, phy_speed_x and phy_linear_velocity_x, for 30 steps. What the program prints must equal to 3
decimals what bare_box2d prints for the same bodies on Box2D alone, the ray's hit reported in pixels.

usage: physics_impulse_program_test.py TESSALUNE ZTPACK BARE_BOX2D"""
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
STEPS = 30
SCALE = 0.1
BALL_X, BALL_Y, CENTRE, RADIUS, DENSITY = 100, 120, 8, 8, 1.0
POINT_X, POINT_Y = 112.0, 128.0  # 4 pixels right of the ball's centre: the impulse turns it too
IMPULSE_X, IMPULSE_Y = 20.0, -10.0
WALL_X, WALL_Y, WALL_W, WALL_H = 300, 40, 16, 160
RAY = (20.0, 90.0, 420.0, 130.0)

create = ZtirFunction("ball_create")
create.call("physics_world_gravity", 0.0, 0.0)
create.call("physics_apply_impulse", POINT_X, POINT_Y, IMPULSE_X, IMPULSE_Y)
hits = create.call("physics_raycast", *RAY, "@obj_wall")
create.show("hits", create.call("array_length", hits))
hit = create.call("array_get", hits, 0)
create.show("hit", *[create.call("string_format", create.get(hit, key), 0, 4)
                     for key in ("normalX", "normalY", "hitpointX", "hitpointY", "fraction")])
create.show("ray keys", create.call("json_stringify", create.call("struct_get_names", hit)))
create.show("ray instance", create.get(hit, "instance"))
wall_create = ZtirFunction("wall_create")
wall_create.show("wall", wall_create.get("%self", "id"))
end_step = ZtirFunction("ball_end_step")
end_step.show("p", *[end_step.call("string_format", end_step.get("%self", name), 0, 4)
                     for name in ("phy_position_x", "phy_position_y", "phy_speed_x", "phy_linear_velocity_x")])

counter_create = ZtirFunction("counter_create_steps")
counter_create.set("%self", "steps", 0)
module = (create.text() + wall_create.text() + end_step.text() + counter_create.text() +
          step_counter("counter_end_step", STEPS, 0))

project = {
    "name": "Physics Impulse",
    "scripts": [{"source": "impulse.zasm"}],
    "sprites": [{"name": "spr_ball", "frames": ["ball.png"]}, {"name": "spr_wall", "frames": ["wall.png"]}],
    "objects": [
        {"name": "obj_counter", "visible": False,
         "events": [{"event": "ev_create", "function": "counter_create_steps"},
                    {"event": "ev_step_end", "function": "counter_end_step"}]},
        {"name": "obj_wall", "sprite": "spr_wall",
         "physics": {"physicsShape": 1, "physicsDensity": 0, "physicsFriction": 0.2, "physicsRestitution": 0,
                     "physicsLinearDamping": 0, "physicsAngularDamping": 0,
                     "physicsShapePoints": [{"x": 0, "y": 0}, {"x": WALL_W, "y": 0},
                                            {"x": WALL_W, "y": WALL_H}, {"x": 0, "y": WALL_H}]},
         "events": [{"event": "ev_create", "function": "wall_create"}]},
        {"name": "obj_ball", "sprite": "spr_ball",
         "physics": {"physicsShape": 0, "physicsDensity": DENSITY, "physicsFriction": 0.2, "physicsRestitution": 0,
                     "physicsLinearDamping": 0, "physicsAngularDamping": 0,
                     "physicsShapePoints": [{"x": CENTRE, "y": CENTRE}, {"x": RADIUS, "y": RADIUS}]},
         "events": [{"event": "ev_create", "function": "ball_create"},
                    {"event": "ev_step_end", "function": "ball_end_step"}]},
    ],
    "rooms": [{"name": "rm_main", "width": 512, "height": 256,
               "physics": {"physicsWorld": True, "physicsWorldGravityX": 0, "physicsWorldGravityY": 10,
                           "physicsWorldPixToMetres": SCALE},
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_wall", "x": WALL_X, "y": WALL_Y},
                                         {"object": "obj_ball", "x": BALL_X, "y": BALL_Y},
                                         {"object": "obj_counter", "x": 0, "y": 0}]}]}],
}


def numbers(line, first):
    return [float(w) for w in line.split()[first:]]


oracle = subprocess.run([bare, "impulse"] + [str(v) for v in (SCALE, STEPS, BALL_X, BALL_Y, CENTRE, RADIUS, DENSITY,
                                                               POINT_X, POINT_Y, IMPULSE_X, IMPULSE_Y, WALL_X, WALL_Y,
                                                               WALL_W, WALL_H) + RAY],
                        capture_output=True, text=True, check=True)
want_steps = [numbers(line, 2) for line in oracle.stdout.splitlines() if line.startswith("p ")]
want_ray = [numbers(line, 1) for line in oracle.stdout.splitlines() if line.startswith("ray ")]
check("the oracle steps", len(want_steps) == STEPS, oracle.stdout[-400:])
check("the oracle's ball moves right and up", want_steps[-1][0] > want_steps[0][0] + 40 and
      want_steps[-1][1] < want_steps[0][1] - 20, str(want_steps[-1]))
check("the oracle's ray hits the wall's left side", len(want_ray) == 1 and want_ray[0][:2] == [-1.0, 0.0] and
      abs(want_ray[0][2] - WALL_X) < 1e-3, str(want_ray))

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "impulse.zasm"), "w") as f:
        f.write(module)
    png(os.path.join(folder, "ball.png"), 16)
    png(os.path.join(folder, "wall.png"), 16)
    wad = pack_project(ztpack, folder, project, "impulse.wad")
    if wad is not None:
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=120, env=env, cwd=folder)
        check("the game ends by itself", run.returncode == 0, f"exit {run.returncode}\n{run.stdout[-2000:]}")
        lines = run.stdout.splitlines()
        got_steps = [numbers(line, 2) for line in lines if line.startswith("m: p ")][:STEPS]
        check("a line each step", len(got_steps) == STEPS, f"{len(got_steps)} lines\n{run.stdout[-2000:]}")
        for step, (got, want) in enumerate(zip(got_steps, want_steps), 1):
            if any(abs(g - w) >= 1e-3 for g, w in zip(got, want)):
                check("the ball's path", False, f"step {step}: got {got}, expected {want}")
                break
        got_ray = [numbers(line, 2) for line in lines if line.startswith("m: hit ")]
        check("one hit", any(line == "m: hits 1" for line in lines), "\n".join(lines[-20:]))
        check("the ray's hit in pixels", len(got_ray) == 1 and len(want_ray) == 1 and
              all(abs(g - w) < 1e-3 for g, w in zip(got_ray[0], want_ray[0])), f"got {got_ray}, expected {want_ray}")
        check("the hit's keys in order",
              'm: ray keys ["normalX","normalY","hitpointX","hitpointY","fraction","instance"]' in lines,
              "\n".join(line for line in lines if "keys" in line))
        walls = [line.split()[-1] for line in lines if line.startswith("m: wall ")]
        hit_ids = [line.split()[3] for line in lines if line.startswith("m: ray instance ")]
        check("the hit names the wall", len(walls) == 1 and hit_ids == walls, f"wall {walls}, hit {hit_ids}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"the pushed ball went from x {want_steps[0][0]:.3f} to {want_steps[-1][0]:.3f} as on Box2D alone, and the ray "
      f"hit the wall at ({want_ray[0][2]:.3f}, {want_ray[0][3]:.3f})")
