#!/usr/bin/env python3
"""Our particle solver against the published particle library (liquidfun-wasm under Node) on the same scenes:
a 1 m box of water dropped about 1 m onto static ground, open and between two walls 3 m or 1 m apart, at
particle radii of 0.1 and 0.05 m, 120 steps of 1/60 s. The particle counts must be equal at every report and
the water's centre within 0.2 m (2 pixels at 0.1 m a pixel) of the oracle's on open ground, within 0.08 m in
the containers.

usage: particle_oracle_test.py PARTICLE_SCENE LIQUIDFUN_DIR ORACLE_JS   (exit 77 without the oracle)"""
import json
import os
import shutil
import subprocess
import sys

scene_program, package, oracle = sys.argv[1:4]
if not os.path.isdir(package) or shutil.which("node") is None:
    print("the oracle package or node is missing: skipped")
    sys.exit(77 if os.environ.get("CI") != "true" else 1)

GROUND = [0.0, 1.5, 5.0, 0.5]
WIDE = [[0.0, 1.5, 2.0, 0.5], [-1.75, 0.0, 0.25, 1.5], [1.75, 0.0, 0.25, 1.5]]
NARROW = [[0.0, 1.5, 1.0, 0.5], [-0.75, 0.0, 0.2, 1.5], [0.75, 0.0, 0.2, 1.5]]
# (label, particle radius, static boxes, tolerance in metres). On open ground the water splashes and runs off
# the edges, which no two solvers do alike: 0.2 m there. In a container it settles, and a pool 1 m wide shows
# how hard the pressure holds the water up (without pressure its centre sinks 0.2 m): 0.08 m there.
SCENES = [("open ground r 0.1", 0.1, [GROUND], 0.2), ("open ground r 0.05", 0.05, [GROUND], 0.2),
          ("wide container r 0.1", 0.1, WIDE, 0.08), ("wide container r 0.05", 0.05, WIDE, 0.08),
          ("narrow container r 0.1", 0.1, NARROW, 0.08), ("narrow container r 0.05", 0.05, NARROW, 0.08)]
failures = []


def rows(text):
    return [[float(x) for x in line.split()] for line in text.splitlines() if line and line[0].isdigit()]


for label, radius, walls, tolerance in SCENES:
    scene = {"radius": radius, "water": [0, 0, 0.5, 0.5], "walls": walls, "steps": 120, "every": 30}
    want = rows(subprocess.run(["node", oracle, package, json.dumps(scene)], capture_output=True, text=True,
                               check=True).stdout)
    args = [scene_program, str(radius), "120", "30", "0", "0", "0", "0.5", "0.5"] + [str(v) for w in walls for v in w]
    got = rows(subprocess.run(args, capture_output=True, text=True, check=True).stdout)
    print(label)
    for w, g in zip(want, got):
        print(f"  step {int(w[0]):3d}: oracle {int(w[1])} ({w[2]:+.3f}, {w[3]:.3f})  ours {int(g[1])} "
              f"({g[2]:+.3f}, {g[3]:.3f})")
        if w[1] != g[1]:
            failures.append(f"{label} step {int(w[0])}: {int(g[1])} particles, the oracle {int(w[1])}")
        if abs(w[2] - g[2]) > tolerance or abs(w[3] - g[3]) > tolerance:
            failures.append(f"{label} step {int(w[0])}: centre ({g[2]}, {g[3]}), the oracle ({w[2]}, {w[3]})")
    if len(want) != 5 or len(got) != 5:
        failures.append(f"{label}: {len(got)} reports, the oracle {len(want)}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the solver stayed within the tolerances of the oracle")
