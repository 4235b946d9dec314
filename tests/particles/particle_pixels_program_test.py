#!/usr/bin/env python3
"""Particles on screen, through the real program on lavapipe. A packed game with the embedded images
pt_shape_square and pt_shape_disk (tests/particles/make_shapes.py) makes a system of colour 0xFFFF00 holding
three still particles over a grey background: a red square of size 0.5 (the system colour takes its red
away: black), a green disk of size 0.25, and an additive green square of size 0.5 half over the black one;
then effect_create_above(ef_ring, ...), whose ring shape has no image and so draws nothing. The back buffer
after frame 3 must equal the frame numpy draws from particle_model.py's particles.

A second game's first particle call is effect_create_above(ef_firework, 0, 0, 2, c_white): the above system
is id 1 (the below one 0) and holds 250 particles, under --norendering.

usage: particle_pixels_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import Function, check, failures, pack_project, step_counter  # noqa: E402
import make_shapes  # noqa: E402
from particle_model import Model  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

W, H = 160, 120
GREY = 0x40
SYSTEM_COLOUR = 0xFFFF00
SQUARE, DISK = 2, 1
# shape, size, colour (0xBBGGRR), additive, x, y
PARTICLES = [(SQUARE, 0.5, 0x0000FF, False, 40, 40),
             (DISK, 0.25, 0x00FF00, False, 100, 40),
             (SQUARE, 0.5, 0x00FF00, True, 60, 40)]
STEPS = 3
EF_RING, EF_FIREWORK, C_WHITE = 1, 3, 0xFFFFFF


def multiply(a, b):
    """Each channel of b scaled by a's, as fractions of 255 (white a leaves b as it is)."""
    if a == 0xFFFFFF:
        return b
    return sum(((a >> s & 255) * (b >> s & 255) // 255) << s for s in (0, 8, 16))


def model_particles():
    """The particles as the model makes and steps them: positions, sizes and colours."""
    m = Model(7)
    system = m.call("part_system_create", [])
    for shape, size, colour, additive, x, y in PARTICLES:
        t = m.call("part_type_create", [])
        m.call("part_type_size", [t, size, size, 0, 0])
        m.call("part_type_colour1", [t, colour])
        m.call("part_type_life", [t, 1000, 1000])
        m.call("part_particles_create", [system, x, y, t, 1])
    for _ in range(STEPS):
        m.update(system)
    return [p for e in m.systems[system] for p in e.particles]


def expected_frame():
    frame = np.full((H, W, 3), float(GREY))
    images = {SQUARE: make_shapes.square(), DISK: make_shapes.disk()}
    for (shape, _, _, additive, _, _), p in zip(PARTICLES, model_particles()):
        image = images[shape].astype(float) / 255
        colour = multiply(SYSTEM_COLOUR, p.colour)
        rgb = np.array([colour & 255, colour >> 8 & 255, colour >> 16 & 255], float)
        half = 32 * float(p.size_x)
        for py in range(int(p.y - half), int(p.y + half)):
            for px in range(int(p.x - half), int(p.x + half)):
                u = int((px + 0.5 - float(p.x)) / float(p.size_x) + 32)
                v = int((py + 0.5 - float(p.y)) / float(p.size_y) + 32)
                texel = image[v, u]
                src, a = texel[:3] * rgb, texel[3]
                frame[py, px] = np.minimum(frame[py, px] + src * a, 255) if additive else \
                    src * a + frame[py, px] * (1 - a)
    return np.rint(frame).astype(np.uint8)


def picture_game():
    create = Function("on_create")
    create.call("random_set_seed", 7)
    system = create.call("part_system_create")
    create.call("part_system_colour", system, SYSTEM_COLOUR, 1.0)
    for shape, size, colour, additive, x, y in PARTICLES:
        t = create.call("part_type_create")
        create.call("part_type_shape", t, shape)
        create.call("part_type_size", t, size, size, 0.0, 0.0)
        create.call("part_type_colour1", t, colour)
        create.call("part_type_life", t, 1000, 1000)
        create.call("part_type_blend", t, additive)
        create.call("part_particles_create", system, float(x), float(y), t, 1)
    create.call("effect_create_above", EF_RING, float(W // 2), float(H // 2), 2, C_WHITE)
    create.set("%self", "steps", 0)
    return create.text() + step_counter("on_step", 10, 0)


def count_game():
    create = Function("on_create")
    create.call("effect_create_above", EF_FIREWORK, 0.0, 0.0, 2, C_WHITE)
    create.show("count", create.call("part_particles_count", 1))
    create.set("%self", "steps", 0)
    create.call("game_end", 0)
    return create.text()


def project(name, shapes):
    return {
        "name": name, "width": W, "height": H,
        "scripts": [{"source": "game.zasm"}],
        "embedded_images": {"pt_shape_" + s: s + ".png" for s in shapes},
        "objects": [{"name": "obj_game", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"},
                                {"event": "ev_step", "function": "on_step"}]}],
        "rooms": [{"name": "rm_main", "width": W, "height": H,
                   "layers": [{"name": "Game", "type": "instances", "depth": 0,
                               "instances": [{"object": "obj_game", "x": 0, "y": 0}]},
                              {"name": "Back", "type": "background", "depth": 1000,
                               "colour": 0xFF000000 | GREY * 0x010101}]}],
    }


with tempfile.TemporaryDirectory() as work:
    make_shapes.write(work)
    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(count_game() + step_counter("on_step", 10, 0))
    wad = pack_project(ztpack, work, project("Firework Count", []), "count.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", "--wad=" + wad], capture_output=True, text=True,
                             timeout=120)
        output = run.stdout + run.stderr
        check("count game exits with 0", run.returncode == 0, output[-2000:])
        check("the above system holds 250 particles", "m: count 250" in output, output[-2000:])

    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(picture_game())
    wad = pack_project(ztpack, work, project("Particle Picture", ["square", "disk"]), "picture.wad")
    if wad:
        require_lavapipe()
        run, output, captured = capture_frame(tessalune, wad, work, STEPS)
        check("picture game exits with 0", run.returncode == 0, output[-3000:])
        check("no device errors", not device_errors(output), output[-3000:])
        if os.path.isfile(captured):
            expected = os.path.join(work, "expected.png")
            Image.fromarray(expected_frame(), "RGB").save(expected)
            differing = pixels_differing(captured, expected, "-alpha", "off")
            check("the frame equals numpy's", differing == "0", differing + " pixels differ")
        else:
            check("frame captured", False, output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
