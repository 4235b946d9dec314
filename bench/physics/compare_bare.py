#!/usr/bin/env python3
"""1,000 circles fall into a walled box for 600 steps, in a packed game played with --norendering and on Box2D
alone (bare_circles, the same bodies). The game runs twice, with its room's physics on and off; the difference
of the two runs' CPU times is what the physics steps cost (the library steps, the write-back and the collision
events of the contacts), set beside bare_circles' CPU for its steps. Both sides run at 60 steps a second and
back to back (the game on its frame clock).

Both sides do the same contact work: each step the game fires a collision event for each side of a touching pair
that has one (both balls of a ball pair, the ball of a ball-wall pair), whose script adds one to a global; the
peer records the same pairs from its contact listener and runs a handler for the same sides, which counts. At
the last step each side prints its event count and the mean y of the balls' centres (the game through phy_com_y),
and the script stops unless the counts are equal and the means within TOLERANCE pixels in every run with
physics, so that a figure is only printed for the same world simulated with the same events.

usage: compare_bare.py BUILD_FOLDER   (a Release build without sanitizers, e.g. build/release)"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from program_checks import output_and_usage, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

build = sys.argv[1]
tessalune = os.path.join(build, "tessalune")
ztpack = os.path.join(build, "tools", "ztpack", "ztpack")
bare = os.path.join(build, "bench", "physics", "bare_circles")
SCALE, COLUMNS, ROWS, SPACING, RADIUS, BOX, STEPS = 0.1, 40, 25, 14, 6, 640, 600
TOLERANCE = 0.01  # pixels between the two sides' mean y of the balls' centres


def module(steps, physics_on):
    """ZTIR text of the collision event (one more in the global "hits"), the counter's create event and its end
    step, which at the last step prints the hits and the mean phy_com_y of the balls (y without physics, where
    the balls have no body) and ends the game."""
    hit = ZtirFunction("on_hit")
    hit.set("%global", "hits", hit.arithmetic("add", hit.get("%global", "hits"), 1))
    create = ZtirFunction("counter_create")
    create.set("%global", "hits", 0)
    create.set("%self", "steps", 0)
    end = ZtirFunction("counter_end_step")
    counted = end.arithmetic("add", end.get("%self", "steps"), 1)
    end.set("%self", "steps", counted)
    end.body += [f"  eq {counted}, {end.operand(steps)}", "  bf @done", ".block"]
    balls, sum_y = end.sum_over_instances("obj_ball", "phy_com_y" if physics_on else "y")
    end.call("show_debug_message", "hits: {0} balls: {1} sum_y: {2}", end.get("%global", "hits"), balls, sum_y)
    end.call("game_end", 0)
    end.body += [".block @done"]
    return hit.text() + create.text() + end.text()


def png(path, size):
    import struct
    import zlib
    raw = b"".join(b"\x00" + b"\xff" * (4 * size) for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def project(physics_on, steps):
    walls = [(0, 0, BOX, 16), (0, BOX - 16, BOX, 16), (0, 0, 16, BOX), (BOX - 16, 0, 16, BOX)]
    objects = [
        {"name": "obj_counter", "visible": False,
         "events": [{"event": "ev_create", "function": "counter_create"},
                    {"event": "ev_step_end", "function": "counter_end_step"}]},
        {"name": "obj_ball", "sprite": "spr",
         "physics": {"physicsShape": 0, "physicsDensity": 1, "physicsFriction": 0.2, "physicsRestitution": 0.1,
                     "physicsLinearDamping": 0, "physicsAngularDamping": 0,
                     "physicsShapePoints": [{"x": RADIUS, "y": RADIUS}, {"x": RADIUS, "y": RADIUS}]},
         "events": [{"event": "ev_collision", "other": "obj_ball", "function": "on_hit"},
                    {"event": "ev_collision", "other": "obj_wall0", "function": "on_hit"}]},
    ]
    instances = [{"object": "obj_counter", "x": 0, "y": 0}]
    for k, (x, y, w, h) in enumerate(walls):
        objects.append({"name": f"obj_wall{k}", "sprite": "spr", "parent": "obj_wall0" if k else None,
                        "physics": {"physicsShape": 1, "physicsDensity": 0, "physicsFriction": 0.2,
                                    "physicsRestitution": 0, "physicsLinearDamping": 0, "physicsAngularDamping": 0,
                                    "physicsShapePoints": [{"x": 0, "y": 0}, {"x": w, "y": 0}, {"x": w, "y": h},
                                                           {"x": 0, "y": h}]}})
        if not k:
            del objects[-1]["parent"]
        instances.append({"object": f"obj_wall{k}", "x": x, "y": y})
    for r in range(ROWS):
        for c in range(COLUMNS):
            instances.append({"object": "obj_ball", "x": 32 + c * SPACING - RADIUS, "y": 32 + r * SPACING - RADIUS})
    return {
        "name": "Physics Bench",
        "scripts": [{"source": "bench.zasm"}],
        "sprites": [{"name": "spr", "frames": ["dot.png"]}],
        "objects": objects,
        "rooms": [{"name": "rm_main", "width": BOX, "height": BOX,
                   "physics": {"physicsWorld": physics_on, "physicsWorldGravityX": 0, "physicsWorldGravityY": 10,
                               "physicsWorldPixToMetres": SCALE},
                   "layers": [{"name": "Instances", "type": "instances", "instances": instances}]}],
    }, module(steps, physics_on)


def game_run(command, extra_env):
    """Plays a game to its end without a display or sound device; (CPU seconds of the child from wait4, what it
    printed as (hits, mean y))."""
    text, usage = output_and_usage(command, dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy",
                                                 **extra_env))
    found = re.findall(r"hits: ([0-9.]+) balls: ([0-9.]+) sum_y: ([-0-9.e+]+)", text)
    if not found:
        sys.exit(f"no result line from {' '.join(command)}: {text[-600:]}")
    hits, balls, sum_y = (float(v) for v in found[-1])
    return usage.ru_utime + usage.ru_stime, (int(hits), sum_y / balls)


def game_cpu(folder, physics_on, steps, frame_clock):
    description, module = project(physics_on, steps)
    with open(os.path.join(folder, "bench.zasm"), "w") as f:
        f.write(module)
    wad = pack_project(ztpack, folder, description, f"bench_{int(physics_on)}_{steps}.wad")
    if wad is None:
        sys.exit("ztpack refused the project")
    clock = {"ZT_FRAME_CLOCK": "1" if frame_clock else "0"}
    runs = [game_run([tessalune, "--norendering", f"--wad={wad}"], clock) for _ in range(3)]
    if physics_on:
        outcomes[("game", frame_clock, steps)] = {result for _, result in runs}
    return min(cpu for cpu, _ in runs)


def bare_cpu(steps, paced):
    best = None
    for _ in range(3):
        args = [str(v) for v in (SCALE, COLUMNS, ROWS, SPACING, RADIUS, BOX, steps)] + (["paced"] if paced else [])
        out = subprocess.run([bare] + args,
                             capture_output=True, text=True, check=True).stdout.split()
        outcomes.setdefault(("bare", not paced, steps), set()).add((int(out[6]), float(out[4])))
        best = float(out[2]) if best is None else min(best, float(out[2]))
    return best


def check_same_world():
    """Stops the script unless every run of each length printed the same event count as the peer's, and a mean
    y within TOLERANCE of the peer's."""
    for (side, frame_clock, steps), seen in sorted(outcomes.items()):
        if side != "game":
            continue
        peer = outcomes[("bare", frame_clock, steps)]
        for hits, mean_y in seen:
            for peer_hits, peer_y in peer:
                if hits != peer_hits or abs(mean_y - peer_y) > TOLERANCE:
                    sys.exit(f"{steps} steps ({'back to back' if frame_clock else 'paced'}): the game printed "
                             f"{hits} events and mean y {mean_y:.3f}, Box2D alone {peer_hits} and {peer_y:.3f}")
        print(f"{steps} steps ({'back to back' if frame_clock else 'at 60 steps a second'}): both sides "
              f"{sorted(seen)[0][0]:,} collision events, mean y of the balls' centres "
              + " / ".join(f"{y:.3f}" for _, y in sorted(seen | peer)))


