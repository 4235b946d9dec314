#!/usr/bin/env python3
"""A packed game builds seq_made in a create event with the sequence builtins and properties: a graphic track
whose "position" real sub-track moves linearly from (0, 100) at frame 0 to (64, 36) at frame 32, played once
at one frame per step by layer_sequence_create. Each end step event (after the room's sequence update) prints
the instance's head and, through layer_sequence_get_instance(e).activeTracks, the root node's posx, posy and
matrix, the paused flag and whether the instance's elementID names the element; then it writes the far x
key's value (64 until step 9, 96 from step 10), pauses the element at step 20, writes posx = 7.5 on the node,
destroys the element at step 24 and prints whether sequence_instance_exists still finds the sequence. What
the program prints must equal the text `expected_lines` computes from the rules: a written key shows at the
next evaluation, a script's posx lasts until the head next moves, and a paused instance keeps what a script
wrote.

usage: script_sequences_program_test.py TESSALUNE ZTPACK"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
LENGTH = 32
STEPS = 24
EDIT_AT, PAUSE_AT, DESTROY_AT = 10, 20, 24
WRITTEN_POSX = 7.5
KEYS = ((0.0, 0.0, 100.0), (32.0, 64.0, 36.0))  # (frame, x, y)
EDITED_X = 96.0


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def lerp(t0, v0, t1, v1, t):
    """A linear parameter track between two keys, in single precision."""
    return f32(v0 + (v1 - v0) * f32(f32(t - t0) / f32(t1 - t0)))


def number(value):
    """A real as show_debug_message writes it: whole values as integers, others with two decimals."""
    return str(int(value)) if value == int(value) else "%.2f" % value


def matrix_text(posx, posy):
    """The node's own matrix for a position alone: the identity with the translation in elements 12 and 13."""
    return "[ " + ",".join(number(v) for v in (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, posx, posy, 0, 1)) + " ]"


def expected_lines():
    lines = ["m: made 1 1"]
    head, paused, far_x, posx_written = 0.0, False, KEYS[1][1], None
    for step in range(1, STEPS + 1):
        # The room's update before the end step: a paused instance is neither advanced nor evaluated.
        if not paused:
            head = min(head + 1, LENGTH)
            (t0, x0, y0), (t1, _, y1) = KEYS[0], KEYS[1]
            posx, posy = lerp(t0, x0, t1, far_x, head), lerp(t0, y0, t1, y1, head)
        else:
            posx = posx_written
        # The last value is the instance's elementID less the element's id.
        lines.append(f"m: s {step} {number(head)} {number(posx)} {number(posy)} {matrix_text(posx, posy)} "
                     f"{1 if paused else 0} 0")
        if step >= EDIT_AT:
            far_x = EDITED_X
        if step == PAUSE_AT:
            paused = True
        posx_written = WRITTEN_POSX
        lines.append(f"m: x {step} {0 if step >= DESTROY_AT else 1}")
    return lines


def array_of(fn, *values):
    array = fn.call("array_create", 0)
    for value in values:
        fn.call("array_push", array, value)
    return array


def keyframe(fn, type_code, frame, length, payloads):
    made = fn.call("sequence_keyframe_new", type_code)
    fn.set(made, "frame", frame)
    fn.set(made, "length", length)
    fn.set(made, "channels", array_of(fn, *payloads))
    return made


def payload(fn, type_code, channel, value=None):
    made = fn.call("sequence_keyframedata_new", type_code)
    fn.set(made, "channel", channel)
    if value is not None:
        fn.set(made, "value", value)
    return made


create = ZtirFunction("ctrl_create")
create.set("%self", "steps", 0)
create.set("%self", "n", 0)
seq = create.call("sequence_create")
create.set("%self", "seq", seq)
for name, value in (("name", "seq_made"), ("length", float(LENGTH)), ("loopmode", 0), ("playbackSpeed", 1.0),
                    ("playbackSpeedType", 1)):
    create.set(seq, name, value)
position = create.call("sequence_track_new", 3)
create.set(position, "name", "position")
create.set(position, "interpolation", 1)
position_keyframes = []
for frame, x, y in KEYS:
    x_key = payload(create, 3, 0, x)
    position_keyframes.append(keyframe(create, 3, frame, 1.0, [payload(create, 3, 1, y), x_key]))
create.set("%self", "far_x", x_key)
create.set(position, "keyframes", array_of(create, *position_keyframes))
graphic = create.call("sequence_track_new", 1)
create.set(graphic, "keyframes", array_of(create, keyframe(create, 1, 0.0, float(LENGTH), [payload(create, 1, 0)])))
create.set(graphic, "tracks", array_of(create, position))
create.set(seq, "tracks", array_of(create, graphic))
element = create.call("layer_sequence_create", "Seqs", 0.0, 0.0, seq)
create.set("%self", "e", element)
create.show("made", create.call("sequence_exists", seq), create.call("sequence_instance_exists", seq))

end = ZtirFunction("ctrl_step_end")
n = end.arithmetic("add", end.get("%self", "n"), 1)
end.set("%self", "n", n)
element = end.get("%self", "e")
instance = end.call("layer_sequence_get_instance", element)
node = end.call("array_get", end.get(instance, "activeTracks"), 0)
end.show("s", n, end.get(instance, "headPosition"), end.get(node, "posx"), end.get(node, "posy"),
         end.get(node, "matrix"), end.get(instance, "paused"),
         end.arithmetic("sub", end.get(instance, "elementID"), element))
# 64 before EDIT_AT, 96 from it on.
edited = end.arithmetic("add", KEYS[1][1],
                        end.arithmetic("mul", EDITED_X - KEYS[1][1],
                                       end.call("clamp", end.arithmetic("sub", n, EDIT_AT - 1), 0, 1)))
end.set(end.get("%self", "far_x"), "value", edited)
# Only the step whose number matches names the element; the other steps name no element and do nothing.
for builtin, at in (("layer_sequence_pause", PAUSE_AT), ("layer_sequence_destroy", DESTROY_AT)):
    if builtin == "layer_sequence_destroy":
        end.set(node, "posx", WRITTEN_POSX)
    offset = end.arithmetic("mul", end.arithmetic("sub", n, at), 100000)
    end.call(builtin, end.arithmetic("add", element, offset))
end.show("x", n, end.call("sequence_instance_exists", end.get("%self", "seq")))

project = {
    "name": "Script Sequences Check",
    "scripts": [{"source": "script_sequences.zasm"}],
    "objects": [
        {"name": "obj_ctrl", "visible": False, "events": [{"event": "ev_create", "function": "ctrl_create"},
                                                           {"event": "ev_step", "function": "ctrl_step"},
                                                           {"event": "ev_step_end", "function": "ctrl_step_end"}]},
    ],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_ctrl", "x": 0, "y": 0}]},
                          {"name": "Seqs", "type": "instances", "instances": []}]}],
}

expected = "".join(line + "\n" for line in expected_lines())
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "script_sequences.zasm"), "w") as f:
        f.write("\n".join(fn.text() for fn in (create, end)))
        # The step event ends the game at the step after the last compared one, before its end step runs.
        f.write(step_counter("ctrl_step", STEPS + 1, 0))
    wad = pack_project(ztpack, folder, project, "script_sequences.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr}")
        printed = "".join(line + "\n" for line in (run.stdout + run.stderr).splitlines() if line.startswith("m: "))
        check("standard output", printed == expected, "got:\n%s\nwanted:\n%s\nlog:\n%s" % (printed, expected,
                                                                                           run.stderr[-4000:]))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected.splitlines()))
