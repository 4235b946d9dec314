#!/usr/bin/env python3
"""The program plays a packed game whose probe makes instances of a 16 x 16 box object from scripts.

- instance_create_depth(10, 20, 0, obj_box, {x: 50, f, g}) where f answers self.x and g self.y: the struct's x
  goes through the instance's own x, so the box sits at 50 (collision_point finds it at (50, 20), not at
  (10, 20)), and the struct's methods run with the new instance as self (f() 50, g() 20).
- Every instance a script makes starts at image scale 1: the box's create event prints its scales, for boxes
  made by the room's creation code, by the probe's create event and inside a with-block over the probe.
- A with-block over the boxes whose body moves each to another depth and deactivates and activates it visits
  each box once.

usage: script_made_instances_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

METHODS = """
.function get_x ztl
.reg %self
.reg %other
.reg %global
.temp %t
.const #x name "x"
.block
  pget %t, %self, #x
  ret %t

.function get_y ztl
.reg %self
.reg %other
.reg %global
.temp %t
.const #y name "y"
.block
  pget %t, %self, #y
  ret %t
"""

SCALES = "m: box scales 1 1"

box_create = create_event("box_create", ends=False)
box_create.get("%self", "image_xscale", into="%b")
box_create.get("%self", "image_yscale", into="%c")
box_create.call("show_debug_message", "m: box scales {0} {1}", "%b", "%c")

room_start = create_event("room_start", ends=False)
room_start.call("instance_create_depth", 0, 100, 0, "&obj_box")

p = create_event()
p.call("@@ZTL_NewObject@@", "x", 50, into="%b")
for key, function in (("f", "get_x"), ("g", "get_y")):
    p.load("%c", "&" + function)
    p.call("method", "%b", "%c", into="%c")
    p.body.append("  pset %%c, %%b, %s" % p.const("name", '"%s"' % key))
p.call("instance_create_depth", 10, 20, 0, "&obj_box", "%b", into="%s")
p.expected.append(SCALES)
p.body.append("  pget %%r, %%s, %s" % p.const("name", '"x"'))
p.print_value("x read back", expected=50)
p.body.append("  pget %%r, %%s, %s" % p.const("name", '"image_xscale"'))
p.print_value("image_xscale read back", expected=1)
for (x, y), found in (((50, 20), True), ((10, 20), False)):
    p.call("collision_point", x, y, "&obj_box", False, False, into="%c")
    p.call("instance_exists", "%c")
    p.print_value("collision_point at (%d, %d)" % (x, y), expected=found)
for key, want in (("f", 50), ("g", 20)):
    p.body.append("  pget %%c, %%s, %s" % p.const("name", '"%s"' % key))
    p.body.append("  call %r, %c, %self")
    p.print_value("%s()" % key, expected=want)
# A with-block over the probe itself: the box made inside it starts at scale 1 too.
p.load("%a0", "&obj_probe")
p.call("@@ZTL_WithIterator@@", "%a0", into="%b")
p.body.append("  b @with_next")
p.body.append(".block @with_next")
p.call("@@ZTL_WithIteratorGetNext@@", into="%b")
p.body.append("  tocc %b")
p.body.append("  bf @with_done")
p.body.append(".block @with_body")
p.call("instance_create_depth", 0, 200, 0, "&obj_box", into="%c")
p.expected.append(SCALES)
p.body.append("  b @with_next")
p.body.append(".block @with_done")
p.call("@@ZTL_WithIteratorDelete@@")
# A with-block over the boxes that moves each to another depth (and so another layer) and deactivates and
# activates it again visits each box once.
p.load("%s", 0)
p.load("%a0", "&obj_box")
p.call("@@ZTL_WithIterator@@", "%a0", into="%b")
p.body.append("  b @boxes_next")
p.body.append(".block @boxes_next")
p.call("@@ZTL_WithIteratorGetNext@@", into="%b")
p.body.append("  tocc %b")
p.body.append("  bf @boxes_done")
p.body.append(".block @boxes_body")
p.load("%c", 1)
p.body.append("  add %s, %s, %c")
p.load("%c", -100)
p.body.append("  pset %%c, %%b, %s" % p.const("name", '"depth"'))
p.call("instance_deactivate_object", "%b")
p.call("instance_activate_object", "%b")
p.body.append("  b @boxes_next")
p.body.append(".block @boxes_done")
p.call("@@ZTL_WithIteratorDelete@@")
p.print_value("with-block visits", "%s", expected=2)
p.call("instance_number", "&obj_box")
p.print_value("boxes", expected=2)
p.expected.append(SCALES)  # the room's creation code runs after the placed instances' create events

with tempfile.TemporaryDirectory() as folder:
    subprocess.run(["convert", "-size", "16x16", "xc:#ff0000", "-define", "png:color-type=6",
                    os.path.join(folder, "box.png")], check=True)
    project = {
        "name": "Script Made Instances",
        "scripts": [{"source": "made.zasm"}],
        "sprites": [{"name": "spr_box", "frames": ["box.png"], "bBoxMode": 1}],
        "objects": [{"name": "obj_box", "sprite": "spr_box",
                     "events": [{"event": "ev_create", "function": "box_create"}]},
                    {"name": "obj_probe", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 128, "height": 256, "creationCode": "room_start",
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_probe", "x": 0, "y": 0}]}]}],
    }
    with open(os.path.join(folder, "made.zasm"), "w") as f:
        f.write(p.text() + METHODS + box_create.text() + room_start.text())
    wad = pack_project(ztpack, folder, project, "made.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("lines", got == p.expected, "\n".join(got) + "\n---\nwanted:\n" + "\n".join(p.expected)
              + "\n---\n" + output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
