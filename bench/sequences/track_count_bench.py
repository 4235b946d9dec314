#!/usr/bin/env python3
"""The cost of a sequence step per track as the track count grows, one command printing ns per track-step.

One looping sequence of length 64 at one frame per step, made by `layer_sequence_create` on a room's assets
layer, holds T graphic tracks (1,000, 3,000, 10,000 and 30,000 by default), each with a position sub-track
of 8 linear keys (frames 0, 8, ... 56; the tracks of layer_sequences_bench.py). A clock instance runs the
frame loop unpaced and ends the game after S steps, S = max(50, TRACK_STEPS / T) so that every count plays
about TRACK_STEPS track-steps (3,000,000 by default); the game is packed with ztpack and played by
`tessalune --headless --norendering`.

Per track-step: (CPU of the S-step run - CPU of the 5-step run) / (T x (S - 5)), CPU being user + system of
the child from wait4, so loading the archive and the first steps (where the nodes are made and the collector
promotes the sequence's objects) fall out. Medians of ROUNDS rounds (3 by default); the last column is the
median over that of the first count. With --baseline, another build plays the same archives in turn with the
first, A B A B, and its figures follow. Before timing, a 30-step game of 10 tracks prints its head, which must
be where layer_sequence_peer.lua's head is.

usage: track_count_bench.py TESSALUNE ZTPACK [--tracks 1000,3000,10000,30000] [--track-steps 3000000]
                            [--rounds 3] [--baseline OTHER_TESSALUNE]"""
import argparse
import copy
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import layer_sequences_bench as layer  # noqa: E402
from program_checks import cpu_of  # noqa: E402  (on the path layer_sequences_bench adds)

SHORT = layer.SHORT


def sequence(tracks):
    """T copies of the graphic track, each with the position sub-track only."""
    result = layer.sequence()
    graphic = result["data"]["tracks"][0]
    graphic["tracks"] = [layer.real_track("position", 14, 2)]
    result["data"]["tracks"] = []
    for i in range(tracks):
        track = copy.deepcopy(graphic)
        track["name"] = f"body{i}"
        result["data"]["tracks"].append(track)
    return result


def pack(ztpack, folder, tracks, steps):
    source = f"tracks_{tracks}_{steps}.zasm"
    with open(os.path.join(folder, source), "w") as f:
        f.write(layer.module(steps))
    project = {
        "name": "Track Count Bench",
        "scripts": [{"source": source}],
        "objects": [{"name": "obj_clock", "visible": False,
                     "events": [{"event": "ev_create", "function": "clock_create"},
                                {"event": "ev_step_end", "function": "clock_end_step"}]}],
        "rooms": [{"name": "rm_bench", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_clock", "x": 0, "y": 0}]},
                              {"name": "Seqs", "type": "assets", "sequences": []}]}],
        "sequences": [sequence(tracks)],
    }
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)
    wad = os.path.join(folder, f"tracks_{tracks}_{steps}.wad")
    subprocess.run([ztpack, os.path.join(folder, "project.json"), "-o", wad], check=True, capture_output=True)
    return wad


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--tracks", default="1000,3000,10000,30000")
    parser.add_argument("--track-steps", type=int, default=3_000_000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--baseline")
    args = parser.parse_args()
    programs = [args.tessalune] + ([args.baseline] if args.baseline else [])
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    with tempfile.TemporaryDirectory() as folder:
        check = pack(args.ztpack, folder, 10, 30)
        _, head = layer.peer(1, 30)
        for program in programs:
            printed = subprocess.run([program, "--headless", "--norendering", f"--wad={check}"],
                                     capture_output=True, text=True, env=env)
            if f"head: {head}" not in printed.stdout + printed.stderr:
                sys.exit(f"{program}: the heads differ: lua5.4's is {head}; it printed\n{printed.stderr[-600:]}")
        first = {}
        for tracks in (int(t) for t in args.tracks.split(",")):
            steps = max(50, args.track_steps // tracks)
            long_wad, short_wad = pack(args.ztpack, folder, tracks, steps), pack(args.ztpack, folder, tracks, SHORT)
            costs = {program: [] for program in programs}
            for _ in range(args.rounds):
                for program in programs:
                    run = lambda wad: cpu_of([program, "--headless", "--norendering", f"--wad={wad}"])  # noqa: E731
                    run(short_wad)  # untimed: the timed runs follow a run of their own size
                    costs[program].append((run(long_wad) - run(short_wad)) * 1e9 / (tracks * (steps - SHORT)))
            for name, program in zip(("", "baseline "), programs):
                median = statistics.median(costs[program])
                first.setdefault(program, median)
                print(f"{name}T={tracks} S={steps}: median {median:.1f} ns per track-step "
                      f"({' '.join(f'{c:.1f}' for c in costs[program])}); {median / first[program]:.2f} of the first",
                      flush=True)
            for name in os.listdir(folder):
                if name.startswith(f"tracks_{tracks}_"):
                    os.remove(os.path.join(folder, name))


if __name__ == "__main__":
    main()
