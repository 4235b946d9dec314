#!/usr/bin/env python3
"""1,000 circles fall into a walled box for 600 steps, in a packed game played with --norendering and on Box2D
alone (bare_circles, the same bodies). The game runs twice, with its room's physics on and off; the difference
of the two runs' CPU times is what the physics steps cost (the library steps, the write-back and the collision
events of the contacts), set beside bare_circles' CPU for its steps. Both sides run at 60 steps a second and
back to back (the game on its frame clock); tessalune_physics shows the frame clock simulates the same world.

usage: compare_bare.py BUILD_FOLDER   (a Release build without sanitizers, e.g. build/release)"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from program_checks import Function, cpu_of, pack_project, step_counter  # noqa: E402

build = sys.argv[1]
tessalune = os.path.join(build, "tessalune")
ztpack = os.path.join(build, "tools", "ztpack", "ztpack")
bare = os.path.join(build, "bench", "physics", "bare_circles")
SCALE, COLUMNS, ROWS, SPACING, RADIUS, BOX, STEPS = 0.1, 40, 25, 14, 6, 640, 600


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
    hit = Function("on_hit")
    create = Function("counter_create")
    create.set("%self", "steps", 0)
    module = hit.text() + create.text() + step_counter("counter_end_step", steps, 0)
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
    }, module


def game_cpu(folder, physics_on, steps, frame_clock):
    description, module = project(physics_on, steps)
    with open(os.path.join(folder, "bench.zasm"), "w") as f:
        f.write(module)
    wad = pack_project(ztpack, folder, description, f"bench_{int(physics_on)}_{steps}.wad")
    if wad is None:
        sys.exit("ztpack refused the project")
    clock = {"ZT_FRAME_CLOCK": "1" if frame_clock else "0"}
    return min(cpu_of([tessalune, "--norendering", f"--wad={wad}"], clock) for _ in range(3))


def bare_cpu(steps, paced):
    best = None
    for _ in range(3):
        args = [str(v) for v in (SCALE, COLUMNS, ROWS, SPACING, RADIUS, BOX, steps)] + (["paced"] if paced else [])
        out = subprocess.run([bare] + args,
                             capture_output=True, text=True, check=True).stdout.split()
        best = float(out[2]) if best is None else min(best, float(out[2]))
    return best


# Creation, loading and the rest of a frame cancel out: the physics steps cost what the physics run costs more
# than the run without physics, over the steps between the short and the long run. Each side runs two ways: at
# 60 steps a second (the game's frames, the peer's steps each on its own tick) and back to back (the game on its
# frame clock, ZT_FRAME_CLOCK=1: every step counts 1/60 s and none waits, so it simulates the same world; the
# peer's loop without waits). Waiting between steps costs the library's own steps more (cold caches, an idle
# core), on both sides alike, so each side is set beside the peer run the same way.
SHORT = 60
results = {}
with tempfile.TemporaryDirectory() as folder:
    png(os.path.join(folder, "dot.png"), 4)
    for frame_clock in (False, True):
        on = game_cpu(folder, True, STEPS, frame_clock) - game_cpu(folder, True, SHORT, frame_clock)
        off = game_cpu(folder, False, STEPS, frame_clock) - game_cpu(folder, False, SHORT, frame_clock)
        peer = bare_cpu(STEPS, not frame_clock) - bare_cpu(SHORT, not frame_clock)
        results[frame_clock] = (on, off, peer)
for frame_clock, label in ((False, "at 60 steps a second"), (True, "back to back")):
    on, off, peer = results[frame_clock]
    physics = on - off
    print(f"{label}: game steps {SHORT + 1}-{STEPS}: {on:.3f} s CPU with physics, {off:.3f} s without: "
          f"physics {physics:.3f} s; Box2D alone, the same steps: {peer:.3f} s; ratio {physics / peer:.3f}")
