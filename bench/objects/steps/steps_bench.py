#!/usr/bin/env python3
"""Instance steps beside lua5.4, luajit -joff, node --jitless and LOVE 11.4 with its JIT off, one command printing
the table.

A room of N instances of one object whose step event moves x and y by its own dx and dy and turns them back
at the room's edges, and whose alarm 0 event counts itself, adds x to a global sum and re-arms the alarm; a
clock instance ends the game after STEPS steps and prints the count and the sum. The game is packed with
ztpack and played by `tessalune --headless --norendering` with the frame loop unpaced (game_set_speed(0));
movers.lua and movers.js do the same with a table of objects that have an update method, the way a LOVE
game updates its entities, and love_movers runs movers.lua's loop as a LOVE 11.4 game (love.update once a
frame, no window, no drawing) with its JIT off. Every runtime must print the same count and sum.

Per instance-step cost, the steady cost once every runtime has warmed up: (CPU of the STEPS-step run - CPU
of the WARMUP-step run) / (N x (STEPS - WARMUP)), CPU being user + system of the child from wait4, the same
WARMUP (default 5) for every runtime; the ratios are medians of paired rounds (five by default: on a shared
host one round of a game can cost twice what the next does, and a median of three then rests on two). Each
round times every size of every runtime in turn, so the growth from the smallest N to the largest, the median
of the rounds' own ratios, compares sizes measured under the same state of the host; lua5.4's growth is
printed beside ours.
Our warm-up's own cost, the WARMUP-step run minus the 1-step run (the first end-of-frame collections, which
trace the young instances and promote them through the generations, and WARMUP - 1 steps), has its own
column. The 1-step run of ours minus
its run with no movers is the cost of making and freeing N instances (loading, creation, one step, ending the
game). Peak memory per instance is (peak RSS at N - peak RSS without movers) / N, through /usr/bin/time.
With --cpus, every child runs on those cores only (sched_setaffinity), so that ours and the peers share them.
The default work, 16,000,000 instance-steps per timed run (160 steps at 100,000), keeps the WARMUP-step run's
own noise small: at 100,000 that run is mostly loading, whose CPU time moved by up to 0.16 s between identical
runs on a shared host, which over the 35 steps of a 4,000,000 run was up to 45 ns per instance-step.
Each timed pair is preceded by an untimed WARMUP-step run of the same runtime and size, so that both timed
runs start right after a run that used as much memory as they do. Without it the long run, which followed
the other runtimes' runs, was the one to take memory the host had reclaimed meanwhile: on a virtual machine
that hands free memory back to its host, the large pages our records live in are made resident again at
the host's cost, up to 0.6 s of system time at 100,000 instances against 0.05 s when the run before freed
them, and all of it was counted against the steps. Such start-up can still be dear in any one run (the
host reclaims memory on its own schedule): the per-round figures of ours, with the system time of each timed
run, are printed on stderr, where a round that paid for it shows.

With --no-alarms no runtime's movers have an alarm: ours have no alarm 0 event and set none, the peers' loops
call no tick method, and at the end every runtime counts its movers and sums their x, which it prints as the
count and the sum. With alarms the peers pay a second method call per entity and step (their tick) where our
alarm countdown runs inside the runtime; without them both sides do only the step's movement.

With --sprite the movers carry a 16 x 16 sprite (drawn by nobody under --norendering), so that every mover has
a box and an entry in the collision tree, as a game of moving sprites has (a bunnymark with drawing off); no
object has a collision event and nothing queries, so the moved boxes wait for a reader of the tree. The peers
stay the same entity loops.

usage: steps_bench.py TESSALUNE ZTPACK [--sizes 1000,10000,100000] [--rounds 5] [--work 16000000]
                      [--warmup 5] [--cpus 6,7] [--keep FOLDER] [--sprite] [--no-alarms]
                      [--peers lua5.4,love]"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import struct
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests"))
from program_checks import output_and_usage  # noqa: E402
W, H, PERIOD = 1024, 768, 30

HEAD = ".reg %self\n.reg %other\n.reg %global\n.temp %a\n.temp %b\n.temp %k\n.temp %t\n"


# The create event's last lines when the movers have an alarm: alarm 0 first fires after 1 + x mod PERIOD steps.
ARM = """  pget %a, %self, #x
  ldc %k, #period
  mod %b, %a, %k
  ldc %k, #one
  add %b, %k, %b
  ldc %k, #zero
  static_call %t, #alarm_set, %self, %k, %b
"""

# With alarms the clock's last step reads the count and the sum the alarm events kept.
READ = """  pget %a, %global, #fires
  pget %b, %global, #sum
