#!/usr/bin/env python3
"""Load-time scaling figures of the real program on packed games (figures, not a test).

  load_scaling.py TESSALUNE ZTPACK [chain=1000,10000,100000] [persistent=20000]

chain N: objects o0 .. oN-1, each the parent of the next, o0 with a step event and each with a create event;
one room whose creation code ends the game. persistent N: N placed instances of a persistent object in rm_a;
the rooms' creation codes go rm_a -> rm_b -> rm_a ... for 20 room changes, then end the game. Each line is
the wall time of the whole run."""
import json
import os
import subprocess
import sys
import tempfile
import time

tessalune, ztpack = sys.argv[1], sys.argv[2]
sizes = {"chain": (1000, 10000, 100000), "persistent": (20000,)}
for argument in sys.argv[3:]:
    key, _, values = argument.partition("=")
    sizes[key] = tuple(int(v) for v in values.split(",") if v)

HEAD = ".reg %self\n.reg %other\n.reg %global\n.temp %a\n.temp %b\n.temp %f\n.temp %t\n"
MODULE = f"""
.function noop ztl
{HEAD}.block
  retv

.function end_now ztl
{HEAD}.const #end link "game_end"
.const #zero int32 0
.block
  ldc %t, #zero
  static_call %f, #end, %self, %t
  retv

.function to_a ztl
{HEAD}.const #goto link "room_goto"
.const #rm_a name "rm_a"
.block
  pget %t, %global, #rm_a
  static_call %f, #goto, %self, %t
  retv

.function a_start ztl
{HEAD}.const #count name "bench_room_starts"
.const #zero int32 0
.const #one int32 1
.const #limit int32 20
.const #goto link "room_goto"
.const #end link "game_end"
.const #rm_b name "rm_b"
.block
  pget %a, %global, #count
  tocc %a
  bt @have
  ldc %a, #zero
  b @have
.block @have
  ldc %b, #one
  add %a, %a, %b
  pset %a, %global, #count
  ldc %b, #limit
  lt %a, %b
  bt @go
  b @stop
.block @go
  pget %t, %global, #rm_b
  static_call %f, #goto, %self, %t
  retv
.block @stop
  ldc %t, #zero
  static_call %f, #end, %self, %t
  retv
"""


def run(folder, project):
    with open(os.path.join(folder, "bench.zasm"), "w") as f:
        f.write(MODULE)
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)
    wad = os.path.join(folder, "game.wad")
    subprocess.run([ztpack, os.path.join(folder, "project.json"), "-o", wad], check=True)
    start = time.monotonic()
    done = subprocess.run([tessalune, "--headless", "--norendering", f"--wad={wad}"], capture_output=True,
                          text=True, timeout=900)
    elapsed = time.monotonic() - start
    return elapsed, done.returncode, done.stderr[-300:]


def chain(n):
    objects = [{"name": "o0", "events": [{"event": "ev_step", "function": "noop"},
                                          {"event": "ev_create", "function": "noop"}]}]
    objects += [{"name": f"o{i}", "parent": f"o{i - 1}", "events": [{"event": "ev_create", "function": "noop"}]}
                for i in range(1, n)]
    return {"name": "chain", "scripts": [{"source": "bench.zasm"}], "objects": objects,
            "rooms": [{"name": "rm_a", "width": 64, "height": 64, "creationCode": "end_now"}]}


def persistent(n):
    instances = [{"object": "keeper", "x": i % 64, "y": i // 64} for i in range(n)]
    return {"name": "persistent", "scripts": [{"source": "bench.zasm"}],
            "objects": [{"name": "keeper", "persistent": True}],
            "rooms": [{"name": "rm_a", "width": 64, "height": 64, "creationCode": "a_start",
                       "layers": [{"name": "Instances", "type": "instances", "instances": instances}]},
                      {"name": "rm_b", "width": 64, "height": 64, "creationCode": "to_a"}]}


for label, make in (("chain", chain), ("persistent", persistent)):
    for n in sizes[label]:
        with tempfile.TemporaryDirectory() as folder:
            elapsed, code, tail = run(folder, make(n))
            print(f"{label} {n}: {elapsed:.2f} s, exit {code}" + ("" if code == 0 else f": {tail}"))