# Creation, loading and the rest of a frame cancel out: the physics steps cost what the physics run costs more
# than the run without physics, over the steps between the short and the long run. Each side runs two ways: at
# 60 steps a second (the game's frames, the peer's steps each on its own tick) and back to back (the game on its
# frame clock, ZT_FRAME_CLOCK=1: every step counts 1/60 s and none waits, so it simulates the same world; the
# peer's loop without waits). Waiting between steps costs the library's own steps more (cold caches, an idle
# core), on both sides alike, so each side is set beside the peer run the same way.
SHORT = 60
results = {}
outcomes = {}  # (side, back to back, steps) -> {(events, mean y)} of every run with physics
with tempfile.TemporaryDirectory() as folder:
    png(os.path.join(folder, "dot.png"), 4)
    for frame_clock in (False, True):
        on = game_cpu(folder, True, STEPS, frame_clock) - game_cpu(folder, True, SHORT, frame_clock)
        off = game_cpu(folder, False, STEPS, frame_clock) - game_cpu(folder, False, SHORT, frame_clock)
        peer = bare_cpu(STEPS, not frame_clock) - bare_cpu(SHORT, not frame_clock)
        results[frame_clock] = (on, off, peer)
check_same_world()
for frame_clock, label in ((False, "at 60 steps a second"), (True, "back to back")):
    on, off, peer = results[frame_clock]
    physics = on - off
    print(f"{label}: game steps {SHORT + 1}-{STEPS}: {on:.3f} s CPU with physics, {off:.3f} s without: "
          f"physics {physics:.3f} s; Box2D alone, the same steps: {peer:.3f} s; ratio {physics / peer:.3f}")
