#!/usr/bin/env python3
"""The program loads a sequence whose bool track holds a million keyframes, written in descending frame order
(the worst order for inserting them one at a time), then a keyframe at a frame already taken (dropped: the
first one read stays) and one below all the others. A game packed by ztpack, given as the first archive,
prints the track's keyframe count, the first and last frames and the value kept at frame 5; the sequence
comes in a second archive laid out by seqn_builder.py. Run with rendering off.

usage: keyframe_load_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, check_child_peak, failures, pack_project, play_headless  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import seqn_builder as sb  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
KEYS = 1000000

frames = [sb.keyframe(float(KEYS - i), channels=[(0, 1)]) for i in range(KEYS)]
frames += [sb.keyframe(5.0, channels=[(0, 0)]), sb.keyframe(0.5, channels=[(0, 1)])]
many = sb.sequence(name="seq_many", length=float(KEYS + 1),
                   tracks=[sb.track("GMBoolTrack", name="flags", keyframes=frames)])

s = ZtirFunction("on_create")
keys = s.get(s.call("array_get", s.get(s.call("sequence_get", s.call("asset_get_index", "seq_many")), "tracks"), 0.0),
             "keyframes")
count = s.call("array_length", keys)
s.show("count", count)
s.show("first", s.get(s.call("array_get", keys, 0.0), "frame"))
s.show("last", s.get(s.call("array_get", keys, s.arithmetic("sub", count, 1.0)), "frame"))
at_five = s.call("array_get", s.get(s.call("array_get", keys, 5.0), "channels"), 0.0)
s.show("at 5", s.get(s.call("array_get", keys, 5.0), "frame"), s.get(at_five, "value"))
s.call("game_end", 0)
expected = [f"m: count {KEYS + 1}", "m: first 0.50", f"m: last {KEYS}", "m: at 5 5 1"]

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "game.zasm"), "w") as f:
        f.write(s.text())
    project = {
        "name": "Many Keys",
        "scripts": [{"source": "game.zasm"}],
        "objects": [{"name": "obj_main", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_main", "x": 0, "y": 0}]}]}],
    }
    game = pack_project(ztpack, folder, project, "game.wad")
    sequences = os.path.join(folder, "sequences.wad")
    with open(sequences, "wb") as f:
        f.write(sb.build(sequences=[many]))
    if game:
        output, got = play_headless(tessalune, [game, sequences], folder, folder)
        check_child_peak(1536)  # a million keyframes: about 0.8 GB in the sanitizer build
        check("printed", got == expected, f"got {got}, want {expected}\n{output[-3000:]}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: " + " / ".join(got))
