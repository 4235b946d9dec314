#!/usr/bin/env python3
"""Particles on screen, through the real program on lavapipe. A packed game with the embedded images
pt_shape_square and pt_shape_disk (tests/particles/make_shapes.py) makes a system of colour 0xFFFF00 holding
three still particles over a grey background: a red square of size 0.5 (the system colour takes its red
away: black), a green disk of size 0.25, and an additive green square of size 0.5 half over the black one;
then effect_create_above(ef_ring, ...), whose ring shape's image is the project's own clear one, which ztpack
keeps in place of its own ring: it draws nothing. The back buffer after frame 3 must equal the frame numpy
draws from particle_model.py's particles.

A fourth game brings only its own pt_shape_square (the left half of a square) and draws a red disk of size 1
at (50, 60) and a green square of size 0.5 at (120, 60): the disk is ztpack's own image, centred at (32, 32)
with a radius of 30 texels (red at its centre and 25 pixels out along each axis, grey at the quad's corners and
just past the radius), and the square is the project's half (green on the left, grey on the right).

A third game places the particle-system asset psys_fire (a flame streaming squares, a burst of smoke disks; the
project of particles_asset_program_test.py with shapes that have images) on its room's assets layer, scaled by
the element: the back buffer after frame 30 must equal numpy's drawing of particle_model.py's particles for
the asset, placed by the element's transform, within 1 % per channel.

A second game's first particle call is effect_create_above(ef_firework, 0, 0, 2, c_white): the above system
is id 1 (the below one 0) and holds 250 particles, under --norendering.

usage: particle_pixels_program_test.py TESSALUNE ZTPACK"""
import math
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
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import make_shapes  # noqa: E402
from particle_model import Model, f32, trunc_i32  # noqa: E402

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


# ---- the asset game: psys_fire from the asset project, its shapes given images
FIRE_STEPS = 30
FIRE_W, FIRE_H = 320, 240
STAR, PIXEL = 4, 0
FIRE_EMITTERS = [
    {"name": "flame", "mode": 0, "emitCount": 3, "regionX": 0, "regionW": 24, "regionY": 0, "regionH": 8,
     "startColour": "0xC04080FF", "midColour": "0x8000A0FF", "endColour": "0x00202020",
     "lifetimeMin": 20, "lifetimeMax": 40, "speedMin": 1, "speedMax": 2, "directionMin": 80,
     "directionMax": 100, "sizeMinX": 0.5, "sizeMaxX": 0.75, "sizeMinY": 0.5, "sizeMaxY": 0.75, "texture": STAR},
    {"name": "smoke", "mode": 1, "emitCount": 5.5, "regionX": 2, "regionW": 3, "lifetimeMin": 60,
     "lifetimeMax": 60, "startColour": 0x40808080, "enabled": 1, "delayMin": 0, "delayMax": 0},
]
FIRE_ORIGIN = (4, -2)
FIRE_ELEMENT = {"x": 160, "y": 200, "xscale": 1.5}
# The star shape is drawn with the square's image, the pixel shape with the disk's.
FIRE_IMAGES = {STAR: "square", PIXEL: "disk"}


def colour_word(v):
    return v if isinstance(v, int) else int(v, 16)


