#!/usr/bin/env python3
"""Start-up time of the program with every built family registered: the median wall-clock and CPU time of
`tessalune --nowad --noloop --norendering` (start, register, run no frame, shut down) over many runs.

    bench/app/startup_time.py PATH/TO/tessalune [RUNS] [--baseline PATH/TO/other/tessalune]

Not part of ctest. The first run is a warm-up (page cache, dynamic loader) and is not counted. With
--baseline, the two programs run in turn, A B A B ..., and the ratio of each pair's CPU times is printed
too (its median, and the first and third quartiles): a change in the machine's load falls on both."""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


# (wall ms, user + system CPU ms) of one run.
def one_run(program, env):
    cpu = children_cpu()
    start = time.perf_counter()
    result = subprocess.run([program, "--nowad", "--noloop", "--norendering"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{program} exited with {result.returncode}")
    return elapsed * 1000, (children_cpu() - cpu) * 1000


def report(name, samples):
    for label, values in (("wall", sorted(s[0] for s in samples)), ("cpu", sorted(s[1] for s in samples))):
        print(f"{name}{label} over {len(samples)} runs: median {statistics.median(values):.1f} ms, "
              f"min {values[0]:.1f} ms, max {values[-1]:.1f} ms")


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("program")
    parser.add_argument("runs", nargs="?", type=int, default=31)
    parser.add_argument("--baseline", help="another build of the program, run in turn with the first")
    args = parser.parse_args()
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    programs = [args.program] + ([args.baseline] if args.baseline else [])
    for program in programs:
        one_run(program, env)
    samples = {program: [] for program in programs}
    for _ in range(args.runs):
        for program in programs:
            samples[program].append(one_run(program, env))
    if not args.baseline:
        report("", samples[args.program])
        return
    report("program: ", samples[args.program])
    report("baseline: ", samples[args.baseline])
    ratios = sorted(a[1] / b[1] for a, b in zip(samples[args.program], samples[args.baseline]))
    quartiles = statistics.quantiles(ratios, n=4)
    print(f"cpu, program / baseline, pair by pair: median {statistics.median(ratios):.3f}, "
          f"quartiles {quartiles[0]:.3f} and {quartiles[2]:.3f}")


if __name__ == "__main__":
    main()
