#!/usr/bin/env python3
"""Start-up time of the program with every built family registered: the median wall-clock and CPU time of
`tessalune --nowad --noloop --norendering` (start, register, run no frame, shut down) over many runs.

    bench/app/startup_time.py PATH/TO/tessalune [RUNS]

Not part of ctest. The first run is a warm-up (page cache, dynamic loader) and is not counted."""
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


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 31
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    one_run(program, env)
    samples = [one_run(program, env) for _ in range(runs)]
    for label, values in (("wall", sorted(s[0] for s in samples)), ("cpu", sorted(s[1] for s in samples))):
        print(f"{label} over {runs} runs: median {statistics.median(values):.1f} ms, min {values[0]:.1f} ms, "
              f"max {values[-1]:.1f} ms")


if __name__ == "__main__":
    main()
