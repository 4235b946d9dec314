#!/usr/bin/env python3
"""Particles drawn on lavapipe: a packed game (64 × 64, a grey background, a physics world without gravity at
0.1 metres a pixel) creates five water particles and one wall particle, then each draw event draws them with
physics_particle_draw(0, 0, a 4 × 4 white sprite, 0), which takes the particles of flags 0 only, and prints
their positions read back with physics_particle_get_data. The frame captured after frame 3 must equal a numpy
frame with a white 4 × 4 quad at each printed water position (pixels whose centres lie inside) over the grey.

usage: physics_particles_frame_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
from sprite_png import png  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
require_lavapipe()

SIZE, GREY, FRAME = 64, 0x40, 3
# (flags, x, y) in pixels; fractions away from the pixel centres' halves.
PARTICLES = [(0, 5.3, 7.6), (0, 20.25, 10.75), (0, 33.6, 40.2), (0, 50.1, 50.9), (0, 12.7, 45.45),
             (4, 40.0, 12.0)]

create = ZtirFunction("drawer_create")
create.set("%self", "steps", 0)
create.call("physics_particle_set_radius", 1.0)  # 0.2 m apart at most: the particles never meet
for flags, x, y in PARTICLES:
    create.call("physics_particle_create", flags, x, y, 0.0, 0.0, 0xFFFFFF, 1.0, 0)
create.set("%self", "buffer", create.call("buffer_create", 8 * len(PARTICLES), "@buffer_fixed", 1))
draw = ZtirFunction("drawer_draw")
draw.call("physics_particle_draw", 0, 0, "@spr_dot", 0)
buf = draw.get("%self", "buffer")
draw.call("physics_particle_get_data", buf, 2)
values = [draw.call("buffer_peek", buf, 4 * k, "@buffer_f32") for k in range(2 * len(PARTICLES))]
draw.show("positions", draw.get("%self", "steps"), *values)

project = {
    "name": "Particle Frame", "width": SIZE, "height": SIZE,
    "scripts": [{"source": "frame.zasm"}],
    "sprites": [{"name": "spr_dot", "frames": ["dot.png"]}],
    "objects": [{"name": "obj_drawer", "visible": True,
                 "events": [{"event": "ev_create", "function": "drawer_create"},
                            {"event": "ev_step", "function": "drawer_step"},
                            {"event": "ev_draw", "function": "drawer_draw"}]}],
    "rooms": [{"name": "rm_main", "width": SIZE, "height": SIZE,
               "physics": {"physicsWorld": True, "physicsWorldGravityX": 0, "physicsWorldGravityY": 0,
                           "physicsWorldPixToMetres": 0.1},
               "layers": [{"name": "Instances", "type": "instances", "depth": 0,
                           "instances": [{"object": "obj_drawer", "x": 0, "y": 0}]},
                          {"name": "Fill", "type": "background", "depth": 200, "sprite": -1,
                           "colour": "0xFF404040"}]}],
}


def expected_frame(positions):
    frame = np.full((SIZE, SIZE, 3), GREY, np.uint8)
    centres = np.arange(SIZE) + 0.5
    for (flags, _, _), (x, y) in zip(PARTICLES, positions):
        if flags != 0:
            continue
        cols = (centres >= x) & (centres < x + 4)
        rows = (centres >= y) & (centres < y + 4)
        frame[np.ix_(rows, cols)] = 255
    return frame


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "frame.zasm"), "w") as f:
        f.write(create.text() + draw.text() + step_counter("drawer_step", 6, 0))
    png(os.path.join(folder, "dot.png"), 4)
    wad = pack_project(ztpack, folder, project, "frame.wad")
    if wad is not None:
        run, output, captured = capture_frame(tessalune, wad, folder, FRAME)
        check("the game ends by itself", run.returncode == 0, output[-2000:])
        check("no device error", not device_errors(output), output[-2000:])
        lines = [line.split()[2:] for line in output.splitlines() if line.startswith("m: positions ")]
        check("positions printed each frame", len(lines) >= FRAME, output[-2000:])
        check(f"frame {FRAME} captured", os.path.isfile(captured), output[-2000:])
        if lines and os.path.isfile(captured):
            numbers = [float(v) for v in lines[-1][1:]]
            positions = list(zip(numbers[0::2], numbers[1::2]))
            for (flags, x, y), (px, py) in zip(PARTICLES, positions):
                check("the readout gives the created position", abs(px - x) < 1e-3 and abs(py - y) < 1e-3,
                      f"({px}, {py}) for ({x}, {y})")
            got = np.asarray(Image.open(captured).convert("RGB"))
            want = expected_frame(positions)
            differing = int(np.any(got != want, axis=2).sum())
            check("the frame has a white quad at each water particle's position", differing == 0,
                  f"{differing} pixels differ; white pixels got {int((got == 255).all(axis=2).sum())}, "
                  f"expected {int((want == 255).all(axis=2).sum())}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the particles' quads sit where their readout places them")
