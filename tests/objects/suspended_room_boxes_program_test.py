#!/usr/bin/env python3
"""The program plays a packed game of two rooms in which no object has a collision event, so moved boxes wait
for the next query to bring the trees up to date. rm_a is persistent: a 16 x 16 mover with hspeed 50 starts at
(0, 0); the controller's step event (it has the same sprite) asks place_meeting against the mover at its second step (the mover stands
at 50 then, and the query brings the tree up to date), the mover's motion then takes it to 100, and at the third
step the controller goes to rm_b, leaving rm_a suspended with the mover's box still waiting. In rm_b a probe's
first step asks place_meeting against all instances where the suspended mover stood and stands (nothing there:
it is not in this room), where rm_b's own block stands (a hit) and where a keeper of a persistent object,
placed in rm_a and never moved, stands (a hit: it came along, and the trees rm_b started with hold it); then
it reads instance_count and instance_number(all), which count only the room's active list (2), and sums the x of
the instances a with-block over all visits, the keeper among them, before it ends the game.

usage: suspended_room_boxes_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures  # noqa: E402
from stdlib_program import create_event, printed_lines  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

mover = create_event("mover_create", ends=False)
mover.load("%c", 50)
mover.body.append("  pset %%c, %%self, %s" % mover.const("name", '"hspeed"'))

# The controller's step: steps += 1; at 2 the query, at 3 the room change.
ctrl = create_event("ctrl_step", ends=False)
steps = ctrl.const("name", '"steps"')
ctrl.body += ["  pget %%r, %%self, %s" % steps, "  ldc %%s, %s" % ctrl.const("int32", 1), "  add %r, %r, %s",
              "  pset %%r, %%self, %s" % steps, "  ldc %%s, %s" % ctrl.const("int32", 2), "  eq %r, %s",
              "  bf @not_two", ".block"]
ctrl.get("%global", "obj_mover", into="%b")
ctrl.call("place_meeting", 50, 0, "%b")
ctrl.print_value("rm_a: the mover at 50", expected=True)
ctrl.body += [".block @not_two", "  pget %%r, %%self, %s" % steps, "  ldc %%s, %s" % ctrl.const("int32", 3),
              "  eq %r, %s", "  bf @done", ".block"]
ctrl.get("%global", "rm_b", into="%b")
ctrl.call("room_goto", "%b")
ctrl.body += [".block @done"]

ctrl_create = create_event("ctrl_create", ends=False)
ctrl_create.load("%c", 0)
ctrl_create.body.append("  pset %%c, %%self, %s" % ctrl_create.const("name", '"steps"'))

probe = create_event("probe_step", ends=True)
probe.load("%b", -3)  # all
for label, x, want in (("where the mover stood", 50, False), ("where the mover stands", 100, False),
                       ("the block", 200, True), ("the persistent keeper", 300, True)):
    probe.call("place_meeting", x, 0, "%b")
    probe.print_value("rm_b: " + label, expected=want)
# The room's own lists leave the keeper out (it lives among the persistent instances); a with-block over all
# walks the instances of every object, the keeper's too.
probe.get("%global", "instance_count", into="%c")
probe.print_value("rm_b: instance_count", "%c", expected=2)
probe.call("instance_number", -3)
probe.print_value("rm_b: instance_number(all)", expected=2)
probe.load("%s", 0)
probe.load("%a0", -3)
probe.call("@@ZTL_WithIterator@@", "%a0", into="%b")
probe.body += ["  b @all_next", ".block @all_next"]
probe.call("@@ZTL_WithIteratorGetNext@@", into="%b")
probe.body += ["  tocc %b", "  bf @all_done", ".block @all_body"]
probe.get("%b", "x", into="%c")
probe.body += ["  add %s, %s, %c", "  b @all_next", ".block @all_done"]
probe.call("@@ZTL_WithIteratorDelete@@")
probe.print_value("rm_b: with (all) x sum (block, probe, keeper)", "%s", expected=200 + 400 + 300)

expected = ctrl.expected + probe.expected

project = {
    "name": "Suspended Room Boxes",
    "scripts": [{"source": "boxes.zasm"}],
    "sprites": [{"name": "spr_block", "frames": ["block.png"], "bBoxMode": 1}],
    "objects": [
        {"name": "obj_mover", "sprite": "spr_block", "events": [{"event": "ev_create", "function": "mover_create"}]},
        {"name": "obj_ctrl", "sprite": "spr_block", "events": [{"event": "ev_create", "function": "ctrl_create"},
                                                           {"event": "ev_step", "function": "ctrl_step"}]},
        {"name": "obj_block", "sprite": "spr_block"},
        {"name": "obj_keeper", "sprite": "spr_block", "persistent": True},
        {"name": "obj_probe", "sprite": "spr_block", "events": [{"event": "ev_step", "function": "probe_step"}]},
    ],
    "rooms": [
        {"name": "rm_a", "width": 640, "height": 480, "persistent": True,
         "layers": [{"name": "Instances", "type": "instances",
                     "instances": [{"object": "obj_mover", "x": 0, "y": 0},
                                   {"object": "obj_keeper", "x": 300, "y": 0},
                                   {"object": "obj_ctrl", "x": 600, "y": 400}]}]},
        {"name": "rm_b", "width": 640, "height": 480,
         "layers": [{"name": "Instances", "type": "instances",
                     "instances": [{"object": "obj_block", "x": 200, "y": 0},
                                   {"object": "obj_probe", "x": 400, "y": 400}]}]},
    ],
    "room_order": ["rm_a", "rm_b"],
}

with tempfile.TemporaryDirectory() as folder:
    subprocess.run(["convert", "-size", "16x16", "xc:#ff0000", "PNG32:" + os.path.join(folder, "block.png")],
                   check=True)
    text = mover.text() + ctrl_create.text() + ctrl.text() + probe.text()
    got = printed_lines(tessalune, ztpack, folder, project, "boxes.zasm", text)
    if got is not None:
        check("printed lines", got == expected, "got:\n" + "\n".join(got) + "\nwanted:\n" + "\n".join(expected))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
