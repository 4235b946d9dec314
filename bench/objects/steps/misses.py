#!/usr/bin/env python3
"""Cache misses per instance-step, per function: the movers game of N instances packed for STEPS and for WARMUP
steps, both run under cachegrind's cache simulation (a last level of --ll bytes, 2 MB by default: the L2 that
holds the 1,000-instance game whole), the counts of the second subtracted from those of the first and divided
by N x (STEPS - WARMUP). Unlike a timing, the figure is the same on every run and every machine, so a change to
the record's layout or to the passes of the step shows its effect on the memory the step reads even where the
host's own noise hides it in the time.

usage: misses.py TESSALUNE ZTPACK [--n 100000] [--steps 10] [--warmup 5] [--ll 2097152] [--top 20]"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps_bench  # noqa: E402


def run(tessalune, wad, ll, out):
    subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=yes", f"--LL={ll},16,64", "--D1=49152,12,64",
                    f"--cachegrind-out-file={out}", tessalune, "--headless", "--norendering", f"--wad={wad}"],
                   check=True, capture_output=True)


def per_function(path):
    events, function, totals = None, None, collections.defaultdict(lambda: collections.Counter())
    with open(path) as f:
        for line in f:
            if line.startswith("events:"):
                events = line.split()[1:]
            elif line.startswith("fn="):
                function = line[3:].strip()
            elif line[:1].isdigit() and function is not None:
                for name, value in zip(events, line.split()[1:]):
                    totals[function][name] += int(value)
    return totals


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--n", type=int, default=100000)
    parser.add_argument("--steps", type=int, default=10)
    parser.add_argument("--warmup", type=int, default=5)
    parser.add_argument("--ll", type=int, default=2 * 1024 * 1024)
    parser.add_argument("--top", type=int, default=20)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        wads, outs = [], []
        for steps in (args.steps, args.warmup):
            name = f"steps_{args.n}_{steps}"
            steps_bench.pack_game(args.ztpack, folder, args.n, steps, name)
            wads.append(os.path.join(folder, name + ".wad"))
            outs.append(os.path.join(folder, name + ".cachegrind"))
        with ThreadPoolExecutor(2) as pool:
            list(pool.map(lambda k: run(args.tessalune, wads[k], args.ll, outs[k]), range(2)))
        long, short = per_function(outs[0]), per_function(outs[1])
    count = args.n * (args.steps - args.warmup)
    rows = []
    for function in set(long) | set(short):
        delta = {e: (long[function][e] - short[function][e]) / count for e in ("Ir", "DLmr", "DLmw")}
        rows.append((delta["DLmr"] + delta["DLmw"], delta, function))
    rows.sort(key=lambda r: -r[0])
    total = sum(r[0] for r in rows)
    instructions = sum(r[1]["Ir"] for r in rows)
    print(f"N = {args.n:,}, steps {args.warmup} to {args.steps}, last level {args.ll:,} bytes: "
          f"{total:.2f} data misses and {instructions:.0f} instructions per instance-step")
    print("| misses (read + write) | instructions | function |\n|---|---|---|")
    for misses, delta, function in rows[:args.top]:
        print(f"| {misses:.2f} ({delta['DLmr']:.2f} + {delta['DLmw']:.2f}) | {delta['Ir']:.0f} | `{function[:90]}` |")


if __name__ == "__main__":
    main()
