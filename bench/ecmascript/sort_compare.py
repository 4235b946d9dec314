#!/usr/bin/env python3
"""A comparator sort of 100,000 doubles between 0 and 1, ours beside node --jitless, one command.

    sort_compare.py ECMASCRIPT_BENCH [--rounds N] [--node NODE]

Runs array_methods_bench's SortComparatorUnitDoubles (ECMASCRIPT_BENCH is the ecmascript_bench of a
Release build) and sort_peer.js under node --jitless in alternation, one process of each per round, so
that a burst of load from elsewhere hits both; each process sorts a fresh copy of the same doubles ten
times (node's rounds move between about 90 and 200 ms as its young generation grows, so its best rounds come
late). Prints the best and the median time of each side and their ratios. Pin it to one core the way the
table in bench/README.md was measured: taskset -c 7 sort_compare.py ...
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PER_PROCESS = 10


def ours(bench):
    out = subprocess.run([bench, "--benchmark_filter=^SortComparatorUnitDoubles", "--benchmark_format=json",
                          f"--benchmark_repetitions={PER_PROCESS}"], check=True, capture_output=True, text=True)
    runs = [b for b in json.loads(out.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    if any(b.get("error_occurred") for b in runs):
        sys.exit("sort_compare.py: our sort misordered the doubles")
    return [b["real_time"] for b in runs]  # milliseconds: the benchmark's unit


def node(binary):
    out = subprocess.run([binary, "--jitless", os.path.join(HERE, "sort_peer.js"), str(PER_PROCESS)], check=True,
                         capture_output=True, text=True)
    return [float(line) for line in out.stdout.split()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--node", default="node")
    args = parser.parse_args()
    mine, theirs = [], []
    for _ in range(args.rounds):
        mine += ours(args.bench)
        theirs += node(args.node)
    load = os.getloadavg()
    print(f"load average at the end: {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}", file=sys.stderr)
    print("| | ours | node --jitless | ratio |")
    print("|---|---|---|---|")
    print(f"| best | {min(mine):.1f} ms | {min(theirs):.1f} ms | {min(mine) / min(theirs):.2f} |")
    m, t = statistics.median(mine), statistics.median(theirs)
    print(f"| median | {m:.1f} ms | {t:.1f} ms | {m / t:.2f} |")


if __name__ == "__main__":
    main()