def fire_model():
    """The asset's system as the model runs it: emitters from the last template to the first, each with a
    type made of its template's fields; bursting emitters without a delay emit at once; then the updates.
    Returns [(emitter's shape, particles)] in emitter order."""
    m = Model(0)
    m.r.g.seed_fixed(0)
    system = m.call("part_system_create", [])
    shapes = []
    for e in reversed(FIRE_EMITTERS):
        v = {"mode": -1, "emitCount": 0, "enabled": 1, "regionX": 0, "regionY": 0, "regionW": 0, "regionH": 0,
             "lifetimeMin": 100, "lifetimeMax": 100, "startColour": 0xFFFFFFFF, "midColour": 0xFFFFFFFF,
             "endColour": 0xFFFFFFFF, "speedMin": 0, "speedMax": 0, "directionMin": 0, "directionMax": 0,
             "sizeMinX": 1, "sizeMaxX": 1, "sizeMinY": 1, "sizeMaxY": 1, "texture": 0}
        v.update(e)
        t = m.call("part_type_create", [])
        colours = [colour_word(v[k]) for k in ("startColour", "midColour", "endColour")]
        m.types[t].update(life_min=trunc_i32(f32(v["lifetimeMin"])), life_max=trunc_i32(f32(v["lifetimeMax"])),
                          speed_min=f32(v["speedMin"]), speed_max=f32(v["speedMax"]),
                          dir_min=f32(v["directionMin"]), dir_max=f32(v["directionMax"]),
                          size_xmin=f32(v["sizeMinX"]), size_xmax=f32(v["sizeMaxX"]),
                          size_ymin=f32(v["sizeMinY"]), size_ymax=f32(v["sizeMaxY"]), color_mode=2,
                          color1=colours[0], color2=colours[1], color3=colours[2],
                          alpha1=f32(f32(colours[0] >> 24) / f32(255)), alpha2=f32(f32(colours[1] >> 24) / f32(255)),
                          alpha3=f32(f32(colours[2] >> 24) / f32(255)))
        k = m.call("part_emitter_create", [system])
        emitter = m.systems[system][k]
        half = f32(0.5)
        x, y, w, h = (f32(v[key]) for key in ("regionX", "regionY", "regionW", "regionH"))
        emitter.xmin, emitter.xmax = f32(x - f32(w * half)), f32(x + f32(w * half))
        emitter.ymin, emitter.ymax = f32(y - f32(h * half)), f32(y + f32(h * half))
        emitter.mode, emitter.number, emitter.parttype = v["mode"], trunc_i32(f32(v["emitCount"])), t
        emitter.flags = 1 | (4 if v["enabled"] else 0)
        if emitter.flags & 4 and emitter.mode != 0:
            m.emit_once(emitter)
        shapes.append(v["texture"])
    for _ in range(FIRE_STEPS):
        m.update(system)
    return list(zip(shapes, (e.particles for e in m.systems[system])))


def fire_expected():
    """Each emitter's particles newest first (the asset draws new to old), as shape images tinted by their
    colour and alpha, placed by the element: (p - origin) x scale + position."""
    frame = np.full((FIRE_H, FIRE_W, 3), float(GREY))
    images = {STAR: make_shapes.square().astype(float) / 255, PIXEL: make_shapes.disk().astype(float) / 255}
    sx, ox, oy = FIRE_ELEMENT["xscale"], FIRE_ORIGIN[0], FIRE_ORIGIN[1]
    for shape, particles in fire_model():
        image = images[shape]
        for p in reversed(particles):
            c = p.colour
            rgb = np.array([c & 255, c >> 8 & 255, c >> 16 & 255], float)
            a = float(p.alpha)
            # The quad's corners in the system's space and then on screen, in single precision as the
            # vertices and the world matrix hold them.
            lx, ly = f32(f32(-32) * p.size_x), f32(f32(-32) * p.size_y)
            left, top = f32(p.x + lx), f32(p.y + ly)
            right, bottom = f32(left + f32(f32(64) * p.size_x)), f32(top + f32(f32(64) * p.size_y))
            mx, my = f32(-ox * sx + FIRE_ELEMENT["x"]), f32(-oy + FIRE_ELEMENT["y"])
            left, right = (float(f32(f32(v * f32(sx)) + mx)) for v in (left, right))
            top, bottom = (float(f32(v + my)) for v in (top, bottom))
            # The rasteriser snaps vertices to 1/256 of a pixel.
            left, right, top, bottom = (round(v * 256) / 256 for v in (left, right, top, bottom))
            # Pixels whose centres fall inside the quad.
            x0, x1 = max(0, math.ceil(left - 0.5)), min(FIRE_W, math.ceil(right - 0.5))
            y0, y1 = max(0, math.ceil(top - 0.5)), min(FIRE_H, math.ceil(bottom - 0.5))
            for py in range(y0, y1):
                v = min(63, int((py + 0.5 - top) / (bottom - top) * 64))
                for px in range(x0, x1):
                    u = min(63, int((px + 0.5 - left) / (right - left) * 64))
                    texel = image[v, u]
                    alpha = texel[3] * a
                    frame[py, px] = np.rint(texel[:3] * rgb * alpha + frame[py, px] * (1 - alpha))
    return np.rint(frame).astype(np.uint8)


def fire_game():
    create = ZtirFunction("on_create")
    create.set("%self", "steps", 0)
    return create.text() + step_counter("on_step", FIRE_STEPS + 5, 0)