"""

# Without alarms the clock's last step counts the movers and sums their x, visiting each once through a
# with-iterator (once, in both runs of a timed pair, which the subtraction cancels), as the peers do after their
# loop, so that every runtime still shows that it moved every mover.
TALLY = """  pget %k, %global, #obj_mover
  static_call %t, #with, %self, %k
  ldc %n, #zero
  ldc %b, #zero
  b @tally
.block @tally
  static_call %g, #next, %self
  tocc %g
  bf @tallied
.block
  pget %a, %g, #x
  add %b, %b, %a
  ldc %k, #one
  add %n, %n, %k
  b @tally
.block @tallied
  static_call %t, #with_end, %self
  mov %a, %n
"""


def module(steps):
    return f"""
.function mover_create ztl
{HEAD}.const #x name "x"
.const #y name "y"
.const #dx name "dx"
.const #dy name "dy"
.const #zero int32 0
.const #one int32 1
.const #two int32 2
.const #three int32 3
.const #period int32 {PERIOD}
.const #alarm_set link "alarm_set"
.block
  pget %a, %self, #x
  ldc %k, #three
  mod %b, %a, %k
  ldc %k, #one
  add %b, %k, %b
  pset %b, %self, #dx
  pget %a, %self, #y
  ldc %k, #two
  mod %b, %a, %k
  ldc %k, #one
  add %b, %k, %b
  pset %b, %self, #dy
{ARM if ALARMS else ""}  retv

.function mover_step ztl
{HEAD}.const #x name "x"
.const #y name "y"
.const #dx name "dx"
.const #dy name "dy"
.const #zero int32 0
.const #w int32 {W}
.const #h int32 {H}
.block
  pget %a, %self, #x
  pget %b, %self, #dx
  add %a, %a, %b
  pset %a, %self, #x
  pget %a, %self, #y
  pget %b, %self, #dy
  add %a, %a, %b
  pset %a, %self, #y
  pget %a, %self, #x
  ldc %k, #zero
  lt %a, %k
  bt @flip_x
  ldc %k, #w
  gt %a, %k
  bf @check_y
.block @flip_x
  pget %b, %self, #dx
  neg %b, %b
  pset %b, %self, #dx
.block @check_y
  pget %a, %self, #y
  ldc %k, #zero
  lt %a, %k
  bt @flip_y
  ldc %k, #h
  gt %a, %k
  bf @done
.block @flip_y
  pget %b, %self, #dy
  neg %b, %b
  pset %b, %self, #dy
.block @done
  retv

.function mover_alarm ztl
{HEAD}.const #x name "x"
.const #fires name "mover_fires"
.const #sum name "mover_sum"
.const #zero int32 0
.const #one int32 1
.const #period int32 {PERIOD}
.const #alarm_set link "alarm_set"
.block
  pget %a, %global, #fires
  ldc %k, #one
  add %a, %a, %k
  pset %a, %global, #fires
  pget %a, %global, #sum
  pget %b, %self, #x
  add %a, %a, %b
  pset %a, %global, #sum
  ldc %k, #zero
  ldc %b, #period
  static_call %t, #alarm_set, %self, %k, %b
  retv

.function clock_create ztl
{HEAD}.const #fires name "mover_fires"
.const #sum name "mover_sum"
.const #steps name "steps"
.const #zero int32 0
.const #set_speed link "game_set_speed"
.block
  ldc %a, #zero
  pset %a, %global, #fires
  pset %a, %global, #sum
  pset %a, %self, #steps
  static_call %t, #set_speed, %self, %a, %a
  retv

.function clock_end_step ztl
{HEAD}.temp %text
.temp %n
.temp %g
.const #obj_mover name "obj_mover"
.const #x name "x"
.const #with link "@@ZTL_WithIterator@@"
.const #next link "@@ZTL_WithIteratorGetNext@@"
.const #with_end link "@@ZTL_WithIteratorDelete@@"
.const #fires name "mover_fires"
.const #sum name "mover_sum"
.const #steps name "steps"
.const #one int32 1
.const #last int32 {steps}
.const #zero int32 0
.const #log link "show_debug_message"
.const #game_end link "game_end"
.const #text string "fires: {{0}} sum: {{1}}"
.block
  pget %a, %self, #steps
  ldc %k, #one
  add %a, %a, %k
  pset %a, %self, #steps
  ldc %k, #last
  eq %a, %k
  bf @done
.block
{READ if ALARMS else TALLY}  ldc %text, #text
  static_call %t, #log, %self, %text, %a, %b
  ldc %k, #zero
  static_call %t, #game_end, %self, %k
.block @done
  retv
