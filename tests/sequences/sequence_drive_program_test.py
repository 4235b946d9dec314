#!/usr/bin/env python3
"""A packed game plays seq_dot (length 30, play once, one frame per step), made with layer_sequence_create in
obj_ctrl's create event: an instance track of obj_dot (one key over frames 0 to 25) with a linear position track, (100, 50) at frame 0 and
(200, 150) at frame 10; the message "ping" at frame 5, "pong" at 15, and a moment calling on_moment at 10. A
second sequence, seq_idle, is paused at once. Both sequence instances get a "tag" and an
event_broadcast_message function that prints the message with its self's tag. obj_dot prints x and y in its
end step with its visibility, obj_listener prints event_data's event_type and message in its broadcast-message event, and
on_moment prints its self's tag. What the program prints must equal the text `expected_lines` computes from
the rules: the head advances in phase 1 before the end step, a key at frame f is passed by the step that moves
the head from f to f + 1, messages reach the running sequence instances and then the objects, moments follow,
and a finished instance's track shows and moves nothing.

usage: sequence_drive_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
LENGTH = 30
STEPS = 34
MESSAGES = {5: "ping", 15: "pong"}
MOMENT = 10
KEYS = ((0, 100.0, 50.0), (10, 200.0, 150.0))
SHOWN = 25  # the instance key's length: it spans [0, 25)


def number(value):
    return str(int(value)) if value == int(value) else repr(value)


def position(head):
    """The position track, linear between its two keys and held after the last."""
    (f0, x0, y0), (f1, x1, y1) = KEYS
    t = min(max((head - f0) / (f1 - f0), 0.0), 1.0)
    return x0 + (x1 - x0) * t, y0 + (y1 - y0) * t


def expected_lines():
    lines = []
    head, finished = 0.0, False
    x = y = None
    visible = False
    for step in range(1, STEPS + 1):
        # Phase 1: the sequence update (the first one makes obj_dot at (0, 0)), then the dispatch.
        if step == 1:
            lines.append("m: dot created")
            x, y = 0.0, 0.0
        if not finished:
            previous = head
            head = min(head + 1, LENGTH)
            finished = head >= LENGTH
            # The key under the head; the very end of the sequence belongs to a last key that ends there.
            visible = head < SHOWN or (SHOWN == LENGTH and head == LENGTH)
            if visible:
                x, y = position(head)
            for frame, message in MESSAGES.items():
                if previous <= frame < head:
                    lines.append(f"m: seq {message} dot")
                    lines.append(f"m: listener sequence event {message}")
            if previous <= MOMENT < head:
                lines.append("m: moment dot")
        lines.append(f"m: end {number(x)} {number(y)} {1 if visible else 0}")
    return lines


ctrl = ZtirFunction("ctrl_create")
ctrl.set("%self", "steps", 0)
for name, tag in (("seq_dot", "dot"), ("seq_idle", "idle")):
    element = ctrl.call("layer_sequence_create", "Seqs", 0.0, 0.0, "@" + name)
    instance = ctrl.call("layer_sequence_get_instance", element)
    ctrl.set(instance, "tag", tag)
    ctrl.set(instance, "event_broadcast_message", "@seq_broadcast")
    if name == "seq_idle":
        ctrl.call("layer_sequence_pause", element)

seq_broadcast = ZtirFunction("seq_broadcast")
seq_broadcast.show("seq", seq_broadcast.call("ds_map_find_value", "@event_data", "message"),
                   seq_broadcast.get("%self", "tag"))

listener = ZtirFunction("listener_broadcast")
data = listener.get("%global", "event_data")
listener.show("listener", listener.call("ds_map_find_value", data, "event_type"),
              listener.call("ds_map_find_value", data, "message"))

on_moment = ZtirFunction("on_moment")
on_moment.show("moment", on_moment.get("%self", "tag"))

dot_create = ZtirFunction("dot_create")
dot_create.show("dot", "created")

dot_end = ZtirFunction("dot_end_step")
dot_end.show("end", dot_end.get("%self", "x"), dot_end.get("%self", "y"), dot_end.get("%self", "visible"))

instance_track = {
    "modelName": "ZTInstanceTrack", "name": "dot",
    "keyframes": {"keyframes": [{"key": 0, "length": SHOWN, "channels": [
        {"type": "AssetInstanceKeyframe", "assetIndex": "obj_dot"}]}]},
    "tracks": [{"modelName": "ZTRealTrack", "name": "position", "builtinName": 14, "interpolation": 1,
                "keyframes": {"keyframes": [
                    {"key": frame, "channels": [{"type": "RealKeyframe", "key": 0, "realValue": px},
                                                {"type": "RealKeyframe", "key": 1, "realValue": py}]}
                    for frame, px, py in KEYS]}}]}
project = {
    "name": "Sequence Drive Check",
    "scripts": [{"source": "sequence_drive.zasm"}],
    "objects": [
        {"name": "obj_ctrl", "visible": False, "events": [{"event": "ev_create", "function": "ctrl_create"},
                                                           {"event": "ev_step", "function": "ctrl_step"}]},
        {"name": "obj_listener", "visible": False,
         "events": [{"event": "ev_other", "subtype": "ev_broadcast_message", "function": "listener_broadcast"}]},
        {"name": "obj_dot", "visible": False, "events": [{"event": "ev_create", "function": "dot_create"},
                                                          {"event": "ev_step_end", "function": "dot_end_step"}]},
    ],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_ctrl", "x": 0, "y": 0},
                                         {"object": "obj_listener", "x": 0, "y": 0}]},
                          {"name": "Seqs", "type": "instances", "instances": []}]}],
    "sequences": [
        {"name": "seq_dot", "data": {
            "length": LENGTH, "playback": 0, "playbackSpeed": 1, "playbackSpeedType": 1,
            "events": {"keyframes": [{"key": frame, "channels": [{"type": "MessageEventKeyframe",
                                                                  "events": [message]}]}
                                     for frame, message in MESSAGES.items()]},
            "moments": {"keyframes": [{"key": MOMENT, "channels": [{"type": "MomentsEventKeyframe",
                                                                    "events": ["on_moment"]}]}]},
            "tracks": [instance_track]}},
        {"name": "seq_idle", "data": {"length": LENGTH, "playback": 1, "playbackSpeed": 1,
                                      "playbackSpeedType": 1}},
    ],
}

expected = "".join(line + "\n" for line in expected_lines())
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "sequence_drive.zasm"), "w") as f:
        f.write("\n".join(fn.text() for fn in (ctrl, seq_broadcast, listener, on_moment, dot_create, dot_end)))
        f.write(step_counter("ctrl_step", STEPS + 1, 0))
    wad = pack_project(ztpack, folder, project, "sequence_drive.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr}")
        printed = [line for line in (run.stdout + run.stderr).splitlines() if line.startswith("m: ")]
        # The step the game ends in may print before it ends.
        printed = "".join(line + "\n" for line in printed[:len(expected.splitlines())])
        check("standard output", printed == expected, "got:\n%s\nwanted:\n%s\nlog:\n%s" % (printed, expected,
                                                                                           run.stderr))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected.splitlines()))
