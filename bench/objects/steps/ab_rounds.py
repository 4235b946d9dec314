#!/usr/bin/env python3
"""Two builds of the runtime on the same games at the same moment: A/B rounds that the host's drift cancels in.

Each round runs build A on one core and build B on the other at once, first the STEPS-step game of N movers,
then its 5-step game (both kept by `steps_bench.py --keep FOLDER` as steps_N_STEPS.wad and steps_N_5.wad),
and swaps the cores for the next round. Each build's cost per instance-step is (CPU of the long run - CPU of
the short run) / (N x (STEPS - 5)), CPU being user + system from wait4 (an untimed short run comes first,
so that every timed run follows runs of its own size: see steps_bench.py); the last line is the median over the
rounds of B's cost over A's in the same round. A build may carry environment settings: PATH@NAME=VALUE@...

usage: ab_rounds.py A B N STEPS ROUNDS FOLDER [--cpus 6,7]"""
import argparse
import os
import statistics


def start(build, wad, core):
    binary, *settings = build.split("@")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    env.update(dict(s.split("=", 1) for s in settings))
    pid = os.fork()
    if pid == 0:
        os.sched_setaffinity(0, {core})
        null = os.open("/dev/null", os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execve(binary, [binary, "--headless", "--norendering", f"--wad={wad}"], env)
    return pid


def both(a, b, wad, cores):
    """Runs the two builds at once; answers their CPU seconds."""
    pa, pb = start(a, wad, cores[0]), start(b, wad, cores[1])
    cpu = {}
    for _ in range(2):
        pid, status, usage = os.wait4(-1, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"a run of {wad} failed")
        cpu[pid] = usage.ru_utime + usage.ru_stime
    return cpu[pa], cpu[pb]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("n", type=int)
    parser.add_argument("steps", type=int)
    parser.add_argument("rounds", type=int)
    parser.add_argument("folder")
    parser.add_argument("--cpus", default="6,7")
    args = parser.parse_args()
    cores = [int(c) for c in args.cpus.split(",")]
    long_game = os.path.join(args.folder, f"steps_{args.n}_{args.steps}.wad")
    short_game = os.path.join(args.folder, f"steps_{args.n}_5.wad")
    per_step = 1e9 / (args.n * (args.steps - 5))
    costs_a, costs_b = [], []
    both(args.a, args.b, short_game, cores)  # untimed, so that the first long run starts as every later one
    for round_index in range(args.rounds):
        pair = cores if round_index % 2 == 0 else cores[::-1]
        long_a, long_b = both(args.a, args.b, long_game, pair)
        short_a, short_b = both(args.a, args.b, short_game, pair)
        costs_a.append((long_a - short_a) * per_step)
        costs_b.append((long_b - short_b) * per_step)
    for name, costs in (("A", costs_a), ("B", costs_b)):
        print(f"{name} {args.a if name == 'A' else args.b}: median {statistics.median(costs):.1f} ns per instance-step; "
              + " ".join(f"{c:.0f}" for c in costs))
    ratios = [b / a for a, b in zip(costs_a, costs_b)]
    print(f"B / A per round: median {statistics.median(ratios):.3f}; " + " ".join(f"{r:.2f}" for r in ratios))


if __name__ == "__main__":
    main()