def fire_project():
    return {
        "name": "Particle Asset Picture", "width": FIRE_W, "height": FIRE_H,
        "scripts": [{"source": "game.zasm"}],
        "embedded_images": {"pt_shape_star": "square.png", "pt_shape_pixel": "disk.png"},
        "objects": [{"name": "obj_game", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"},
                                {"event": "ev_step", "function": "on_step"}]}],
        "particle_systems": [{"name": "psys_fire", "originX": FIRE_ORIGIN[0], "originY": FIRE_ORIGIN[1],
                              "drawOrder": 1, "emitters": FIRE_EMITTERS}],
        "rooms": [{"name": "rm_main", "width": FIRE_W, "height": FIRE_H,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_game", "x": 0, "y": 0}]},
                              {"name": "assets", "type": "assets", "depth": 100,
                               "particle_systems": [dict(FIRE_ELEMENT, system="psys_fire", name="ps_fire",
                                                         blend="0xFFFFFF", alpha=1)]},
                              {"name": "Back", "type": "background", "depth": 1000,
                               "colour": 0xFF000000 | GREY * 0x010101}]}],
    }


def picture_game():
    create = ZtirFunction("on_create")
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
    create = ZtirFunction("on_create")
    create.call("effect_create_above", EF_FIREWORK, 0.0, 0.0, 2, C_WHITE)
    create.show("count", create.call("part_particles_count", 1))
    create.set("%self", "steps", 0)
    create.call("game_end", 0)
    return create.text()


def builtin_shapes_game():
    create = ZtirFunction("on_create")
    system = create.call("part_system_create")
    for shape, size, colour, x, y in BUILTIN_SHAPE_PARTICLES:
        t = create.call("part_type_create")
        create.call("part_type_shape", t, shape)
        create.call("part_type_size", t, size, size, 0.0, 0.0)
        create.call("part_type_colour1", t, colour)
        create.call("part_type_life", t, 1000, 1000)
        create.call("part_particles_create", system, float(x), float(y), t, 1)
    create.set("%self", "steps", 0)
    return create.text() + step_counter("on_step", 10, 0)


# shape, size, colour (0xBBGGRR), x, y
BUILTIN_SHAPE_PARTICLES = [(DISK, 1.0, 0x0000FF, 50, 60), (SQUARE, 0.5, 0x00FF00, 120, 60)]
RED, GREEN, BACK = (255, 0, 0), (0, 255, 0), (GREY, GREY, GREY)
BUILTIN_SHAPE_PIXELS = [((50, 60), RED), ((75, 60), RED), ((25, 60), RED), ((50, 35), RED), ((50, 85), RED),
                        ((22, 32), BACK), ((78, 88), BACK), ((81, 60), BACK), ((50, 91), BACK),
                        ((110, 60), GREEN), ((130, 60), BACK)]


def project(name, shapes, images=None):
    return {
        "name": name, "width": W, "height": H,
        "scripts": [{"source": "game.zasm"}],
        "embedded_images": {"pt_shape_" + s: s + ".png" for s in shapes} | (images or {}),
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
    wad = pack_project(ztpack, work, project("Particle Picture", ["square", "disk"], {"pt_shape_ring": "clear.png"}),
                       "picture.wad")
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

    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(fire_game())
    wad = pack_project(ztpack, work, fire_project(), "fire.wad")
    if wad:
        require_lavapipe()
        run, output, captured = capture_frame(tessalune, wad, work, FIRE_STEPS, out="fire")
        check("asset game exits with 0", run.returncode == 0, output[-3000:])
        check("asset game: no device errors", not device_errors(output), output[-3000:])
        if os.path.isfile(captured):
            expected = os.path.join(work, "fire_expected.png")
            Image.fromarray(fire_expected(), "RGB").save(expected)
            differing = pixels_differing(captured, expected, "-alpha", "off")
            check("the asset's frame equals numpy's", differing == "0", differing + " pixels differ")
        else:
            check("asset frame captured", False, output[-3000:])

    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(builtin_shapes_game())
    wad = pack_project(ztpack, work, project("Built-in Shapes", [], {"pt_shape_square": "half.png"}), "shapes.wad")
    if wad:
        require_lavapipe()
        run, output, captured = capture_frame(tessalune, wad, work, STEPS, out="shapes")
        check("shapes game exits with 0", run.returncode == 0, output[-3000:])
        if os.path.isfile(captured):
            rgb = np.asarray(Image.open(captured).convert("RGB"))
            got = [((x, y), tuple(int(c) for c in rgb[y, x])) for (x, y), _ in BUILTIN_SHAPE_PIXELS]
            check("ztpack's disk and the project's own square", got == BUILTIN_SHAPE_PIXELS, got)
        else:
            check("shapes frame captured", False, output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
