#!/usr/bin/env python3
"""Timelines beside lua5.4, one command printing both costs per instance-step and their ratio.

A room of N instances (10,000 by default), each running one shared timeline of 100 moments (steps 0 to 99,
each an empty script function) forwards with loop, made by a clock instance with timeline_add and
timeline_moment_add_script; the clock ends the game after STEPS steps (600 by default) with the frame loop
unpaced (game_set_speed(0)). The game is packed with ztpack and played by `tessalune --headless
--norendering`. timeline_peer.lua walks the same positions and calls the same number of empty functions in
lua5.4.

Ours per instance-step: (CPU of the STEPS-step run - CPU of the 5-step run) / (N x (STEPS - 5)), CPU being
user + system of the child from wait4; lua's: the CPU of its step loop / (N x STEPS). Medians of ROUNDS
rounds (3 by default), each timing both.

usage: timelines_bench.py TESSALUNE ZTPACK [--n 10000] [--steps 600] [--rounds 3]"""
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


def module(steps, counting=False):
    """The game's functions; counting moments add one to the global "runs", which the clock prints at the end."""
    clock = ZtirFunction("clock_create")
    clock.call("game_set_speed", 0, 0)
    clock.set("%global", "runs", 0)
    timeline = clock.call("timeline_add")
    empty = clock.get("%global", "moment_empty")
    for step in range(100):
        clock.call("timeline_moment_add_script", timeline, step, empty)
    clock.set("%global", "tl_bench", timeline)
    clock.set("%self", "steps", 0)

    walker = ZtirFunction("walker_create")
    walker.set("%self", "timeline_index", "@tl_bench")
    walker.set("%self", "timeline_running", True)
    walker.set("%self", "timeline_loop", True)

    moment = ZtirFunction("moment_empty")
    if counting:
        moment.set("%global", "runs", moment.arithmetic("add", moment.get("%global", "runs"), 1))

    report = ('.const #show link "show_debug_message"\n.const #runs string "runs: {0}"\n'
              '.const #runs_name name "runs"\n',
              "  ldc %t, #runs\n  pget %n, %global, #runs_name\n  static_call %steps, #show, %self, %t, %n\n")
    end_step = step_counter("clock_end_step", steps, 0, report=report)
    return "\n".join(f.text() for f in (clock, walker, moment)) + end_step


def pack(ztpack, folder, n, steps, counting=False):
    with open(os.path.join(folder, "timelines.zasm"), "w") as f:
        f.write(module(steps, counting))
    instances = [{"object": "obj_clock", "x": 0, "y": 0}] + [{"object": "obj_walker", "x": 0, "y": 0}] * n
    project = {
        "name": "Timelines Bench",
        "scripts": [{"source": "timelines.zasm"}],
        "objects": [
            {"name": "obj_clock", "visible": False,
             "events": [{"event": "ev_create", "function": "clock_create"},
                        {"event": "ev_step_end", "function": "clock_end_step"}]},
            {"name": "obj_walker", "visible": False, "events": [{"event": "ev_create", "function": "walker_create"}]},
        ],
        "rooms": [{"name": "rm_bench", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances", "instances": instances}]}],
    }
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)
    wad = os.path.join(folder, f"timelines_{n}_{steps}{'_counting' if counting else ''}.wad")
    subprocess.run([ztpack, os.path.join(folder, "project.json"), "-o", wad], check=True, capture_output=True)
    return wad


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--n", type=int, default=10000)
    parser.add_argument("--steps", type=int, default=600)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        # Both sides must run the same moments: a small counting game against the peer's count.
        check = pack(args.ztpack, folder, 10, 30, counting=True)
        printed = subprocess.run([args.tessalune, "--headless", "--norendering", f"--wad={check}"],
                                 capture_output=True, text=True, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        peer = subprocess.run(["lua5.4", os.path.join(HERE, "timeline_peer.lua"), "10", "30"], capture_output=True,
                              text=True, check=True).stdout.split()
        if f"runs: {peer[2]}" not in printed.stdout + printed.stderr:
            sys.exit(f"the runs differ: lua5.4 ran {peer[2]} moments; ours printed\n{printed.stderr[-600:]}")
        long_wad = pack(args.ztpack, folder, args.n, args.steps)
        short_wad = pack(args.ztpack, folder, args.n, SHORT)
        ours, lua = [], []
        for _ in range(args.rounds):
            run = lambda wad: cpu_of([args.tessalune, "--headless", "--norendering", f"--wad={wad}"])  # noqa: E731
            run(short_wad)  # untimed: the timed runs follow a run of their own size
            ours.append((run(long_wad) - run(short_wad)) * 1e9 / (args.n * (args.steps - SHORT)))
            out = subprocess.run(["lua5.4", os.path.join(HERE, "timeline_peer.lua"), str(args.n), str(args.steps)],
                                 capture_output=True, text=True, check=True).stdout.split()
            lua.append(float(out[1]) * 1e9 / (args.n * args.steps))
    print(f"tessalune: median {statistics.median(ours):.1f} ns per instance-step; "
          + " ".join(f"{c:.1f}" for c in ours))
    print(f"lua5.4:    median {statistics.median(lua):.1f} ns per instance-step; " + " ".join(f"{c:.1f}" for c in lua))
    print(f"ratio: {statistics.median(ours) / statistics.median(lua):.3f} of lua5.4's CPU per instance-step")


if __name__ == "__main__":
    main()
