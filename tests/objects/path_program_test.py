#!/usr/bin/env python3
"""The program plays a packed game with a closed square path (ztpack's "paths") and one instance that calls
path_start(pth_square, 4, path_action_stop, true) in its create event and prints its position at the end of
every step; its end-of-path event prints one line (show_debug_message prints the bool true as 1). After the path it builds a 4 x 4 grid of 32-pixel cells
with a wall in column 1 (rows 0-2) and prints the route mp_grid_path finds around it. The output must equal
path_program.expected.

usage: path_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
LAST_STEP = 66
ROUTE_POINTS = 9

route = "\n".join(f"""  ldc %k, #i{k}
  static_call %x, #point_x, %self, %p, %k
  static_call %y, #point_y, %self, %p, %k
  ldc %text, #point_text
  static_call %t, #log, %self, %text, %k, %x, %y""" for k in range(ROUTE_POINTS))
indexes = "\n".join(f".const #i{k} int32 {k}" for k in range(ROUTE_POINTS))

SCRIPT = f"""
.function runner_create ztl
.location "path.zasm" 1
.reg %self
.reg %other
.reg %global
.temp %p
.temp %v
.temp %a
.temp %b
.temp %t
.const #square name "pth_square"
.const #stop_name name "path_action_stop"
.const #steps name "steps"
.const #four real 4
.const #true bool true
.const #zero int32 0
.const #path_start link "path_start"
.block
  pget %p, %global, #square
  ldc %v, #four
  pget %a, %global, #stop_name
  ldc %b, #true
  static_call %t, #path_start, %self, %p, %v, %a, %b
  ldc %v, #zero
  pset %v, %self, #steps
  retv

.function runner_path_end ztl
.location "path.zasm" 30
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %text
.temp %t
.const #steps name "steps"
.const #log link "show_debug_message"
.const #text string "path end after step {{0}}"
.block
  pget %steps, %self, #steps
  ldc %text, #text
  static_call %t, #log, %self, %text, %steps
  retv

.function runner_end_step ztl
.location "path.zasm" 50
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %x
.temp %y
.temp %k
.temp %t
.temp %g
.temp %p
.temp %a
.temp %b
.temp %c
.temp %d
.temp %text
.const #steps name "steps"
.const #x name "x"
.const #y name "y"
.const #one int32 1
.const #last int32 {LAST_STEP}
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #grid_create link "mp_grid_create"
.const #add_cell link "mp_grid_add_cell"
.const #grid_path link "mp_grid_path"
.const #path_add link "path_add"
.const #number link "path_get_number"
.const #point_x link "path_get_point_x"
.const #point_y link "path_get_point_y"
.const #zero int32 0
.const #two int32 2
.const #four int32 4
.const #sixteen int32 16
.const #size int32 32
.const #goal_x int32 80
.const #false bool false
.const #text string "step {{0}}: {{1}} {{2}}"
.const #found_text string "grid path: {{0}}, {{1}} points"
.const #point_text string "point {{0}}: {{1}} {{2}}"
{indexes}
.block
  pget %steps, %self, #steps
  ldc %k, #one
  add %steps, %steps, %k
  pset %steps, %self, #steps
  pget %x, %self, #x
  pget %y, %self, #y
  ldc %text, #text
  static_call %t, #log, %self, %text, %steps, %x, %y
  ldc %k, #last
  eq %steps, %k
  bf @done
.block
  ldc %a, #zero
  ldc %b, #four
  ldc %c, #size
  static_call %g, #grid_create, %self, %a, %a, %b, %b, %c, %c
  ldc %a, #one
  ldc %b, #zero
  static_call %t, #add_cell, %self, %g, %a, %b
  ldc %b, #one
  static_call %t, #add_cell, %self, %g, %a, %b
  ldc %b, #two
  static_call %t, #add_cell, %self, %g, %a, %b
  static_call %p, #path_add, %self
  ldc %a, #sixteen
  ldc %c, #goal_x
  ldc %d, #false
  static_call %t, #grid_path, %self, %g, %p, %a, %a, %c, %a, %d
  static_call %x, #number, %self, %p
  ldc %text, #found_text
  static_call %k, #log, %self, %text, %t, %x
{route}
  ldc %k, #zero
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""

PROJECT = {
    "name": "Paths",
    "scripts": [{"source": "path.zasm"}],
    "paths": [{"name": "pth_square", "closed": True,
               "points": [{"x": 32, "y": 32}, {"x": 96, "y": 32}, {"x": 96, "y": 96}, {"x": 32, "y": 96}]}],
    "objects": [{
        "name": "obj_runner",
        "events": [
            {"event": "ev_create", "function": "runner_create"},
            {"event": "ev_end_of_path", "function": "runner_path_end"},
            {"event": "ev_step_end", "function": "runner_end_step"},
        ],
    }],
    "rooms": [{
        "name": "rm_paths", "width": 320, "height": 240,
        "layers": [{"name": "Instances", "type": "instances",
                    "instances": [{"object": "obj_runner", "x": 0, "y": 0}]}],
    }],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "path.zasm"), "w") as f:
        f.write(SCRIPT)
    wad = pack_project(ztpack, folder, PROJECT, "path.wad")
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                         env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})

with open(os.path.join(here, "path_program.expected")) as f:
    expected = f.read().splitlines()
got = [line for line in (run.stdout + run.stderr).splitlines() if line.startswith(("step ", "path end", "grid path", "point "))]
check("exit code", run.returncode == 0, f"{run.returncode}\n{run.stdout}\n{run.stderr}")
mismatches = [f"  line {k + 1}: expected {a!r}, got {b!r}"
              for k, (a, b) in enumerate(zip(expected + [""] * len(got), got + [""] * len(expected))) if a != b]
check("transcript", not mismatches, "\n" + "\n".join(mismatches[:20]))
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(got)} lines as expected")
