#!/usr/bin/env python3
"""Hostile handlers under a packed game: seq_boom (length 10, loop, one frame per step) carries a message key at
frame 2 with two messages, "boom" and "again", and a moment at frame 2. Its sequence instance's
event_broadcast_message function prints the message and destroys the instance's own element; obj_listener's
broadcast-message event makes 1,000 instances of obj_spawn each time; obj_spawn's counts the broadcasts it gets.
So: "boom" reaches the sequence instance, which goes with its element, and the listener, whose 1,000 new
instances miss it; "again" reaches no sequence instance and 1,000 spawns; the moment still runs with the
instance that made it as self. obj_ctrl prints, at each end step, the count, the number of spawns and whether
the element exists. The program must print what `expected_lines` computes, end with code 0, and (in the
sanitizer build) report nothing.

usage: hostile_drive_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
STEPS = 6
KEY = 2
SPAWNS = 1000


def expected_lines():
    lines = []
    head, spawned, spawns, exists = 0, 0, 0, True
    for step in range(1, STEPS + 1):
        if exists:
            previous, head = head, head + 1
            if previous <= KEY < head:
                for message in ("boom", "again"):
                    if exists:
                        lines.append(f"m: seq {message} boom")
                        exists = False  # the function destroys its element
                    spawned += spawns  # the spawns made before this message get it
                    spawns += SPAWNS
                lines.append("m: moment boom")
        lines.append(f"m: end {spawned} {spawns} {1 if exists else 0}")
    return lines


ctrl = ZtirFunction("ctrl_create")
ctrl.set("%self", "steps", 0)
ctrl.set("%global", "spawned", 0)
element = ctrl.call("layer_sequence_create", "Seqs", 0.0, 0.0, "@seq_boom")
ctrl.set("%global", "element", element)
instance = ctrl.call("layer_sequence_get_instance", element)
ctrl.set(instance, "tag", "boom")
ctrl.set(instance, "event_broadcast_message", "@seq_broadcast")

ctrl_end = ZtirFunction("ctrl_end_step")
exists = ctrl_end.call("layer_sequence_exists", "Seqs", ctrl_end.get("%global", "element"))
ctrl_end.show("end", ctrl_end.get("%global", "spawned"), ctrl_end.call("instance_number", "@obj_spawn"),
              ctrl_end.call("real", exists))

seq_broadcast = ZtirFunction("seq_broadcast")
seq_broadcast.show("seq", seq_broadcast.call("ds_map_find_value", "@event_data", "message"),
                   seq_broadcast.get("%self", "tag"))
seq_broadcast.call("layer_sequence_destroy", seq_broadcast.get("%global", "element"))

on_moment = ZtirFunction("on_moment")
on_moment.show("moment", on_moment.get("%self", "tag"))

spawn = ZtirFunction("spawn_broadcast")
spawn.set("%global", "spawned", spawn.arithmetic("add", spawn.get("%global", "spawned"), 1))

# The listener: a loop of instance_create_depth.
z = ZtirFunction("listener_broadcast", registers=("i", "n", "k", "u", "r"), arguments=4, reals=True)
z.load("%i", 0)
z.load("%n", SPAWNS)
entry = z.take_body() + ["  b @make"]
z.call("instance_create_depth", 0, 0, 0, "@obj_spawn", into="%u")
z.load("%k", 1)
z.body += ["  add %i, %i, %k", "  lt %i, %n", "  bt @make", "  b @done"]
make = z.take_body()
listener = z.text([".block"] + entry + [".block @make"] + make + [".block @done", "  retv"])

project = {
    "name": "Hostile Sequence Drive Check",
    "scripts": [{"source": "hostile_drive.zasm"}],
    "objects": [
        {"name": "obj_ctrl", "visible": False, "events": [{"event": "ev_create", "function": "ctrl_create"},
                                                           {"event": "ev_step", "function": "ctrl_step"},
                                                           {"event": "ev_step_end", "function": "ctrl_end_step"}]},
        {"name": "obj_listener", "visible": False,
         "events": [{"event": "ev_other", "subtype": "ev_broadcast_message", "function": "listener_broadcast"}]},
        {"name": "obj_spawn", "visible": False,
         "events": [{"event": "ev_other", "subtype": "ev_broadcast_message", "function": "spawn_broadcast"}]},
    ],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_ctrl", "x": 0, "y": 0},
                                         {"object": "obj_listener", "x": 0, "y": 0}]},
                          {"name": "Seqs", "type": "instances", "instances": []}]}],
    "sequences": [{"name": "seq_boom", "data": {
        "length": 10, "playback": 1, "playbackSpeed": 1, "playbackSpeedType": 1,
        "events": {"keyframes": [{"key": KEY, "channels": [{"type": "MessageEventKeyframe",
                                                            "events": ["boom", "again"]}]}]},
        "moments": {"keyframes": [{"key": KEY, "channels": [{"type": "MomentsEventKeyframe",
                                                             "events": ["on_moment"]}]}]}}}],
}

expected = "".join(line + "\n" for line in expected_lines())
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "hostile_drive.zasm"), "w") as f:
        f.write("\n".join(fn.text() for fn in (ctrl, ctrl_end, seq_broadcast, on_moment, spawn)))
        f.write("\n" + listener + "\n")
        f.write(step_counter("ctrl_step", STEPS + 1, 0))
    wad = pack_project(ztpack, folder, project, "hostile_drive.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=300)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-4000:]}")
        check("no sanitizer report", "Sanitizer" not in output and "runtime error" not in output, output[-4000:])
        printed = [line for line in output.splitlines() if line.startswith("m: ")]
        printed = "".join(line + "\n" for line in printed[:len(expected.splitlines())])
        check("standard output", printed == expected, "got:\n%s\nwanted:\n%s" % (printed, expected))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected.splitlines()))
