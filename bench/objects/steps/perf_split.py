#!/usr/bin/env python3
"""Where the steady step goes, per function: `perf record` of the STEPS-step game and of the 5-step game of
the same N (both kept by `steps_bench.py --keep FOLDER`), the samples of the second subtracted from those of
the first, divided by the instance-steps between them and the sampling rate, so each line is nanoseconds per
instance-step. The collision pass and box upkeep (functions whose names match the pattern below) are also
summed on their own line.

usage: perf_split.py TESSALUNE FOLDER N STEPS [--cpu 0] [--top 25]"""
import argparse
import os
import re
import subprocess
import tempfile

FREQUENCY = 4000
WARMUP = 5
COLLISION = re.compile(r"Collision|ComputeBBox|GetCollisionSpace|LayerCollisionSpace|SetBBoxDirty|MarkBBox|RTree")


def samples(tessalune, wad, cpu, folder):
    data = os.path.join(folder, "perf.data")
    subprocess.run(["taskset", "-c", str(cpu), "perf", "record", "-q", "-F", str(FREQUENCY), "-o", data, tessalune,
                    "--headless", "--norendering", f"--wad={wad}"], check=True, capture_output=True)
    report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "symbol", "-F",
                             "sample,sym", "--stdio"], check=True, capture_output=True, text=True).stdout
    counts = {}
    for line in report.splitlines():
        m = re.match(r"\s*(\d+)\s+\[\.\]\s+(.*)", line)
        if m:
            counts[m.group(2).strip()] = counts.get(m.group(2).strip(), 0) + int(m.group(1))
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("folder", help="the folder steps_bench.py --keep filled")
    parser.add_argument("n", type=int)
    parser.add_argument("steps", type=int)
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--top", type=int, default=25)
    a = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        long = samples(a.tessalune, os.path.join(a.folder, f"steps_{a.n}_{a.steps}.wad"), a.cpu, folder)
        short = samples(a.tessalune, os.path.join(a.folder, f"steps_{a.n}_{WARMUP}.wad"), a.cpu, folder)
    per_sample = 1e9 / FREQUENCY / (a.n * (a.steps - WARMUP))
    diff = {name: (long.get(name, 0) - short.get(name, 0)) * per_sample for name in set(long) | set(short)}
    print(f"all {sum(diff.values()):.1f} ns per instance-step")
    for name, ns in sorted(diff.items(), key=lambda item: -item[1])[:a.top]:
        print(f"{ns:7.1f}  {name[:110]}")
    collision = sum(ns for name, ns in diff.items() if COLLISION.search(name))
    print(f"collision pass and box upkeep {collision:.1f} ns per instance-step")


if __name__ == "__main__":
    main()
