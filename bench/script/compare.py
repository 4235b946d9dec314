#!/usr/bin/env python3
"""Runs script_bench and prints the interpreter-against-Lua table in Markdown.

    compare.py BENCH [--switch SWITCH_BENCH] [--rounds N]

BENCH is the script_bench of a Release build; SWITCH_BENCH, when given, is the same program built with
-DZT_SWITCH_DISPATCH=ON. Each round runs every binary once, in alternation, so that a burst of load from
elsewhere hits both. Each figure is the best round's CPU time per operation (one call or loop iteration): on a
shared machine the least disturbed round is the closest to the program's own cost. The last column gives
the ratio of the medians as well, to show how far the load moved it.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys


def run(binary):
    out = subprocess.run([binary, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    per_op = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        side, program = b["run_name"].split("/", 1)
        per_op.setdefault((program, side), []).append(b["per_op"] * 1e9)
    return per_op


def merge(into, more):
    for key, values in more.items():
        into.setdefault(key, []).extend(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("--switch")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    goto_runs, switch_runs = {}, {}
    for _ in range(args.rounds):
        merge(goto_runs, run(args.bench))
        if args.switch:
            merge(switch_runs, run(args.switch))

    load = os.getloadavg()
    print(f"load average at the end: {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}", file=sys.stderr)
    header = "| program | ours (computed goto) | Lua 5.4 | ours / Lua |"
    rule = "|---|---|---|---|"
    if args.switch:
        header += " ours (switch) | switch / Lua | switch / goto |"
        rule += "---|---|---|"
    header += " ours / Lua, medians |"
    rule += "---|"
    print(header)
    print(rule)
    programs = []
    for program, _ in goto_runs:
        if program not in programs:
            programs.append(program)
    for program in programs:
        ours = min(goto_runs[(program, "BM_Script")])
        lua = min(goto_runs[(program, "BM_Lua")])
        row = f"| {program} | {ours:.1f} ns | {lua:.1f} ns | {ours / lua:.2f} |"
        if args.switch:
            switched = min(switch_runs[(program, "BM_Script")])
            row += f" {switched:.1f} ns | {switched / lua:.2f} | {switched / ours:.2f} |"
        medians = statistics.median(goto_runs[(program, "BM_Script")]) / statistics.median(goto_runs[(program, "BM_Lua")])
        print(row + f" {medians:.2f} |")


if __name__ == "__main__":
    main()
