#!/usr/bin/env python3
"""The collision scene, timed in the runtime and in lua5.4 with one command: 2,000 moving 16 x 16 instances of
four objects under one parent whose collision event with itself counts every event in a global, for 600 steps
in a 1600 x 1600 room, packed with ztpack and played by `tessalune --headless --norendering` with the frame
loop unpaced (game_set_speed(0): no sleeping between frames, as the Lua loop has none); beside it
collision_scene.lua plays the same boxes and speeds with a uniform grid. Both print their event count, which
must agree; CPU time (user + system of the child) is reported for each, with the ratio ours / lua5.4, the
median of --rounds runs.

usage: collision_bench.py TESSALUNE ZTPACK [--rounds N] [--keep FOLDER]"""
import argparse
import json
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

COUNT, STEPS, ROOM = 2000, 600, 1600
SPEEDS = [(2, 1), (-1, 2), (-2, -1), (1, -2)]  # one per object
here = os.path.dirname(os.path.abspath(__file__))


def mover_create(k, h, v):
    return f"""
.function mover{k}_create ztl
.reg %self
.reg %other
.reg %global
.temp %v
.const #hspeed name "hspeed"
.const #vspeed name "vspeed"
.const #h real {h}
.const #v real {v}
.block
  ldc %v, #h
  pset %v, %self, #hspeed
  ldc %v, #v
  pset %v, %self, #vspeed
  retv
"""


SCRIPT = "".join(mover_create(k, h, v) for k, (h, v) in enumerate(SPEEDS)) + f"""
.function body_hits ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.const #hits name "collision_hits"
.const #one int32 1
.block
  pget %n, %global, #hits
  ldc %k, #one
  add %n, %n, %k
  pset %n, %global, #hits
  retv

.function clock_create ztl
.reg %self
.reg %other
.reg %global
.temp %v
.temp %t
.const #hits name "collision_hits"
.const #steps name "steps"
.const #zero int32 0
.const #set_speed link "game_set_speed"
.block
  ldc %v, #zero
  pset %v, %global, #hits
  pset %v, %self, #steps
  static_call %t, #set_speed, %self, %v, %v
  retv

.function clock_end_step ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.temp %t
.temp %text
.const #hits name "collision_hits"
.const #steps name "steps"
.const #one int32 1
.const #last int32 {STEPS}
.const #zero int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #text string "hits: {{0}}"
.block
  pget %n, %self, #steps
  ldc %k, #one
  add %n, %n, %k
  pset %n, %self, #steps
  ldc %k, #last
  eq %n, %k
  bf @done
.block
  pget %n, %global, #hits
  ldc %text, #text
  static_call %t, #log, %self, %text, %n
  ldc %k, #zero
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""


def cpu_run(args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run(args, capture_output=True, text=True, timeout=900,
                         env=dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy"))
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    user, system = after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime
    hits = [line for line in (run.stdout + run.stderr).splitlines() if line.startswith("hits: ")]
    if run.returncode != 0 or len(hits) != 1:
        sys.exit(f"{args[0]} failed ({run.returncode}):\n{run.stdout}\n{run.stderr}")
    return (user + system, user, system), hits[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keep", help="a folder to keep the packed game and the boxes in, for profiling")
    a = parser.parse_args()
    rng = random.Random(45)
    boxes = [(rng.randrange(0, ROOM - 16), rng.randrange(0, ROOM - 16), k % len(SPEEDS)) for k in range(COUNT)]
    with tempfile.TemporaryDirectory() as folder:
        objects = [{"name": "obj_body", "sprite": "spr_box",
                    "events": [{"event": "ev_collision", "other": "obj_body", "function": "body_hits"}]},
                   {"name": "obj_clock", "events": [{"event": "ev_create", "function": "clock_create"},
                                                    {"event": "ev_step_end", "function": "clock_end_step"}]}]
        objects += [{"name": f"obj_mover{k}", "parent": "obj_body", "sprite": "spr_box",
                     "events": [{"event": "ev_create", "function": f"mover{k}_create"}]} for k in range(len(SPEEDS))]
        instances = [{"object": "obj_clock", "x": 0, "y": 0}]
        instances += [{"object": f"obj_mover{k}", "x": x, "y": y} for x, y, k in boxes]
        project = {
            "name": "Collision Bench",
            "scripts": [{"source": "scene.zasm"}],
            "sprites": [{"name": "spr_box", "frames": ["box.png"], "bBoxMode": 1}],
            "objects": objects,
            "rooms": [{"name": "rm_scene", "width": ROOM, "height": ROOM,
                       "layers": [{"name": "Instances", "type": "instances", "instances": instances}]}],
        }
        subprocess.run(["convert", "-size", "16x16", "xc:#ff0000", "PNG32:" + os.path.join(folder, "box.png")],
                       check=True)
        with open(os.path.join(folder, "scene.zasm"), "w") as f:
            f.write(SCRIPT)
        with open(os.path.join(folder, "project.json"), "w") as f:
            json.dump(project, f)
        data = os.path.join(folder, "boxes.txt")
        with open(data, "w") as f:
            for x, y, k in boxes:
                f.write("%d %d %d %d\n" % (x, y, *SPEEDS[k]))
        wad = os.path.join(folder, "scene.wad")
        subprocess.run([a.ztpack, os.path.join(folder, "project.json"), "-o", wad], check=True, capture_output=True)
        if a.keep:
            os.makedirs(a.keep, exist_ok=True)
            shutil.copy(wad, a.keep)
            shutil.copy(data, a.keep)
        ours, theirs = [], []
        for _ in range(a.rounds):
            cpu, our_hits = cpu_run([a.tessalune, "--headless", "--norendering", f"--wad={wad}"])
            ours.append(cpu)
            cpu, lua_hits = cpu_run(["lua5.4", os.path.join(here, "collision_scene.lua"), data, str(STEPS)])
            theirs.append(cpu)
            if our_hits != lua_hits:
                sys.exit(f"event counts differ: ours {our_hits}, lua5.4 {lua_hits}")
        o, t = statistics.median(c[0] for c in ours), statistics.median(c[0] for c in theirs)
        print(f"{COUNT} instances, {STEPS} steps, {our_hits.split()[1]} collision events in both")
        print(f"ours {o:.2f} s CPU, lua5.4 {t:.2f} s CPU, ours / lua5.4 = {o / t:.2f} (median of {a.rounds})")
        for name, runs in (("ours", ours), ("lua5.4", theirs)):
            print(f"  {name}: " + "; ".join("%.2f (user %.2f, system %.2f)" % c for c in runs))


if __name__ == "__main__":
    main()
