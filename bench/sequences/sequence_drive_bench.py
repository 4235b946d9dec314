#!/usr/bin/env python3
"""Sequences driving instances beside lua5.4, one command printing both costs per sequence-step and their ratio.

A room whose assets layer holds N layer sequences (200 by default) of one looping sequence of length 100 at
one frame per step: an instance track of 10 keys (frames 0, 10, ... 90, length 10) of obj_dot, so 10
instances per sequence (2,000 in all), under position, rotation and scale tracks of 8 linear keys each
(frames 0, 14, ... 98). A clock instance runs the frame loop unpaced (game_set_speed(0)) and ends the game
after STEPS steps (600 by default); the game is packed with ztpack and played by `tessalune --headless
--norendering`. sequence_drive_peer.lua does the same work per sequence and step in lua5.4: the head, the
five channels by bisection, the node matrix and its product with the element's, the decomposition, the key
under the head, and per key a record and an instance lookup with the assignments to the active one and the
hiding of the others.

Ours per sequence-step: (CPU of the STEPS-step run - CPU of the 5-step run) / (N x (STEPS - 5)), CPU being
user + system of the child from wait4; lua's: the CPU of its step loop / (N x STEPS). Medians of ROUNDS
rounds (3 by default). Before timing, a one-sequence 30-step game prints the position, angle and scales of the
instance of key 3, which must agree with the peer's.

usage: sequence_drive_bench.py TESSALUNE ZTPACK [--n 200] [--steps 600] [--rounds 3]"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from program_checks import cpu_of, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

SHORT = 5
LENGTH = 100
KEYS = 10
FRAMES = [14 * k for k in range(8)]


def values(k):
    return {"position": (10.0 * k, 5.0 * k), "rotation": (45.0 * k,), "scale": (1 + 0.25 * k, 2 - 0.125 * k)}


def real_track(name, kind, channels):
    keyframes = [{"key": frame, "length": 1, "channels": [
        {"type": "RealKeyframe", "key": c, "realValue": values(k)[name][c]} for c in range(channels)]}
        for k, frame in enumerate(FRAMES)]
    return {"modelName": "ZTRealTrack", "name": name, "builtinName": kind, "interpolation": 1,
            "keyframes": {"keyframes": keyframes}}


def sequence():
    instances = {"modelName": "ZTInstanceTrack", "name": "dots",
                 "keyframes": {"keyframes": [{"key": 10 * k, "length": 10, "channels": [
                     {"type": "AssetInstanceKeyframe", "assetIndex": "obj_dot"}]} for k in range(KEYS)]},
                 "tracks": [real_track("position", 14, 2), real_track("rotation", 8, 1),
                            real_track("scale", 15, 2)]}
    return {"name": "seq_bench", "data": {"length": LENGTH, "playback": 1, "playbackSpeed": 1,
                                          "playbackSpeedType": 1, "tracks": [instances]}}


def module(steps):
    """The clock makes one of the sequences itself and, at the last step, prints the instance of key 3."""
    clock = ZtirFunction("clock_create")
    clock.call("game_set_speed", 0, 0)
    clock.set("%self", "steps", 0)
    clock.call("layer_sequence_create", "Seqs", 0.0, 0.0, "@seq_bench")
    report_consts = ('.const #show link "show_debug_message"\n.const #find link "instance_find"\n'
                     '.const #dot name "obj_dot"\n.const #three int32 3\n'
                     '.const #probe string "probe: {0} {1} {2} {3} {4}"\n'
                     '.const #x name "x"\n.const #y name "y"\n.const #a name "image_angle"\n'
                     '.const #sx name "image_xscale"\n.const #sy name "image_yscale"\n')
    report_lines = ("  pget %n, %global, #dot\n  ldc %t, #three\n  static_call %steps, #find, %self, %n, %t\n"
                    "  pget %a0, %steps, #x\n  pget %a1, %steps, #y\n  pget %a2, %steps, #a\n"
                    "  pget %a3, %steps, #sx\n  pget %a4, %steps, #sy\n  ldc %n, #probe\n"
                    "  static_call %t, #show, %self, %n, %a0, %a1, %a2, %a3, %a4\n")
    counter = step_counter("clock_end_step", steps, 0, report=(report_consts, report_lines))
    counter = counter.replace(".temp %t\n", ".temp %t\n.temp %a0\n.temp %a1\n.temp %a2\n.temp %a3\n.temp %a4\n", 1)
    return clock.text() + counter


def pack(ztpack, folder, n, steps):
    """N sequences: N - 1 placed on the assets layer and the clock's own."""
    source = f"bench_{n}_{steps}.zasm"
    with open(os.path.join(folder, source), "w") as f:
        f.write(module(steps))
    project = {
        "name": "Sequence Drive Bench",
        "scripts": [{"source": source}],
        "objects": [{"name": "obj_clock", "visible": False,
                     "events": [{"event": "ev_create", "function": "clock_create"},
                                {"event": "ev_step_end", "function": "clock_end_step"}]},
                    {"name": "obj_dot", "visible": False}],
        "rooms": [{"name": "rm_bench", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_clock", "x": 0, "y": 0}]},
                              {"name": "Seqs", "type": "assets",
                               "sequences": [{"sequence": "seq_bench", "x": i % 40, "y": i // 40}
                                             for i in range(n - 1)]}]}],
        "sequences": [sequence()],
    }
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)
    wad = os.path.join(folder, f"bench_{n}_{steps}.wad")
    subprocess.run([ztpack, os.path.join(folder, "project.json"), "-o", wad], check=True, capture_output=True)
    return wad