"""


SPRITE = False  # whether the movers carry a sprite (--sprite)
ALARMS = True  # whether the movers have an alarm 0 (--no-alarms takes it out of every runtime)


def write_png(path, size):
    """A size x size opaque white RGBA image."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff" * (4 * size) for _ in range(size))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def project(count):
    instances = [{"object": "obj_clock", "x": 0, "y": 0}]
    instances += [{"object": "obj_mover", "x": (i * 37) % W, "y": (i * 91) % H} for i in range(count)]
    mover = {"name": "obj_mover"}
    events = [{"event": "ev_create", "function": "mover_create"}, {"event": "ev_step", "function": "mover_step"}]
    if ALARMS:
        events.append({"event": "ev_alarm", "subtype": 0, "function": "mover_alarm"})
    if SPRITE:
        mover["sprite"] = "spr_mover"
    return {
        "name": "Steps Bench",
        "scripts": [{"source": "steps.zasm"}],
        **({"sprites": [{"name": "spr_mover", "frames": ["mover.png"]}]} if SPRITE else {}),
        "objects": [
            {**mover, "events": events},
            {"name": "obj_clock", "events": [{"event": "ev_create", "function": "clock_create"},
                                             {"event": "ev_step_end", "function": "clock_end_step"}]},
        ],
        "rooms": [{"name": "rm_steps", "width": W, "height": H,
                   "layers": [{"name": "Instances", "type": "instances", "instances": instances}]}],
    }


CPUS = None  # the cores every child is bound to (--cpus), or None


def pack_game(ztpack, folder, count, steps, name):
    """Packs the game of `count` movers that ends after `steps` steps as folder/name.wad; returns its path."""
    with open(os.path.join(folder, "steps.zasm"), "w") as f:
        f.write(module(steps))
    if SPRITE:
        write_png(os.path.join(folder, "mover.png"), 16)
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project(count), f)
    wad = os.path.join(folder, name + ".wad")
    subprocess.run([ztpack, os.path.join(folder, "project.json"), "-o", wad], check=True, capture_output=True)
    return wad


def pin():
    if CPUS:
        os.sched_setaffinity(0, CPUS)


