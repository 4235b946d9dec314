#!/usr/bin/env python3
"""A packed game seeds the generator with random_set_seed(7) and makes a particle type (life 30, speed 1 to 3,
gravity 0.1) and a relative stream emitter over 100 x 100 with number 25 (7.5 particles an update); each step
runs part_system_update and prints part_particles_count, for 60 steps. The counts the program prints must be
the ones particle_model.py works out: they climb and level off near 225. A second game's type lives one update
and spawns its own kind when it dies: each update replaces the three particles with three newborn, and the
game's ten steps end (an update that took its newborn too would never end). That game first makes a
firework, destroys the firework's preset type and makes a type of its own, which takes the freed id, with a
life of three updates; a second firework must leave it so: its one particle is gone after the third update.

usage: particles_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, numpy_python = sys.argv[1], sys.argv[2], sys.argv[3]
STEPS = 60

create = ZtirFunction("on_create")
create.call("random_set_seed", 7)
create.set("%self", "steps", 0)
ptype = create.call("part_type_create")
create.call("part_type_life", ptype, 30, 30)
create.call("part_type_speed", ptype, 1, 3, 0, 0)
create.call("part_type_gravity", ptype, 0.1, 270)
system = create.call("part_system_create")
emitter = create.call("part_emitter_create", system)
create.call("part_emitter_region", system, emitter, 0, 100, 0, 100, 0, 0)
create.call("part_emitter_relative", system, emitter, True)
create.call("part_emitter_stream", system, emitter, ptype, 25)
create.set("%self", "ps", system)

step = ZtirFunction("on_step")
held = step.get("%self", "ps")
step.call("part_system_update", held)
step.show("particles", step.call("part_particles_count", held))

module = create.text() + step.text() + step_counter("on_end_step", STEPS, 0)


def project_of(name, source):
    return {
        "name": name,
        "scripts": [{"source": source}],
        "objects": [{"name": "obj_particles", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"},
                                {"event": "ev_step", "function": "on_step"},
                                {"event": "ev_step_end", "function": "on_end_step"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_particles", "x": 0, "y": 0}]}]}],
    }


project = project_of("Particles Check", "particles.zasm")

FEEDING_STEPS = 10
feeding_create = ZtirFunction("on_create")
feeding_create.set("%self", "steps", 0)
feeding_create.call("effect_create_above", 3, 0, 0, 0, 0)  # ef_firework, small: makes the 35 preset types
feeding_create.call("effect_clear")
feeding_create.call("part_type_destroy", 13)  # the firework's
mine = feeding_create.call("part_type_create")
feeding_create.call("part_type_life", mine, 3, 3)
feeding_create.call("effect_create_above", 3, 0, 0, 0, 0)
feeding_create.call("effect_clear")
mine_system = feeding_create.call("part_system_create")
feeding_create.call("part_particles_create", mine_system, 0, 0, mine, 1)
feeding_create.set("%self", "mine", mine_system)
own = feeding_create.call("part_type_create")
feeding_create.call("part_type_life", own, 1, 1)
feeding_create.call("part_type_death", own, 1, own)
feeding_system = feeding_create.call("part_system_create")
feeding_create.call("part_particles_create", feeding_system, 5, 5, own, 3)
feeding_create.set("%self", "ps", feeding_system)
feeding_step = ZtirFunction("on_step")
feeding_held = feeding_step.get("%self", "ps")
feeding_step.call("part_system_update", feeding_held)
feeding_step.show("particles", feeding_step.call("part_particles_count", feeding_held))
mine_held = feeding_step.get("%self", "mine")
feeding_step.call("part_system_update", mine_held)
feeding_step.show("mine", feeding_step.call("part_particles_count", mine_held))
feeding_module = feeding_create.text() + feeding_step.text() + step_counter("on_end_step", FEEDING_STEPS, 0)

model = subprocess.run([numpy_python, os.path.join(HERE, "particle_model.py"), "program"], capture_output=True,
                       text=True, check=True).stdout.split()
expected = [int(word) for word in model[3::4]]
check("the model levels off near 225", len(expected) == STEPS and 200 <= expected[-1] <= 250, str(expected))
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "particles.zasm"), "w") as f:
        f.write(module)
    wad = pack_project(ztpack, folder, project, "particles.wad")
    check("packed", wad is not None, "ztpack refused the project")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr}")
        got = [int(line.split()[-1]) for line in (run.stdout + run.stderr).splitlines()
               if line.startswith("m: particles ")]
        check("counts", got == expected, "got:\n%s\nwanted:\n%s\nlog:\n%s" % (got, expected, run.stderr[-2000:]))
    with open(os.path.join(folder, "feeding.zasm"), "w") as f:
        f.write(feeding_module)
    wad = pack_project(ztpack, folder, project_of("Feeding Particles", "feeding.zasm"), "feeding.wad")
    check("packed the feeding game", wad is not None, "ztpack refused the project")
    if wad:
        try:
            run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                                 timeout=60)
        except subprocess.TimeoutExpired:
            check("the feeding game ends", False, "still running after 60 s")
        else:
            got = [int(line.split()[-1]) for line in (run.stdout + run.stderr).splitlines()
                   if line.startswith("m: particles ")]
            check("feeding: exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stderr[-2000:]}")
            check("feeding: counts", got == [3] * FEEDING_STEPS, str(got))
            mine_counts = [int(line.split()[-1]) for line in (run.stdout + run.stderr).splitlines()
                           if line.startswith("m: mine ")]
            check("the script's own type keeps its life", mine_counts == [1, 1] + [0] * (FEEDING_STEPS - 2),
                  str(mine_counts))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d steps, %d particles at the end" % (STEPS, expected[-1]))
