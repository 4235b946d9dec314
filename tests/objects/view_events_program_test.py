#!/usr/bin/env python3
"""The program plays a packed game whose room has views on and view 0 showing the room's square (0, 0)-(100,
100) through its camera. A 16 x 16 box moves 8 pixels a step to the right from x 62 at y 40; its outside-view
and boundary-view events for view 0 print its x. Worked out here from the view's four edges (a point is in the
view only strictly inside every edge; a box is in it when some corner is inside each edge, on its boundary
when it is neither wholly inside all edges nor wholly outside one), both events follow the box across the
view's right edge (never touching it: the camera's quadrilateral carries float rounding at its edges). After
8 steps the game ends. Views get their cameras from the renderer, so the game runs
headless on lavapipe.

usage: view_events_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
if os.environ.get("ZT_LAVAPIPE") != "1":
    print("skipped: view cameras are made by a renderer, and lavapipe is not here (ZT_LAVAPIPE is not 1)")
    sys.exit(77)
VIEW = (0, 0, 100, 100)
START, Y, SPEED, STEPS = 62, 40, 8, 8


def side_values(px, py):
    """Inner-negative side values of a point against the view's edges, each as the distance past it."""
    left, top, right, bottom = VIEW
    return [left - px, top - py, px - right, py - bottom]


expected = []
x = START
for step in range(STEPS):
    x += SPEED
    corners = [(x, Y), (x + 16, Y), (x + 16, Y + 16), (x, Y + 16)]
    overlaps = VIEW[0] <= x + 16 and x <= VIEW[2] and VIEW[1] <= Y + 16 and Y <= VIEW[3]
    values = [side_values(*c) for c in corners]
    inside_each_edge = all(any(v[k] < 0 for v in values) for k in range(4))
    if not (overlaps and inside_each_edge):
        expected.append("outside view: %d" % x)
    wholly_outside_one = any(all(v[k] >= 0 for v in values) for k in range(4))
    wholly_inside = all(v[k] <= 0 for v in values for k in range(4))
    if overlaps and not wholly_outside_one and not wholly_inside:
        expected.append("boundary view: %d" % x)


def printer(name, text):
    return f"""
.function {name} ztl
.reg %self
.reg %other
.reg %global
.temp %x
.temp %t
.temp %text
.const #x name "x"
.const #log link "show_debug_message"
.const #text string "{text}: {{0}}"
.block
  pget %x, %self, #x
  ldc %text, #text
  static_call %t, #log, %self, %text, %x
  retv
"""


SCRIPT = printer("box_outside_view", "outside view") + printer("box_boundary_view", "boundary view") + f"""
.function box_create ztl
.reg %self
.reg %other
.reg %global
.temp %v
.const #hspeed name "hspeed"
.const #steps name "steps"
.const #speed real {SPEED}
.const #zero int32 0
.block
  ldc %v, #speed
  pset %v, %self, #hspeed
  ldc %v, #zero
  pset %v, %self, #steps
  retv

.function box_end_step ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.temp %t
.const #steps name "steps"
.const #one int32 1
.const #last int32 {STEPS}
.const #zero int32 0
.const #game_end link "game_end"
.block
  pget %n, %self, #steps
  ldc %k, #one
  add %n, %n, %k
  pset %n, %self, #steps
  ldc %k, #last
  eq %n, %k
  bf @done
.block
  ldc %k, #zero
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""

with tempfile.TemporaryDirectory() as folder:
    subprocess.run(["convert", "-size", "16x16", "xc:#ff0000", "PNG32:" + os.path.join(folder, "box.png")], check=True)
    project = {
        "name": "View Events",
        "scripts": [{"source": "views.zasm"}],
        "sprites": [{"name": "spr_box", "frames": ["box.png"], "bBoxMode": 1}],
        "objects": [{"name": "obj_box", "sprite": "spr_box",
                     "events": [{"event": "ev_create", "function": "box_create"},
                                {"event": "ev_other", "subtype": 40, "function": "box_outside_view"},
                                {"event": "ev_other", "subtype": 50, "function": "box_boundary_view"},
                                {"event": "ev_step_end", "function": "box_end_step"}]}],
        "rooms": [{"name": "rm_views", "width": 320, "height": 240, "enableViews": True,
                   "views": [{"visible": True, "xview": VIEW[0], "yview": VIEW[1], "wview": VIEW[2] - VIEW[0],
                              "hview": VIEW[3] - VIEW[1], "wport": 100, "hport": 100}],
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_box", "x": START, "y": Y}]}]}],
    }
    with open(os.path.join(folder, "views.zasm"), "w") as f:
        f.write(SCRIPT)
    wad = pack_project(ztpack, folder, project, "views.wad")
    if wad:
        run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", f"--wad={wad}"],
                             capture_output=True, text=True, timeout=120, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith(("outside view:", "boundary view:"))]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("events", got == expected, "\n  expected: %s\n  got:      %s" % (expected, got))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("\n".join(got))
print("ok: %d view events" % len(expected))
