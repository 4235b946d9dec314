#!/usr/bin/env python3
"""The room as loaded, read through room_get_info before its working copy exists, after it exists, after a
script changed the copy, while the room is played and after it was left; and its working copy read while it
is first made, while played and when made again after leaving.

The game plays rm_a, rm_b, rm_c. rm_b holds a background layer, two instances layers and an assets layer with
a text element. rm_a's create event describes rm_b as loaded, then its working copy (which makes it), then rm_b
as loaded again; sets the copy's width to 333 and places one more instance in it; describes rm_b as loaded
once more and goes to rm_b. There rm_b's driver prints room_width and describes rm_b as loaded and live, then
goes to rm_c, whose create event describes rm_b as loaded and live (a new working copy) and ends the game.

Every description of rm_b as loaded must be the same text; the copy made again after leaving must equal the
first copy; and every printed line must equal tests/rooms/data/room_as_loaded_program.expected, which holds
what the program printed before the room as loaded began to hand its instance elements to its working copy
and to share its definitions with it.

usage: room_as_loaded_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures  # noqa: E402
from stdlib_program import create_event, check_printed_lines  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def describe(event, label, live):
    """Prints rm_b's description (all but the views) as JSON text; live describes its working copy."""
    event.get("%global", "rm_b", into="%c")
    event.call("room_get_info", "%c", False, True, True, True, True, live)
    event.call("json_stringify", "%r")
    event.print_value(label, expected=None)


first = create_event("a_create", ends=False)
describe(first, "b loaded", False)
describe(first, "b copy", True)
describe(first, "b loaded after copy", False)
first.get("%global", "rm_b", into="%b")
first.call("room_set_width", "%b", 333)
first.get("%global", "obj_idle", into="%c")
first.call("room_instance_add", "%b", 7, 8, "%c")
describe(first, "b loaded after change", False)
first.get("%global", "rm_b", into="%b")
first.call("room_goto", "%b")

played = create_event("b_create", ends=False)
played.get("%global", "room_width", into="%r")
played.print_value("b room_width", expected=None)
describe(played, "b loaded while played", False)
describe(played, "b live while played", True)
played.get("%global", "rm_c", into="%b")
played.call("room_goto", "%b")

last = create_event("c_create", ends=True)
describe(last, "b loaded after leaving", False)
describe(last, "b copy again", True)

idle = {"object": "obj_idle"}
project = {
    "name": "Room As Loaded Check",
    "scripts": [{"source": "rooms.zasm"}],
    "objects": [
        {"name": "obj_a", "visible": False, "events": [{"event": "ev_create", "function": "a_create"}]},
        {"name": "obj_b", "visible": False, "events": [{"event": "ev_create", "function": "b_create"}]},
        {"name": "obj_c", "visible": False, "events": [{"event": "ev_create", "function": "c_create"}]},
        {"name": "obj_idle", "visible": False},
    ],
    "rooms": [
        {"name": "rm_a", "width": 64, "height": 64,
         "layers": [{"name": "Instances", "type": "instances", "instances": [{"object": "obj_a", "x": 0, "y": 0}]}]},
        {"name": "rm_b", "width": 200, "height": 100,
         "layers": [
             {"name": "Back", "type": "background", "depth": 100, "colour": 0x80FF0000},
             {"name": "Inst", "type": "instances", "depth": 0,
              "instances": [dict(idle, x=1, y=2), {"object": "obj_b", "x": 3, "y": 4}, dict(idle, x=5, y=6)]},
             {"name": "Assets", "type": "assets", "depth": -10, "texts": [{"text": "hello", "x": 9, "y": 9}]},
             {"name": "More", "type": "instances", "depth": 0,
              "instances": [dict(idle, x=10, y=20, name="named_one"), dict(idle, x=30, y=40)]},
         ]},
        {"name": "rm_c", "width": 64, "height": 64,
         "layers": [{"name": "Instances", "type": "instances", "instances": [{"object": "obj_c", "x": 0, "y": 0}]}]},
    ],
    "room_order": ["rm_a", "rm_b", "rm_c"],
}

with open(os.path.join(here, "data", "room_as_loaded_program.expected")) as f:
    expected = f.read().splitlines()

got = check_printed_lines(tessalune, ztpack, project, "rooms.zasm", first.text() + played.text() + last.text(),
                          expected)
if got is not None:
    described = {line.split(" {", 1)[0][3:]: "{" + line.split(" {", 1)[1] for line in got if " {" in line}
    loaded = [text for label, text in described.items() if label.startswith("b loaded")]
    check("five descriptions of rm_b as loaded", len(loaded) == 5, "\n".join(got))
    check("rm_b as loaded reads the same every time", len(set(loaded)) == 1, "\n".join(loaded))
    check("the copy made again equals the first",
          described.get("b copy") == described.get("b copy again"), "\n".join(got))
    if len(sys.argv) > 3 and sys.argv[3] == "--print":
        print("\n".join(got))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
