#!/usr/bin/env python3
"""A packed game plays three sequences of length 10 at one frame per step, made with layer_sequence_create in
a create event: seq_once (play once), seq_loop (loop) and seq_pong (ping-pong). Each step event prints the
step and, per sequence, layer_sequence_get_headpos, _get_headdir and _is_finished, then pauses seq_loop at
step 5 and plays it again at step 8. seq_once's instance track makes obj_marker at the first update, whose
create event prints. The step events run before the room's sequence update, so step n prints the state after
n - 1 updates. What the program prints must equal the text `expected_lines` computes from the play-mode rules.

usage: layer_sequences_program_test.py TESSALUNE ZTPACK"""
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
LENGTH = 10
STEPS = 24
PAUSE_AT, PLAY_AT = 5, 8
MODES = (("seq_once", 0), ("seq_loop", 1), ("seq_pong", 2))


def play_mode(mode, head, direction):
    """The head kept inside [0, LENGTH] by the mode: (head, direction, finished)."""
    if mode == 0:
        if head <= 0:
            return 0.0, direction, direction < 0
        if head >= LENGTH:
            return float(LENGTH), direction, direction > 0
        return head, direction, False
    if head < 0 or head >= LENGTH:
        if mode == 1:
            return math.fmod(math.fmod(head, LENGTH) + LENGTH, LENGTH), direction, False
        a = abs(head)
        n = int(a / LENGTH)
        e = math.fmod(math.fmod(a, LENGTH) + LENGTH, LENGTH)
        return (LENGTH - e, -1, False) if n % 2 == 1 else (e, 1, False)
    return head, direction, False


def number(value):
    return str(int(value)) if value == int(value) else repr(value)


def expected_lines():
    state = {name: {"head": 0.0, "dir": 1, "finished": False, "paused": False} for name, _ in MODES}
    lines = []
    for step in range(1, STEPS + 1):
        for name, _ in MODES:
            s = state[name]
            lines.append(f"m: s {step} {name} {number(s['head'])} {number(s['dir'])} "
                         f"{1 if s['finished'] else 0}")
        if step == PAUSE_AT:
            state["seq_loop"]["paused"] = True
        if step == PLAY_AT:
            state["seq_loop"]["paused"] = False
        # The room's update: the first one makes seq_once's marker.
        for name, mode in MODES:
            s = state[name]
            if s["paused"] or s["finished"]:
                continue
            head, direction, finished = play_mode(mode, s["head"] + s["dir"], s["dir"])
            s.update(head=head, dir=direction, finished=finished)
        if step == 1:
            lines.append("m: marker created")
    return lines


watch = ZtirFunction("watch_create")
for name, _ in MODES:
    watch.set("%self", "e_" + name, watch.call("layer_sequence_create", "Seqs", 0.0, 0.0, "@" + name))
watch.set("%self", "n", 0)

step = ZtirFunction("watch_step")
n = step.arithmetic("add", step.get("%self", "n"), 1)
step.set("%self", "n", n)
for name, _ in MODES:
    element = step.get("%self", "e_" + name)
    step.show("s", n, name, step.call("layer_sequence_get_headpos", element),
              step.call("layer_sequence_get_headdir", element), step.call("layer_sequence_is_finished", element))
# Only the step whose number matches names seq_loop's element; the other steps name no element and do nothing.
loop = step.get("%self", "e_seq_loop")
for builtin, at in (("layer_sequence_pause", PAUSE_AT), ("layer_sequence_play", PLAY_AT)):
    offset = step.arithmetic("mul", step.arithmetic("sub", n, at), 100000)
    step.call(builtin, step.arithmetic("add", loop, offset))

ctrl = ZtirFunction("ctrl_create")
ctrl.set("%self", "steps", 0)

marker = ZtirFunction("marker_create")
marker.show("marker", "created")


def sequence(name, mode, tracks):
    return {"name": name, "data": {"length": LENGTH, "playback": mode, "playbackSpeed": 1,
                                   "playbackSpeedType": 1, "tracks": tracks}}


marker_track = {"modelName": "ZTInstanceTrack", "name": "marker",
                "keyframes": {"keyframes": [{"key": 0, "length": LENGTH, "channels": [
                    {"type": "AssetInstanceKeyframe", "assetIndex": "obj_marker"}]}]}}
project = {
    "name": "Layer Sequences Check",
    "scripts": [{"source": "layer_sequences.zasm"}],
    "objects": [
        {"name": "obj_watch", "visible": False, "events": [{"event": "ev_create", "function": "watch_create"},
                                                            {"event": "ev_step", "function": "watch_step"}]},
        {"name": "obj_ctrl", "visible": False, "events": [{"event": "ev_create", "function": "ctrl_create"},
                                                           {"event": "ev_step", "function": "ctrl_step"}]},
        {"name": "obj_marker", "visible": False, "events": [{"event": "ev_create", "function": "marker_create"}]},
    ],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_watch", "x": 0, "y": 0},
                                         {"object": "obj_ctrl", "x": 0, "y": 0}]},
                          {"name": "Seqs", "type": "instances", "instances": []}]}],
    "sequences": [sequence("seq_once", 0, [marker_track]), sequence("seq_loop", 1, []),
                  sequence("seq_pong", 2, [])],
}

expected = "".join(line + "\n" for line in expected_lines())
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "layer_sequences.zasm"), "w") as f:
        f.write("\n".join(fn.text() for fn in (watch, step, ctrl, marker)))
        f.write(step_counter("ctrl_step", STEPS + 2, 0))
    wad = pack_project(ztpack, folder, project, "layer_sequences.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr}")
        printed = [line for line in (run.stdout + run.stderr).splitlines() if line.startswith("m: ")]
        # Steps past the compared ones may print before the game ends.
        printed = "".join(line + "\n" for line in printed
                          if not (line.startswith("m: s ") and int(line.split()[2]) > STEPS))
        check("standard output", printed == expected, "got:\n%s\nwanted:\n%s\nlog:\n%s" % (printed, expected,
                                                                                           run.stderr))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected.splitlines()))
