#!/usr/bin/env python3
"""A packed game makes three curves with animcurve_create, animcurve_channel_new and animcurve_point_new (a
linear, a Catmull-Rom and a Bezier channel), prints each channel's value at 0, 0.1 ... 1 with show_message
and string_format, then the texts of four errors it catches. The program's standard output must equal the
text curve_oracle.py makes from the same channels in numpy float32.

usage: curves_program_test.py TESSALUNE ZTPACK CURVE_ORACLE"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, check_standard_output, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import curve_oracle  # noqa: E402

tessalune, ztpack, oracle = sys.argv[1], sys.argv[2], sys.argv[3]
TEMPS = ("r", "u", "k", "s", "curve", "channel", "points", "point", "v", "text")


def pset(f, value, holder, key):
    """Writes the value into holder's property key, through %k."""
    f.load("%k", value)
    f.body.append("  pset %%k, %s, %s" % (holder, f.name_const(key)))


def message(f, label, register):
    """Prints "<label> <register>" on standard output."""
    f.call("show_message", "%s {0}" % label, register, into="%u")


def caught(f, builtin, args, setter=None):
    """Runs a builtin call (or a property write: setter = (value, holder, key)) under a handler and prints
    the message of the error it threw."""
    n = len(f.consts)
    f.body.append("  try_enter 0")
    f.body.append("  b @try%d" % n)
    f.body.append(".block @try%d handler @catch%d" % (n, n))
    if setter:
        pset(f, *setter)
    else:
        f.call(builtin, *args)
    f.body.append("  b @done%d" % n)
    f.body.append(".block @catch%d catch %%r" % n)
    f.body.append("  try_restore 0")
    f.body.append("  pget %%r, %%r, %s" % f.name_const("message"))
    f.body.append("  b @done%d" % n)
    f.body.append(".block @done%d" % n)
    message(f, "error", "%r")


g = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True, tryslots=True)
for name, kind, iterations, pairs in curve_oracle.PROGRAM_CHANNELS:
    g.call("animcurve_create", into="%curve")
    g.call("animcurve_channel_new", into="%channel")
    pset(g, kind, "%channel", "type")
    pset(g, iterations, "%channel", "iterations")
    pset(g, name, "%channel", "name")
    g.call("@@ZTL_NewArray@@", into="%points")
    for i, (x, y) in enumerate(pairs):
        g.call("animcurve_point_new", into="%point")
        pset(g, x, "%point", "posx")
        pset(g, y, "%point", "value")
        g.call("array_set", "%points", i, "%point", into="%u")
    g.body.append("  pset %%points, %%channel, %s" % g.name_const("points"))
    g.call("@@ZTL_NewArray@@", "%channel", into="%s")
    g.body.append("  pset %%s, %%curve, %s" % g.name_const("channels"))
    g.call("animcurve_get_channel", "%curve", name, into="%channel")
    for position in curve_oracle.PROGRAM_POSITIONS:
        g.call("animcurve_channel_evaluate", "%channel", position, into="%v")
        g.call("string_format", "%v", 0, 6, into="%text")
        g.call("string_trim", "%text", into="%text")
        message(g, "%s %.1f" % (name, position), "%text")

g.call("animcurve_destroy", "%curve", into="%u")
caught(g, "animcurve_destroy", ["%curve"])
g.call("animcurve_create", into="%curve")
caught(g, "animcurve_get_channel", ["%curve", 5])
caught(g, "animcurve_channel_evaluate", [5, 0])
g.call("@@ZTL_NewArray@@", "%point", "not a point", into="%s")
caught(g, None, None, setter=("%s", "%channel", "points"))
g.call("game_end", 0, into="%u")
module = g.text()

project = {
    "name": "Curves Check",
    "scripts": [{"source": "curves.zasm"}],
    "objects": [{"name": "obj_curves", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_curves", "x": 0, "y": 0}]}]}],
}

expected = subprocess.run([sys.executable, oracle, "program"], capture_output=True, text=True, check=True).stdout
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "curves.zasm"), "w") as f:
        f.write(module)
    wad = pack_project(ztpack, folder, project, "curves.wad")
    check("packed", wad is not None, "ztpack refused the project")
    if wad:
        check_standard_output(tessalune, wad, expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected.splitlines()))
