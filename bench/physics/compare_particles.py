#!/usr/bin/env python3
"""5,041 water particles (radius 0.025 m, a box of half size 1.33 m) fall 2 m into a container of three
static boxes for 600 steps of 1/60 s, on our solver (particle_scene_bench) and on the published particle library
(liquidfun-wasm 7.0.0 under Node, fetched by scripts/fetch-liquidfun.sh). Each reports the CPU time of its 600
steps alone (creation excluded); the least of RUNS runs is kept. The particle counts must be equal and the
water's centre within 0.2 m, so both ran the same scene.

usage: compare_particles.py BUILD_FOLDER [RUNS]   (a Release build, e.g. build/release; pin it with taskset)"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
scene_program = os.path.join(build, "bench", "physics", "particle_scene_bench")
oracles = os.path.join(build, "oracles")
subprocess.run([os.path.join(ROOT, "scripts", "fetch-liquidfun.sh"), oracles], check=True)
package = os.path.join(oracles, "liquidfun-wasm")
oracle = os.path.join(ROOT, "tests", "physics", "liquid_oracle.js")

RADIUS, STEPS = 0.025, 600
WATER = [0.0, 0.0, 1.33, 1.33]
WALLS = [[0.0, 3.5, 4.0, 0.5], [-3.75, 0.0, 0.25, 3.5], [3.75, 0.0, 0.25, 3.5]]


def parse(text):
    rows = [line.split() for line in text.splitlines() if line and line[0].isdigit()]
    cpu = [float(line.split()[1]) for line in text.splitlines() if line.startswith("cpu ")][0]
    return rows, cpu / 1000.0


def ours():
    args = [scene_program, str(RADIUS), str(STEPS), str(STEPS), "1"] + [str(v) for v in WATER] + \
        [str(v) for w in WALLS for v in w]
    return parse(subprocess.run(args, capture_output=True, text=True, check=True).stdout)


def theirs():
    scene = {"radius": RADIUS, "water": WATER, "walls": WALLS, "steps": STEPS, "every": STEPS, "timing": True}
    return parse(subprocess.run(["node", oracle, package, json.dumps(scene)], capture_output=True, text=True,
                                check=True).stdout)


mine, oracle_runs = [], []
for _ in range(runs):
    rows, cpu = ours()
    mine.append(cpu)
    their_rows, their_cpu = theirs()
    oracle_runs.append(their_cpu)
last, their_last = rows[-1], their_rows[-1]
print(f"particles: ours {last[1]}, the library {their_last[1]}; centre ours ({float(last[2]):.3f}, "
      f"{float(last[3]):.3f}) m, the library ({float(their_last[2]):.3f}, {float(their_last[3]):.3f}) m")
print(f"600 steps: ours {' / '.join(f'{c:.3f}' for c in mine)} s, liquidfun-wasm "
      f"{' / '.join(f'{c:.3f}' for c in oracle_runs)} s; least {min(mine):.3f} s against {min(oracle_runs):.3f} s "
      f"= {min(mine) / min(oracle_runs):.2f}x")
if last[1] != their_last[1] or abs(float(last[2]) - float(their_last[2])) > 0.2 or \
        abs(float(last[3]) - float(their_last[3])) > 0.2:
    sys.exit("the two runs did not simulate the same scene")
