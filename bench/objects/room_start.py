#!/usr/bin/env python3
"""The 1-step run of the instance-steps game (room start, one step, game end) with N instances, and its peak
memory per instance, for one or more builds side by side.

Packs the game of steps/steps_bench.py for one step and plays it with `tessalune --headless --norendering`.
Each round runs every binary once, in turn, pinned to the cores of --cpus: the CPU time (user + system) of the
whole run minus that of the same game without movers, divided by N, and the peak RSS at N minus the peak RSS
without movers, divided by N, from the same runs (wait4's ru_maxrss). Prints the medians per binary.

With --keep FOLDER the packed games stay there (room_start_N.wad, room_start_0.wad), e.g. for heaptrack.

usage: room_start.py ZTPACK TESSALUNE [TESSALUNE ...] [--sizes 100000] [--rounds 5] [--cpus 4,5] [--keep DIR]"""
import argparse
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "steps"))
import steps_bench  # noqa: E402  (the game itself: one definition for every bench)


def pack(folder, ztpack, count):
    return steps_bench.pack_game(ztpack, folder, count, 1, f"room_start_{count}")


def play(tessalune, wad):
    """CPU seconds and peak RSS in KB of one whole run, on the --cpus cores."""
    _, usage = steps_bench.run_usage([tessalune, "--headless", "--norendering", f"--wad={wad}"])
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ztpack")
    parser.add_argument("tessalune", nargs="+")
    parser.add_argument("--sizes", default="100000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpus", help="cores to run every child on, e.g. 4,5")
    parser.add_argument("--keep", help="a folder to keep the packed games in")
    a = parser.parse_args()
    steps_bench.CPUS = {int(c) for c in a.cpus.split(",")} if a.cpus else None
    print(f"load average at the start: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)
    med = statistics.median
    with tempfile.TemporaryDirectory() as temporary:
        folder = a.keep or temporary
        os.makedirs(folder, exist_ok=True)
        empty = pack(folder, a.ztpack, 0)
        print("| binary | N | 1-step run minus empty run, µs CPU per instance (median) | each round "
              "| peak KB per instance (median) | each round |")
        print("|---|---|---|---|---|---|")
        for n in (int(s) for s in a.sizes.split(",")):
            wad = pack(folder, a.ztpack, n)
            cost = {t: [] for t in a.tessalune}
            peak = {t: [] for t in a.tessalune}
            for _ in range(a.rounds):
                for t in a.tessalune:
                    base_cpu, base_rss = play(t, empty)
                    cpu, rss = play(t, wad)
                    cost[t].append((cpu - base_cpu) / n * 1e6)
                    peak[t].append((rss - base_rss) / n)
            for t in a.tessalune:
                print(f"| {t} | {n:,} | {med(cost[t]):.2f} | {', '.join(f'{c:.2f}' for c in cost[t])} "
                      f"| {med(peak[t]):.3f} | {', '.join(f'{p:.3f}' for p in peak[t])} |")
    print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)


if __name__ == "__main__":
    main()