def peer(n, steps):
    out = subprocess.run(["lua5.4", os.path.join(HERE, "sequence_drive_peer.lua"), str(n), str(steps)],
                         capture_output=True, text=True, check=True).stdout.split()
    return float(out[1]), [float(v) for v in out[2:7]]


def agrees(ours, theirs):
    """To 0.01, angles modulo 360: the program prints two decimals."""
    for i, (a, b) in enumerate(zip(ours, theirs)):
        d = abs(a - b)
        if i == 2:
            d = min(d % 360, 360 - d % 360)
        if d > 0.01:
            return False
    return len(ours) == len(theirs) == 5


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--n", type=int, default=200)
    parser.add_argument("--steps", type=int, default=600)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    with tempfile.TemporaryDirectory() as folder:
        # Both sides must drive the same values: one sequence's instance of key 3 after 30 steps.
        check = pack(args.ztpack, folder, 1, 30)
        printed = subprocess.run([args.tessalune, "--headless", "--norendering", f"--wad={check}"],
                                 capture_output=True, text=True, env=env)
        line = [l for l in (printed.stdout + printed.stderr).splitlines() if l.startswith("probe: ")]
        _, theirs = peer(1, 30)
        ours = [float(v) for v in line[0].split()[1:]] if line else []
        if not agrees(ours, theirs):
            sys.exit(f"the driven values differ: lua5.4's are {theirs}; ours {ours}\n{printed.stderr[-600:]}")
        long_wad = pack(args.ztpack, folder, args.n, args.steps)
        short_wad = pack(args.ztpack, folder, args.n, SHORT)
        ours_ns, lua_ns = [], []
        for _ in range(args.rounds):
            run = lambda wad: cpu_of([args.tessalune, "--headless", "--norendering", f"--wad={wad}"])  # noqa: E731
            run(short_wad)  # untimed: the timed runs follow a run of their own size
            ours_ns.append((run(long_wad) - run(short_wad)) * 1e9 / (args.n * (args.steps - SHORT)))
            seconds, _ = peer(args.n, args.steps)
            lua_ns.append(seconds * 1e9 / (args.n * args.steps))
    print(f"tessalune: median {statistics.median(ours_ns):.1f} ns per sequence-step; "
          + " ".join(f"{c:.1f}" for c in ours_ns))
    print(f"lua5.4:    median {statistics.median(lua_ns):.1f} ns per sequence-step; "
          + " ".join(f"{c:.1f}" for c in lua_ns))
    print(f"ratio: {statistics.median(ours_ns) / statistics.median(lua_ns):.3f} of lua5.4's CPU per sequence-step")


if __name__ == "__main__":
    main()
