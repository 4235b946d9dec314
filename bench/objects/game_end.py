#!/usr/bin/env python3
"""The cost of ending a game with N instances, and the peak memory per instance.

Packs the instance-steps game of steps/steps_bench.py for one step (its movers, their alarms and the clock
that calls game_end) and plays it with `tessalune --headless --norendering`. The time of `zt::EndGame` is
taken from two uprobes (its entry and its return) that perf places on the binary: the wall time between
them on the main thread, and its CPU time as the number of task-clock samples of that thread between them
(one sample per 0.1 ms of CPU). Peak memory per instance is (peak RSS at N - peak RSS of the same game
without movers) / N, from /usr/bin/time. Needs root (uprobes) and perf. With several binaries (a build
before and after a change) the rounds alternate between them, each pinned to the same cores with --cpus.

usage: game_end.py ZTPACK TESSALUNE [TESSALUNE ...] [--sizes 100000] [--rounds 5] [--cpus 2,3]"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "steps"))
import steps_bench  # noqa: E402  (the game itself: one definition for both benches)

SAMPLE_NS = 100_000
ENV = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")


def pack(folder, ztpack, count):
    return steps_bench.pack_game(ztpack, folder, count, 1, f"game_end_{count}")


def end_game_address(tessalune):
    symbols = subprocess.run(["nm", "-C", tessalune], check=True, capture_output=True, text=True).stdout
    for line in symbols.splitlines():
        parts = line.split(maxsplit=2)
        if len(parts) == 3 and parts[2] == "zt::EndGame()":
            return int(parts[0], 16)
    sys.exit("zt::EndGame() not found in the binary's symbols")


GROUP = "zt_game_end"


def probes(tessalune, tag, add):
    """Places (or removes) the probes `zt_game_end:entry<tag>` and `zt_game_end:leave<tag>__return`."""
    for event in (f"entry{tag}", f"leave{tag}__return"):
        subprocess.run(["perf", "probe", "-q", "-d", f"{GROUP}:{event}"], capture_output=True)
    if not add:
        return
    at = end_game_address(tessalune)
    for probe in (f"{GROUP}:entry{tag}=0x{at:x}", f"{GROUP}:leave{tag}=0x{at:x}%return"):
        subprocess.run(["perf", "probe", "-q", "-x", tessalune, "--add", probe], check=True, capture_output=True)


def end_game_times(command, tag, folder):
    """(wall ms, CPU ms) of EndGame in one run."""
    data = os.path.join(folder, "perf.data")
    entry_event, leave_event = f"{GROUP}:entry{tag}", f"{GROUP}:leave{tag}__return"
    subprocess.run(["perf", "record", "-q", "-o", data, "-e", entry_event, "-e", leave_event,
                    "-e", "task-clock", "-c", str(SAMPLE_NS), "--", *command],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
    lines = subprocess.run(["perf", "script", "-i", data, "-F", "tid,time,event"], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    events = []  # (tid, seconds, event name) from lines like " 1599 36819.280225: zt_game_end:entry: "
    for line in lines:
        tid, rest = line.split(None, 1)
        seconds, name = rest.split(":", 1)
        events.append((int(tid), float(seconds), name.strip().rstrip(":")))
    entry = next(((tid, t) for tid, t, name in events if name == entry_event), None)
    leave = next(((tid, t) for tid, t, name in events if name == leave_event), None)
    if entry is None or leave is None:
        sys.exit("the run did not pass through EndGame")
    tid = entry[0]
    samples = sum(1 for t_id, t, name in events if name == "task-clock" and t_id == tid and entry[1] <= t <= leave[1])
    return (leave[1] - entry[1]) * 1e3, samples * SAMPLE_NS / 1e6


def peak_kb(command):
    with tempfile.NamedTemporaryFile("r") as usage:
        subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", usage.name, *command], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
        return int(usage.read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ztpack")
    parser.add_argument("tessalune", nargs="+")
    parser.add_argument("--sizes", default="100000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpus", help="taskset core list every run is pinned to, e.g. 2,3")
    a = parser.parse_args()
    print(f"load average at the start: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)
    groups = [str(i) for i in range(len(a.tessalune))]
    pin = ["taskset", "-c", a.cpus] if a.cpus else []
    for binary, group in zip(a.tessalune, groups):
        probes(binary, group, True)
    try:
        with tempfile.TemporaryDirectory() as folder:
            def run(binary, wad):
                return [*pin, binary, "--headless", "--norendering", f"--wad={wad}"]
            empty = pack(folder, a.ztpack, 0)
            print("| binary | N | EndGame CPU ms (median) | CPU ms, each round | EndGame wall ms (median) "
                  "| peak KB per instance |")
            print("|---|---|---|---|---|---|")
            for n in (int(s) for s in a.sizes.split(",")):
                wad = pack(folder, a.ztpack, n)
                times = {binary: [] for binary in a.tessalune}
                for _ in range(a.rounds):
                    for binary, group in zip(a.tessalune, groups):
                        times[binary].append(end_game_times(run(binary, wad), group, folder))
                for binary in a.tessalune:
                    cpu = [c for _, c in times[binary]]
                    wall = [w for w, _ in times[binary]]
                    per_instance = (peak_kb(run(binary, wad)) - peak_kb(run(binary, empty))) / n
                    print(f"| {binary} | {n:,} | {statistics.median(cpu):.1f} | {', '.join(f'{c:.1f}' for c in cpu)} "
                          f"| {statistics.median(wall):.1f} | {per_instance:.3f} |")
    finally:
        for binary, group in zip(a.tessalune, groups):
            probes(binary, group, False)
    print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)


if __name__ == "__main__":
    main()
