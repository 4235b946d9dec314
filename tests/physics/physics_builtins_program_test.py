#!/usr/bin/env python3
"""A packed game with a physics room binds fixtures from a script: the first fixture id of the run is 1; a box
bound to obj_crate, which has three instances, answers 0 (the index on the last crate bound) and a second bind
answers 1; a polygon's points pass when clockwise on screen and fail with the fixture's id when not; a point
added to a box is refused; a shape that cannot make a fixture raises rather than reaching the library.

usage: physics_builtins_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

probe = ZtirFunction("probe_create")
box = probe.call("physics_fixture_create")
probe.show("first id", box)
probe.call("physics_fixture_set_box_shape", box, 8.0, 8.0)
probe.call("physics_fixture_set_density", box, 1.0)
probe.show("bind", probe.call("physics_fixture_bind", box, "@obj_crate"))
probe.show("again", probe.call("physics_fixture_bind", box, "@obj_crate"))
probe.caught("box point", lambda f: f.call("physics_fixture_add_point", box, 1.0, 1.0))
poly = probe.call("physics_fixture_create")
probe.call("physics_fixture_set_polygon_shape", poly)
probe.caught("clockwise", lambda f: [f.call("physics_fixture_add_point", poly, x, y)
                                     for x, y in ((0.0, 0.0), (10.0, 0.0), (10.0, 10.0))])
bad = probe.call("physics_fixture_create")
probe.call("physics_fixture_set_polygon_shape", bad)
probe.caught("anticlockwise", lambda f: [f.call("physics_fixture_add_point", bad, x, y)
                                         for x, y in ((0.0, 0.0), (10.0, 10.0), (10.0, 0.0))])
flat = probe.call("physics_fixture_create")
probe.call("physics_fixture_set_circle_shape", flat, 0.0)
probe.caught("zero circle", lambda f: f.call("physics_fixture_bind", flat, "@obj_crate"))
probe.call("game_end", 0)

project = {
    "name": "Physics Builtins",
    "scripts": [{"source": "probe.zasm"}],
    "objects": [{"name": "obj_crate", "visible": False},
                {"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "probe_create"}]}],
    "rooms": [{"name": "rm_main", "width": 256, "height": 256,
               "physics": {"physicsWorld": True, "physicsWorldPixToMetres": 0.1},
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_crate", "x": 10, "y": 10},
                                         {"object": "obj_crate", "x": 50, "y": 10},
                                         {"object": "obj_crate", "x": 90, "y": 10},
                                         {"object": "obj_probe", "x": 0, "y": 0}]}]}],
}

expected = [
    "m: first id 1",
    "m: bind 0",
    "m: again 1",
    "m: box point Error: The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points",
    "m: clockwise no error",
    "m: anticlockwise Error: ERROR: The polygon shape for fixture 3 is concave or ordered anti-clockwise",
    "m: zero circle Error: The physics fixture has no valid shape",
]

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "probe.zasm"), "w") as f:
        f.write(probe.text())
    wad = pack_project(ztpack, folder, project, "probe.wad")
    if wad is not None:
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=120, env=env, cwd=folder)
        check("the game ends by itself", run.returncode == 0, f"exit {run.returncode}\n{run.stdout[-2000:]}")
        got = [line for line in run.stdout.splitlines() if line.startswith("m: ")]
        for want in expected:
            check(want, any(line.startswith(want) for line in got), "\n".join(got))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the fixture builtins answered as expected")