def run_usage(command):
    """Runs one process to its end on the --cpus cores; answers (its output, its resource usage from wait4)."""
    return output_and_usage(command, dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy"), pin)


def cpu_seconds(usage):
    """User + system seconds of a child's resource usage."""
    return usage.ru_utime + usage.ru_stime


def run(command):
    """Runs one process to its end; answers (its output, CPU seconds of the child)."""
    text, usage = run_usage(command)
    return text, cpu_seconds(usage)


def result_of(text):
    """(fires, integral part of the sum) from the line the program prints."""
    found = re.findall(r"fires: ([-0-9.]+) sum: ([-0-9.e+]+)", text)
    if not found:
        sys.exit(f"no result line in: {text[-500:]}")
    fires, total = found[-1]
    return int(float(fires)), int(float(total))


def peak_mb(command):
    with tempfile.NamedTemporaryFile("r") as usage:
        subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", usage.name, *command], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=pin,
                       env=dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy"))
        return int(usage.read().split()[-1]) / 1024.0


def main():
    global CPUS, SPRITE, ALARMS
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--work", type=int, default=16_000_000, help="instance-steps per timed run")
    parser.add_argument("--warmup", type=int, default=5, help="steps of the run subtracted from the timed one")
    parser.add_argument("--cpus", help="cores to run every child on, e.g. 6,7")
    parser.add_argument("--keep", help="a folder to keep the packed games in, for profiling")
    parser.add_argument("--sprite", action="store_true", help="the movers carry a 16 x 16 sprite")
    parser.add_argument("--no-alarms", action="store_true", help="no runtime's movers have an alarm")
    parser.add_argument("--peers", help="the peers to run, by the first word of their names (lua5.4 always "
                                        "runs), e.g. lua5.4,love")
    a = parser.parse_args()
    SPRITE = a.sprite
    ALARMS = not a.no_alarms
    if a.warmup < 1:
        sys.exit("--warmup must be 1 or more")
    CPUS = {int(c) for c in a.cpus.split(",")} if a.cpus else None
    sizes = [int(s) for s in a.sizes.split(",")]
    print(f"load average at the start: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)

    with tempfile.TemporaryDirectory() as folder:
        def pack(count, steps):
            wad = pack_game(a.ztpack, folder, count, steps, f"steps_{count}_{steps}")
            if a.keep:
                os.makedirs(a.keep, exist_ok=True)
                shutil.copy(wad, a.keep)
            return [a.tessalune, "--headless", "--norendering", f"--wad={wad}"]

        alarms = "alarms" if ALARMS else "noalarms"
        peers = {
            "lua5.4": lambda n, s: ["lua5.4", os.path.join(HERE, "movers.lua"), str(n), str(s), alarms],
            "luajit -joff": lambda n, s: ["luajit", "-joff", os.path.join(HERE, "movers.lua"), str(n), str(s),
                                          alarms],
            "node --jitless": lambda n, s: ["node", "--jitless", os.path.join(HERE, "movers.js"), str(n), str(s),
                                            alarms],
            "love 11.4 jit.off()": lambda n, s: ["love", os.path.join(HERE, "love_movers"), str(n), str(s), alarms],
        }
        if a.peers:
            wanted = set(a.peers.split(",")) | {"lua5.4"}
            peers = {p: make for p, make in peers.items() if p.split()[0] in wanted}
        # A peer this machine lacks is left out of the table, with a line saying so.
        for peer in [p for p in peers if shutil.which(p.split()[0]) is None]:
            print(f"{peer.split()[0]} is not installed: {peer} is left out", file=sys.stderr)
            del peers[peer]
        warm = a.warmup
        empty = pack(0, 1)
        empty_peak = peak_mb(empty)
        empty_cpu = []
        games = []
        for n in sizes:
            steps = max(warm + 1, a.work // n)
            # Each runtime: the timed run and its warm-up run.
            commands = {"ours": (pack(n, steps), pack(n, warm))}
            commands.update({peer: (make(n, steps), make(n, warm)) for peer, make in peers.items()})
            ours_one_step = pack(n, 1)
            results = {runtime: result_of(run(long)[0]) for runtime, (long, _) in commands.items()}
            if len(set(results.values())) != 1:
                sys.exit(f"N = {n}: the runtimes disagree: {results}")
            print(f"N = {n}, {steps} steps: every runtime prints fires {results['ours'][0]}, sum "
                  f"{results['ours'][1]}", file=sys.stderr)
            games.append((n, steps, commands, ours_one_step))
        # Every round times every size, so that the sizes compared share the host's state of that round.
        timings = [({runtime: [] for runtime in commands}, [], []) for _, _, commands, _ in games]
        system = {n: [] for n, _, _, _ in games}  # ours: system seconds of the long and the short run, per round
        for _ in range(a.rounds):
            for (n, steps, commands, ours_one_step), (per_step, one_step, warm_up) in zip(games, timings):
                for runtime, (long, short) in commands.items():
                    run(short)  # untimed: the timed pair then follows a run of its own size (see above)
                    _, u_long = run_usage(long)
                    _, u_short = run_usage(short)
                    t_long, t_short = cpu_seconds(u_long), cpu_seconds(u_short)
                    per_step[runtime].append((t_long - t_short) / (n * (steps - warm)) * 1e9)
                    if runtime == "ours":
                        system[n].append((u_long.ru_stime, u_short.ru_stime))
                        _, t_one = run(ours_one_step)
                        one_step.append(t_one)
                        warm_up.append(t_short - t_one)
            empty_cpu.append(run(empty)[1])
        rows = []
        for (n, steps, _, ours_one_step), (per_step, one_step, warm_up) in zip(games, timings):
            rows.append((n, steps, per_step, one_step, warm_up, peak_mb(ours_one_step)))

        med = statistics.median
        # Each round's own figure, and the system time in it: start-up that the host made dear shows there.
        for (n, steps, _, _), (per_step, _, _) in zip(games, timings):
            print(f"N = {n}, ours per round: " + " ".join(f"{c:.0f}" for c in per_step["ours"])
                  + " ns; system s of the long / short run: "
                  + " ".join(f"{a:.2f}/{b:.2f}" for a, b in system[n]), file=sys.stderr)
        print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)
        names = list(peers)
        print(f"ns per instance-step: the {warm}-step run subtracted from the timed run, per step beyond it")
        print("| N | steps | ours ns per instance-step | " + " | ".join(f"{p} | ours / {p}" for p in names)
              + f" | ours warm-up: {warm}-step run minus 1-step run (s) | 1-step run minus empty run (s)"
              + " | peak KB per instance |")
        print("|---|---|---|" + "---|---|" * len(names) + "---|---|---|")
        base = med(empty_cpu)
        for n, steps, per_step, one_step, warm_up, peak in rows:
            ours = per_step["ours"]
            cells = [f"{med(per_step[p]):.0f} | {med([o / t for o, t in zip(ours, per_step[p])]):.2f}" for p in names]
            print(f"| {n:,} | {steps} | {med(ours):.0f} | " + " | ".join(cells)
                  + f" | {med(warm_up):.3f} | {med(one_step) - base:.3f} | {(peak - empty_peak) * 1024 / n:.2f} |")
        first, last = rows[0], rows[-1]

        def growth(runtime):
            """The median over rounds of the round's largest-N cost over its smallest-N cost."""
            return med([b / a for a, b in zip(first[2][runtime], last[2][runtime])])

        print(f"\nfrom N = {first[0]:,} to N = {last[0]:,} per instance-step (median of the rounds' ratios): ours "
              f"{growth('ours'):.2f}x, lua5.4 {growth('lua5.4'):.2f}x; empty run {base:.3f} s CPU, "
              f"{empty_peak:.1f} MB peak")

if __name__ == "__main__":
    main()
