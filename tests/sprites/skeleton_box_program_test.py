#!/usr/bin/env python3
"""A skeleton instance's collision box follows its pose, through the real program. The skeleton that
make_skeleton.py writes is placed at (100, 80) scaled 1.25 x 0.75 and plays its first animation at one frame a
step (60 frames a second, the game's speed), so during the step events of step n it shows frame n - 1: t = 0 at step 1 and
t = 0.5 s at step 31. make_skeleton.py works out the bounding-box attachment's polygon in room coordinates at
both times; between them it moves left (its left edge from about 114 to 106). A 2 x 160 wall stands at
x = 109, between the two left edges. In both steps the wall's step event asks place_meeting against the
skeleton where the wall stands (no at t = 0, yes at t = 0.5: the search finds the skeleton by its box) and
prints the skeleton's box's edges, which must be the polygon's, rounded as the box rounds them: the skeleton's
y axis points down the room, as its drawing does, so the box is not mirrored about the skeleton's y.

usage: skeleton_box_program_test.py TESSALUNE ZTPACK"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
LATER = 31  # the skeleton's image_index is 30 during its step event of step 31


WALL_X = 109


def box_edges(case):
    """The box's left, right, top and bottom edges as the runtime rounds the polygon's extent: trunc(v + 0.5)."""
    left, top, right, bottom = case["bounds"]
    return int(left + 0.5), int(right + 0.5), int(top + 0.5), int(bottom + 0.5)


with tempfile.TemporaryDirectory() as work:
    skel = os.path.join(work, "skel")
    made = subprocess.run([sys.executable, os.path.join(here, "skeleton", "make_skeleton.py"), skel],
                          capture_output=True, text=True)
    check("the writer runs", made.returncode == 0, made.stderr)
    with open(os.path.join(skel, "expected.json")) as f:
        cases = json.load(f)["cases"]
    edges = {1: box_edges(cases["swing@0.0"]), LATER: box_edges(cases["swing@0.5"])}
    check("the wall lies between the two left edges", edges[LATER][0] < WALL_X < WALL_X + 2 < edges[1][0], str(edges))

    step = ZtirFunction("wall_step", registers=("r", "u", "n", "x", "y"), arguments=4, reals=True)
    step.body.append("  pget %%n, %%self, %s" % step.name_const("steps"))
    step.load("%u", 1)
    step.body.append("  add %n, %n, %u")
    step.body.append("  pset %%n, %%self, %s" % step.name_const("steps"))
    count, report = step.body, []
    for n in (1, LATER):
        report += ["  ldc %%u, %s" % step.const("real", "%d.0" % n), "  eq %n, %u", "  bf @not%d" % n,
                   ".block @at%d" % n]
        step.body = []
        step.body.append("  pget %%x, %%self, %s" % step.name_const("x"))
        step.body.append("  pget %%y, %%self, %s" % step.name_const("y"))
        step.call("place_meeting", "%x", "%y", "@obj_skel", into="%u")
        step.call("instance_find", "@obj_skel", 0, into="%n")
        step.body.append("  pget %%x, %%n, %s" % step.name_const("bbox_left"))
        step.body.append("  pget %%y, %%n, %s" % step.name_const("bbox_right"))
        step.body.append("  pget %%r, %%n, %s" % step.name_const("bbox_top"))
        step.body.append("  pget %%n, %%n, %s" % step.name_const("bbox_bottom"))
        step.call("show_debug_message", "m: %d: {0} {1} {2} {3} {4}" % n, "%x", "%y", "%r", "%n", "%u", into="%r")
        if n == LATER:
            step.call("game_end", 0, into="%r")
        report += step.body + ["  b @done", ".block @not%d" % n]
    step.body = []
    blocks = [".block @count"] + count + report + ["  b @done", ".block @done", "  retv"]
    on_step = step.text(blocks)

    create = ZtirFunction("wall_create", registers=("r", "u", "n"), arguments=4, reals=True)
    create.load("%n", 0)
    create.body.append("  pset %%n, %%self, %s" % create.name_const("steps"))
    on_create = create.text()

    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(on_create + "\n" + on_step)
    subprocess.run(["convert", "-size", "2x2", "xc:#ff0000", "PNG32:" + os.path.join(work, "dot.png")], check=True)
    project = {
        "name": "Skeleton Box", "width": 200, "height": 160,
        "scripts": [{"source": "game.zasm"}],
        "sprites": [{"name": "spr_skel", "spriteType": 2, "playbackSpeed": 60,
                     "skeleton": {"json": "skel/skeleton.json", "atlas": "skel/skeleton.atlas",
                                  "pages": ["skel/page0.png", "skel/page1.png"]}},
                    {"name": "spr_dot", "frames": ["dot.png"], "bBoxMode": 1}],
        "objects": [{"name": "obj_skel", "sprite": "spr_skel"},
                    {"name": "obj_wall", "sprite": "spr_dot",
                     "events": [{"event": "ev_create", "function": "wall_create"},
                                {"event": "ev_step", "function": "wall_step"}]}],
        "rooms": [{"name": "rm_skel", "width": 200, "height": 160,
                   "layers": [{"name": "Instances", "type": "instances", "instances": [
                       {"object": "obj_skel", "x": 100, "y": 80, "xscale": 1.25, "yscale": 0.75},
                       {"object": "obj_wall", "x": WALL_X, "y": 0, "yscale": 80}]}]}],
    }
    packed, wad = run_ztpack(ztpack, work, project, "game.wad", json_name="game.json")
    check("the game packs", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], cwd=work, capture_output=True, text=True,
                             timeout=120, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        got = [line[line.index("m: "):] for line in output.splitlines() if "m: " in line]
        check("exit code 0", run.returncode == 0, output[-2000:])
        want = ["m: %d: %d %d %d %d %d" % (n, *edges[n], n == LATER) for n in (1, LATER)]
        check("the box followed the pose", got == want, "\n".join(got) + "\nwanted:\n" + "\n".join(want) + "\n"
              + output[-2000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
