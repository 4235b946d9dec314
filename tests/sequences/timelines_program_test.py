#!/usr/bin/env python3
"""A packed game checks the timeline builtins and instance variables on timelines it makes with timeline_add,
printing each answer and each error text, then runs the packed timeline tl_walk on two instances: "a"
forwards from 0 with loop, "b" backwards from 20 without; "c" runs a script-made timeline whose moments stop
it, move it and delete it; "d" names a sequence; "e" runs tl_walk backwards with loop; "f" destroys itself
in its first moment. Every moment prints the step, who ran it, event_number,
event_type, event_object and the timeline position; a counter ends the game after 50 steps. What it prints
must equal timelines_program.expected, written from the timeline rules: moments at 0, 10 and 20 run for "a"
on steps 1, 11 and 21 and, after the loop wraps past 20, 0 again on step 22 (then 32, 42, 43); for "b" 20 runs
at once, 10 on step 11 and 0 on step 21.

usage: timelines_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

ctrl = ZtirFunction("ctrl_create")
ctrl.show("add length", ctrl.get(ctrl.get("%global", "timeline_add"), "length"))
ctrl.show("add_script length", ctrl.get(ctrl.get("%global", "timeline_moment_add_script"), "length"))
t = ctrl.call("timeline_add")
ctrl.show("empty size max", ctrl.call("timeline_size", t), ctrl.call("timeline_max_moment", t))
for step in (30, 5, 15):
    ctrl.call("timeline_moment_add_script", t, step, "@moment_show")
ctrl.call("timeline_moment_add_script", t, 5, "@ctrl_create")  # occupied: nothing changes
ctrl.show("size max", ctrl.call("timeline_size", t), ctrl.call("timeline_max_moment", t))
ctrl.call("timeline_moment_clear", t, 1)  # the second in step order: 15
ctrl.call("timeline_moment_clear", t, 7)  # no such position: nothing
ctrl.show("after clear 1", ctrl.call("timeline_size", t), ctrl.call("timeline_max_moment", t))
ctrl.show("exists name", ctrl.call("timeline_exists", t), ctrl.call("timeline_get_name", t))
ctrl.show("as text", ctrl.call("string", t))
ctrl.call("timeline_clear", t)
ctrl.show("cleared", ctrl.call("timeline_size", t), ctrl.call("timeline_max_moment", t))
ctrl.show("delete", ctrl.call("timeline_delete", t))
ctrl.show("deleted", ctrl.call("timeline_exists", t), ctrl.call("timeline_size", t),
          ctrl.call("timeline_max_moment", t))
ctrl.caught("delete again", lambda f: f.call("timeline_delete", t))
ctrl.caught("name of none", lambda f: f.call("timeline_get_name", t))
ctrl.caught("exists of a text", lambda f: f.call("timeline_exists", "nope"))
ctrl.show("exists of -1", ctrl.call("timeline_exists", -1))
ctrl.show("defaults", ctrl.get("%self", "timeline_running"), ctrl.get("%self", "timeline_loop"),
          ctrl.get("%self", "timeline_speed"), ctrl.get("%self", "timeline_position"),
          ctrl.get("%self", "timeline_index"))
ctrl.set("%self", "timeline_speed", 0.1)
ctrl.show("speed 0.1", ctrl.call("string_format", ctrl.get("%self", "timeline_speed"), 0, 17))
ctrl.show("made record", ctrl.get("%self", "timeline_running"), ctrl.get("%self", "timeline_position"))
ctrl.caught("index of a text", lambda f: f.set("%self", "timeline_index", "nope"))
ctrl.show("packed", ctrl.call("timeline_size", "@tl_walk"), ctrl.call("timeline_max_moment", "@tl_walk"),
          ctrl.call("timeline_get_name", "@tl_walk"))
ctrl.show("a sequence is no timeline", ctrl.call("timeline_exists", "@seq_still"),
          ctrl.call("timeline_exists", "seq_still"))
ctrl.set("%self", "steps", 0)
ctrl.set("%global", "ctrl", "%self")

# "c": its first moment stops the timeline (speed 0) and sets the position to 1.5 times its run count, so it
# runs again on the next step with the second moment ([0, 1.5)), then moves the position ahead to 3 while the
# speed stays 0, so the third moment runs on the step after ([1.5, 3)) and deletes the timeline.
walk_c = ctrl.call("timeline_add")
for step, script in ((0, "@moment_c0"), (1, "@moment_show"), (2, "@moment_c2")):
    ctrl.call("timeline_moment_add_script", walk_c, step, script)
ctrl.set("%global", "tl_c", walk_c)

c = ZtirFunction("c_create")
c.set("%self", "who", "c")
c.set("%self", "runs", 0)
c.set("%self", "timeline_index", "@tl_c")
c.set("%self", "timeline_running", True)

c0 = ZtirFunction("moment_c0")
c0.call("moment_show")
c0.set("%self", "runs", c0.arithmetic("add", c0.get("%self", "runs"), 1))
c0.set("%self", "timeline_speed", 0)
c0.set("%self", "timeline_position", c0.arithmetic("mul", c0.get("%self", "runs"), 1.5))

c2 = ZtirFunction("moment_c2")
c2.call("moment_show")
c2.show("c deletes", c2.call("timeline_delete", c2.get("%self", "timeline_index")))

a = ZtirFunction("a_create")
a.set("%self", "who", "a")
a.set("%self", "timeline_index", "@tl_walk")
a.set("%self", "timeline_running", True)
a.set("%self", "timeline_loop", True)

# "e" runs tl_walk backwards with loop: below 0 the position wraps to the last moment, 20.
e = ZtirFunction("e_create")
e.set("%self", "who", "e")
e.set("%self", "timeline_index", "@tl_walk")
e.set("%self", "timeline_position", 20)
e.set("%self", "timeline_speed", -1)
e.set("%self", "timeline_loop", True)
e.set("%self", "timeline_running", True)

# "f": its first moment destroys it; nothing of it runs again.
tl_f = ctrl.call("timeline_add")
ctrl.call("timeline_moment_add_script", tl_f, 0, "@moment_destroy")
ctrl.call("timeline_moment_add_script", tl_f, 1, "@moment_show")
ctrl.set("%global", "tl_f", tl_f)
f_walker = ZtirFunction("f_create")
f_walker.set("%self", "who", "f")
f_walker.set("%self", "timeline_index", "@tl_f")
f_walker.set("%self", "timeline_running", True)
destroy = ZtirFunction("moment_destroy")
destroy.call("moment_show")
destroy.call("instance_destroy")
destroy.show("f destroyed itself")

# "d" names a sequence: the variable keeps its index and reads its handle, and the step passes it over.
d = ZtirFunction("d_create")
d.set("%self", "timeline_index", "seq_still")
d.set("%self", "timeline_running", True)
d.show("d index", d.call("string", d.get("%self", "timeline_index")))

b = ZtirFunction("b_create")
b.set("%self", "who", "b")
b.set("%self", "timeline_index", "@tl_walk")
b.set("%self", "timeline_position", 20)
b.set("%self", "timeline_speed", -1)
b.set("%self", "timeline_running", True)

moment = ZtirFunction("moment_show")
moment.show("moment", moment.get(moment.get("%global", "ctrl"), "steps"), moment.get("%self", "who"), moment.get("%global", "event_number"),
            moment.get("%global", "event_type"), moment.get("%global", "event_object"),
            moment.get("%self", "timeline_position"))

project = {
    "name": "Timelines Check",
    "scripts": [{"source": "timelines.zasm"}],
    "objects": [
        {"name": "obj_ctrl", "visible": False, "events": [{"event": "ev_create", "function": "ctrl_create"},
                                                           {"event": "ev_step", "function": "ctrl_step"}]},
        {"name": "obj_a", "visible": False, "events": [{"event": "ev_create", "function": "a_create"}]},
        {"name": "obj_b", "visible": False, "events": [{"event": "ev_create", "function": "b_create"}]},
        {"name": "obj_c", "visible": False, "events": [{"event": "ev_create", "function": "c_create"}]},
        {"name": "obj_d", "visible": False, "events": [{"event": "ev_create", "function": "d_create"}]},
        {"name": "obj_e", "visible": False, "events": [{"event": "ev_create", "function": "e_create"}]},
        {"name": "obj_f", "visible": False, "events": [{"event": "ev_create", "function": "f_create"}]},
    ],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_ctrl", "x": 0, "y": 0},
                                         {"object": "obj_a", "x": 0, "y": 0},
                                         {"object": "obj_b", "x": 0, "y": 0},
                                         {"object": "obj_c", "x": 0, "y": 0},
                                         {"object": "obj_d", "x": 0, "y": 0},
                                         {"object": "obj_e", "x": 0, "y": 0},
                                         {"object": "obj_f", "x": 0, "y": 0}]}]}],
    # The timeline both walkers run, read from the archive's TMLN chunk.
    "timelines": [{"name": "tl_walk", "moments": [{"moment": 0, "script": "moment_show"},
                                                  {"moment": 10, "script": "moment_show"},
                                                  {"moment": 20, "script": "moment_show"}]}],
    "sequences": [{"name": "seq_still", "data": {"length": 10}}],
}

with open(os.path.join(HERE, "timelines_program.expected")) as f:
    expected = f.read()
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "timelines.zasm"), "w") as f:
        f.write("\n".join(fn.text() for fn in (ctrl, a, b, c, d, e, f_walker, moment, c0, c2, destroy)))
        f.write(step_counter("ctrl_step", 50, 0))
    wad = pack_project(ztpack, folder, project, "timelines.wad")
    check("packed", wad is not None, "ztpack refused the project")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr}")
        printed = "".join(line + "\n" for line in (run.stdout + run.stderr).splitlines()
                          if line.startswith("m: "))
        check("standard output", printed == expected, "got:\n%s\nwanted:\n%s\nlog:\n%s" % (printed, expected,
                                                                                           run.stderr))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected.splitlines()))
