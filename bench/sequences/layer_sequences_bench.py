#!/usr/bin/env python3
"""Layer sequences beside lua5.4, one command printing both costs per sequence-step and their ratio.

A room whose assets layer holds N layer sequences (1,000 by default) of one looping sequence of length 64 at
one frame per step: a graphic track with position, rotation, scale and blend_multiply sub-tracks of 8 linear
keys each (frames 0, 8, ... 56). A clock instance runs the frame loop unpaced (game_set_speed(0)) and ends the
game after STEPS steps (600 by default); the game is packed with ztpack and played by `tessalune --headless
--norendering`. layer_sequence_peer.lua does the same work per sequence and step in lua5.4: the head advanced
and wrapped, each channel found by bisection over its 8 samples and interpolated, the node matrix composed
(origin, scale, rotation, position) and multiplied by the element's matrix.

Ours per sequence-step: (CPU of the STEPS-step run - CPU of the 5-step run) / (N x (STEPS - 5)), CPU being
user + system of the child from wait4; lua's: the CPU of its step loop / (N x STEPS). Medians of ROUNDS
rounds (3 by default). Before timing, a 30-step game prints one element's head, which must be where the peer's
head is.

usage: layer_sequences_bench.py TESSALUNE ZTPACK [--n 1000] [--steps 600] [--rounds 3]"""
import argparse
import json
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
LENGTH = 64
FRAMES = [8 * k for k in range(8)]


def values(k):
    """The keys' values at key k: position x, y; rotation; scale x, y; colour (packed, red in the low byte)."""
    return {"position": (10.0 * k, 5.0 * k), "rotation": (45.0 * k,), "scale": (1 + 0.25 * k, 2 - 0.125 * k),
            "colour": 0xFF000000 | (32 * k) << 16 | (255 - 32 * k) << 8 | 16 * k}


def real_track(name, kind, channels):
    keyframes = [{"key": frame, "length": 8, "channels": [
        {"type": "RealKeyframe", "key": c, "realValue": values(k)[name][c]} for c in range(channels)]}
        for k, frame in enumerate(FRAMES)]
    return {"modelName": "ZTRealTrack", "name": name, "builtinName": kind, "interpolation": 1,
            "keyframes": {"keyframes": keyframes}}


def sequence():
    colour = {"modelName": "ZTColourTrack", "name": "blend_multiply", "builtinName": 10, "interpolation": 1,
              "keyframes": {"keyframes": [{"key": frame, "length": 8, "channels": [
                  {"type": "ColourKeyframe", "color": values(k)["colour"]}]} for k, frame in enumerate(FRAMES)]}}
    graphic = {"modelName": "ZTGraphicTrack", "name": "body",
               "keyframes": {"keyframes": [{"key": 0, "length": LENGTH,
                                            "channels": [{"type": "AssetSpriteKeyframe"}]}]},
               "tracks": [real_track("position", 14, 2), real_track("rotation", 8, 1), real_track("scale", 15, 2),
                          colour]}
    return {"name": "seq_bench", "data": {"length": LENGTH, "playback": 1, "playbackSpeed": 1,
                                          "playbackSpeedType": 1, "tracks": [graphic]}}


def module(steps):
    """The clock: it makes one of the sequences itself (the probe) and prints its head at the last step."""
    clock = ZtirFunction("clock_create")
    clock.call("game_set_speed", 0, 0)
    clock.set("%self", "steps", 0)
    clock.set("%self", "probe", clock.call("layer_sequence_create", "Seqs", 0.0, 0.0, "@seq_bench"))
    report = ('.const #show link "show_debug_message"\n.const #get_head link "layer_sequence_get_headpos"\n'
              '.const #probe name "probe"\n.const #head string "head: {0}"\n',
              "  pget %n, %self, #probe\n  static_call %t, #get_head, %self, %n\n  ldc %n, #head\n"
              "  static_call %steps, #show, %self, %n, %t\n")
    return clock.text() + step_counter("clock_end_step", steps, 0, report=report)


def pack(ztpack, folder, n, steps):
    """N sequences: N - 1 placed on the assets layer and the clock's probe."""
    source = f"bench_{n}_{steps}.zasm"
    with open(os.path.join(folder, source), "w") as f:
        f.write(module(steps))
    project = {
        "name": "Layer Sequences Bench",
        "scripts": [{"source": source}],
        "objects": [{"name": "obj_clock", "visible": False,
                     "events": [{"event": "ev_create", "function": "clock_create"},
                                {"event": "ev_step_end", "function": "clock_end_step"}]}],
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
    out = subprocess.run(["lua5.4", os.path.join(HERE, "layer_sequence_peer.lua"), str(n), str(steps)],
                         capture_output=True, text=True, check=True).stdout.split()
    return float(out[1]), out[2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--n", type=int, default=1000)
    parser.add_argument("--steps", type=int, default=600)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    with tempfile.TemporaryDirectory() as folder:
        # Both sides must play the same heads: a small game's probe against the peer's head.
        check = pack(args.ztpack, folder, 10, 30)
        printed = subprocess.run([args.tessalune, "--headless", "--norendering", f"--wad={check}"],
                                 capture_output=True, text=True, env=env)
        _, head = peer(10, 30)
        if f"head: {head}" not in printed.stdout + printed.stderr:
            sys.exit(f"the heads differ: lua5.4's is {head}; ours printed\n{printed.stderr[-600:]}")
        long_wad = pack(args.ztpack, folder, args.n, args.steps)
        short_wad = pack(args.ztpack, folder, args.n, SHORT)
        ours, lua = [], []
        for _ in range(args.rounds):
            run = lambda wad: cpu_of([args.tessalune, "--headless", "--norendering", f"--wad={wad}"])  # noqa: E731
            run(short_wad)  # untimed: the timed runs follow a run of their own size
            ours.append((run(long_wad) - run(short_wad)) * 1e9 / (args.n * (args.steps - SHORT)))
            seconds, _ = peer(args.n, args.steps)
            lua.append(seconds * 1e9 / (args.n * args.steps))
    print(f"tessalune: median {statistics.median(ours):.1f} ns per sequence-step; "
          + " ".join(f"{c:.1f}" for c in ours))
    print(f"lua5.4:    median {statistics.median(lua):.1f} ns per sequence-step; "
          + " ".join(f"{c:.1f}" for c in lua))
    print(f"ratio: {statistics.median(ours) / statistics.median(lua):.3f} of lua5.4's CPU per sequence-step")


if __name__ == "__main__":
    main()
