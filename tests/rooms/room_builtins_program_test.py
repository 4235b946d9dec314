#!/usr/bin/env python3
"""The program plays a packed game of two rooms with views and an instances layer, in the order rm_a, rm_b.
The create event of rm_a's driver adds a room, sets its width to 400.9 (stored 400), places a probe in it at
(10.7, 20.2), sets room_speed to 30 and goes to the new room. The probe's create event prints where it stands,
its id, what the room variables say of the new room, and the description of rm_a (instances only) as loaded, as JSON text;
then the game ends. The printed lines must equal tests/rooms/data/room_builtins_program.expected, worked out
by hand from the project below: the probe stands at (10, 20) with the id after the last packed one (100002),
the added room is nameless and last in the order, and rm_a's description shows its packed settings and its
one placed instance.

usage: room_builtins_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import create_event, check_printed_lines  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


driver = create_event("driver_create", ends=False)
driver.call("room_add", into="%b")
driver.call("room_set_width", "%b", 400.9)
driver.get("%global", "obj_probe", into="%c")
driver.call("room_instance_add", "%b", 10.7, 20.2, "%c")
driver.load("%c", 30)
driver.set("%global", "room_speed", "%c")
driver.call("room_goto", "%b")

probe = create_event("probe_create", ends=True)
for key in ("x", "y", "id"):
    probe.get("%self", key, into="%r")
    probe.print_value(key, expected=None)
probe.get("%global", "room", into="%b")
probe.call("room_get_name", "%b")
probe.print_value("room name", expected=None)
probe.get("%global", "room_width", into="%r")
probe.print_value("room_width", expected=None)
probe.get("%global", "room_last", into="%r")
probe.call("room_get_name", "%r")
probe.print_value("room_last name", expected=None)
probe.call("game_get_speed", 0)
probe.print_value("game speed", expected=None)
probe.get("%global", "rm_a", into="%c")
probe.call("room_get_info", "%c", False, True, False)
probe.call("json_stringify", "%r")
probe.print_value("rm_a", expected=None)
probe.call("room_next", "%c")
probe.call("room_get_name", "%r")
probe.print_value("after rm_a", expected=None)

views = [{"visible": True, "wview": 160, "hview": 120, "xport": 0, "yport": 0, "wport": 320, "hport": 240}]
project = {
    "name": "Room Builtins Check",
    "scripts": [{"source": "rooms.zasm"}],
    "objects": [
        {"name": "obj_driver", "visible": False, "events": [{"event": "ev_create", "function": "driver_create"}]},
        {"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "probe_create"}]},
        {"name": "obj_idle", "visible": False},
    ],
    "rooms": [
        {"name": "rm_b", "width": 200, "height": 100, "enableViews": True, "views": views,
         "layers": [{"name": "Instances", "type": "instances", "instances": [{"object": "obj_idle", "x": 1, "y": 2}]}]},
        {"name": "rm_a", "width": 320, "height": 240, "enableViews": True, "views": views,
         "layers": [{"name": "Instances", "type": "instances",
                     "instances": [{"object": "obj_driver", "x": 5, "y": 6, "id": 100000}]}]},
    ],
    "room_order": ["rm_a", "rm_b"],
}

with open(os.path.join(here, "data", "room_builtins_program.expected")) as f:
    expected = f.read().splitlines()

check_printed_lines(tessalune, ztpack, project, "rooms.zasm", driver.text() + probe.text(), expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
