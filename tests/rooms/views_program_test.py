#!/usr/bin/env python3
"""The program plays a packed game whose room has views on and two visible views; the create event of its one
instance prints the view variables, writes them (through the indexed variables with an index outside 0-7, and
through the view_set_ builtins) and prints them again. Expected values are the room's packed views and the
view rules worked by hand: an index outside 0-7 addresses view 0, values round half to even, a flag needs
more than 0.5.

usage: views_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import check_lines, create_event, printed_lines  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def read_var(f, variable, into="%r"):
    f.body.append("  pget %s, %%global, %s" % (into, f.const("name", '"%s"' % variable)))


def read_at(f, variable, index, into="%r"):
    read_var(f, variable, into="%c")
    f.load("%s", index)
    f.body.append("  igetz %s, %%self, %%c, %%s" % into)


def write_var(f, variable, value):
    f.load("%v", value)
    f.body.append("  pset %%v, %%global, %s" % f.const("name", '"%s"' % variable))


def write_at(f, variable, index, value):
    read_var(f, variable, into="%c")
    f.load("%s", index)
    f.load("%v", value)
    f.body.append("  isetz %v, %self, %c, %s")


p = create_event(temps=("v",))


def show_views(stage, want):
    for (variable, index), expected in want.items():
        label = "%s %s" % (stage, variable if index is None else "%s[%d]" % (variable, index))
        if index is None:
            read_var(p, variable)
        else:
            read_at(p, variable, index)
        p.print_value(label, expected=expected)


# As packed: views on, view 0 at port (0, 0, 320, 240), view 1 at port (320, 16, 300, 200), no cameras yet.
show_views("before", {
    ("view_enabled", None): True, ("view_current", None): 0,
    ("view_visible", 0): True, ("view_visible", 1): True, ("view_visible", 2): False,
    ("view_xport", 1): 320, ("view_yport", 1): 16, ("view_wport", 1): 300, ("view_hport", 0): 240,
    ("view_camera", 0): -1, ("view_surface_id", 1): -1,
})

write_at(p, "view_xport", 9, 12.5)   # view 0; 12.5 rounds to 12
p.call("view_set_yport", -1, 13.5)  # view 0; 13.5 rounds to 14 (a negative array index is the VM's error)
write_at(p, "view_visible", 1, 0.5)  # 0.5 rounds to 0: hidden
write_at(p, "view_visible", 2, 1.5)  # 2: shown
write_at(p, "view_wport", 1, 11.5)   # 12
p.call("view_set_hport", 1, 10.5)  # 10
p.call("view_set_camera", 2, 3)
p.call("view_set_surface_id", 8, 5)  # view 0
write_var(p, "view_enabled", 0.6)

show_views("after", {
    ("view_enabled", None): True, ("view_xport", 0): 12, ("view_yport", 0): 14,
    ("view_visible", 1): False, ("view_visible", 2): True, ("view_wport", 1): 12, ("view_hport", 1): 10,
    ("view_camera", 2): 3, ("view_surface_id", 0): 5, ("view_xport", 1): 320,
})
for builtin, args, want in (("view_get_camera", [2], 3), ("view_get_xport", [0], 12), ("view_get_xport", [-5], 12),
                            ("view_get_visible", [1], False), ("view_get_wport", [1], 12),
                            ("view_get_surface_id", [0], 5), ("view_get_camera", [1], -1)):
    p.call(builtin, *args)
    p.print_value("%s%s" % (builtin, args), expected=want)
write_var(p, "view_enabled", 0)
read_var(p, "view_enabled")
p.print_value("views off", expected=False)

project = {
    "name": "Views Check",
    "scripts": [{"source": "views.zasm"}],
    "objects": [{"name": "obj_views", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_views", "width": 1000, "height": 800, "enableViews": True,
               "views": [
                   {"visible": True, "xview": 0, "yview": 0, "wview": 320, "hview": 240,
                    "xport": 0, "yport": 0, "wport": 320, "hport": 240},
                   {"visible": True, "xview": 500, "yview": 400, "wview": 160, "hview": 120,
                    "xport": 320, "yport": 16, "wport": 300, "hport": 200, "hborder": 64, "hspeed": 2},
               ],
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_views", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as folder:
    got = printed_lines(tessalune, ztpack, folder, project, "views.zasm", p.text())
    if got is not None:
        check_lines(got, p.expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
