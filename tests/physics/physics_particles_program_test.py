#!/usr/bin/env python3
"""A packed game's probe calls the physics-particle builtins from its create event, first in a room without a
physics world, then after physics_world_create(0.1) (0.1 metres a pixel) with gravity off, and prints what each
answers or raises: units, colours, the group table's slots, group fills (lattice counts measured on the
published LiquidFun build: a circle of radius 1 m at particle radius 0.1 m holds 137, a box of half extents
0.5 m 49), group readings, the byte layout of the data readout, region deletes and the errors. Its end-step
event prints what the first solver step left: zombies gone, emptied groups out of the table.

usage: physics_particles_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, step_counter  # noqa: E402
from physics_game import play_physics_game  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
sections = []


def section(name):
    global p
    p = ZtirFunction(name)
    sections.append(p)
    return p


def fmt(value):
    return p.call("string_format", value, 0, 4)


def peek(buf, offset, kind):
    return p.call("buffer_peek", buf, offset, "@" + kind)


# ---- No world: each builtin names itself, five getters and the draw and data rows another prefix.
section("no_world")
NO_WORLD_CALLS = [("physics_particle_create", (0, 1.0, 1.0, 0.0, 0.0, 0, 1.0, 0)),
                  ("physics_particle_get_radius", ()), ("physics_particle_get_max_count", ()),
                  ("physics_particle_get_density", ()), ("physics_particle_get_damping", ()),
                  ("physics_particle_get_gravity_scale", ()), ("physics_particle_set_radius", (1.0,)),
                  ("physics_particle_draw", (0, 0, 0, 0)), ("physics_particle_count", ()),
                  ("physics_particle_get_data", (0, 2)), ("physics_particle_get_data_particle", (0, 0, 2)),
                  ("physics_particle_group_get_data", (0, 0, 2)), ("physics_particle_group_end", ()),
                  ("physics_particle_group_get_angle", (0,))]
for name, args in NO_WORLD_CALLS:
    p.caught(f"A {name}", lambda f, name=name, args=args: f.call(name, *args))

section("parameters")
p.call("physics_world_create", 0.1)
p.call("physics_world_gravity", 0.0, 0.0)
p.show("B first", *[fmt(p.call(n)) for n in ("physics_particle_get_radius", "physics_particle_get_density",
                                              "physics_particle_get_damping", "physics_particle_get_gravity_scale",
                                              "physics_particle_get_max_count")])
p.call("physics_particle_set_radius", 1.0)
p.call("physics_particle_set_density", 2.0)
p.call("physics_particle_set_damping", 0.5)
p.call("physics_particle_set_gravity_scale", 3.0)
p.call("physics_particle_set_max_count", 500)
p.show("B set", *[fmt(p.call(n)) for n in ("physics_particle_get_radius", "physics_particle_get_density",
                                            "physics_particle_get_damping", "physics_particle_get_gravity_scale",
                                            "physics_particle_get_max_count")])
p.call("physics_particle_set_density", 1.0)
p.call("physics_particle_set_damping", 1.0)
p.call("physics_particle_set_gravity_scale", 1.0)
p.call("physics_particle_set_max_count", 0)

# ---- Single particles: 0 at (100, 50) red alpha 0.5 user data 7; 1 at (20, 30) red alpha 1 user data 3;
# 2 at (40, 60) flags wall, user data 7.
section("particles")
i0 = p.call("physics_particle_create", 0, 100.0, 50.0, 10.0, -20.0, 255, 0.5, 7)
i1 = p.call("physics_particle_create", 0, 20.0, 30.0, 0.0, 0.0, 255, 1.0, 3)
i2 = p.call("physics_particle_create", 4, 40.0, 60.0, 0.0, 0.0, 0xFF00, 2.0, 7)
p.show("C indices", i0, i1, i2, p.call("physics_particle_count"))
buf = p.call("buffer_create", 16, "@buffer_grow", 1)
p.call("physics_particle_get_data_particle", 0, buf, 2 | 4)
p.show("C position", fmt(peek(buf, 0, "buffer_f32")), fmt(peek(buf, 4, "buffer_f32")),
       fmt(peek(buf, 8, "buffer_f32")), fmt(peek(buf, 12, "buffer_f32")))
for index in (0, 1, 2):
    p.call("physics_particle_get_data_particle", index, buf, 8)
    p.show(f"C colour {index}", peek(buf, 0, "buffer_u32"))

# Readout layout: a grow buffer of alignment 1 at position 10, all five fields of the three particles.
rec = p.call("buffer_create", 1, "@buffer_grow", 1)
p.call("buffer_seek", rec, "@buffer_seek_start", 10)
p.call("physics_particle_get_data", rec, 31)
p.show("D tell", p.call("buffer_tell", rec))
p.show("D record 0", peek(rec, 10, "buffer_u32"), fmt(peek(rec, 14, "buffer_f32")), fmt(peek(rec, 18, "buffer_f32")),
       fmt(peek(rec, 22, "buffer_f32")), fmt(peek(rec, 26, "buffer_f32")), peek(rec, 30, "buffer_u32"),
       peek(rec, 34, "buffer_s32"))
p.show("D record 2", peek(rec, 66, "buffer_u32"), fmt(peek(rec, 70, "buffer_f32")), peek(rec, 90, "buffer_s32"))
# Alignment 4: the first value moves from 10 to 12.
aligned = p.call("buffer_create", 1, "@buffer_grow", 4)
p.call("buffer_seek", aligned, "@buffer_seek_start", 10)
p.call("physics_particle_get_data", aligned, 1)
p.show("D aligned", peek(aligned, 12, "buffer_u32"), peek(aligned, 16, "buffer_u32"), peek(aligned, 20, "buffer_u32"),
       p.call("buffer_tell", aligned))
# Positions alone: 8 bytes a particle, into a fixed buffer of 20 bytes: the third y has no room.
fixed = p.call("buffer_create", 20, "@buffer_fixed", 1)
p.call("buffer_fill", fixed, 0, "@buffer_u8", 0xAB, 20)
p.call("physics_particle_get_data", fixed, 2)
p.show("D positions", fmt(peek(fixed, 8, "buffer_f32")), fmt(peek(fixed, 12, "buffer_f32")),
       fmt(peek(fixed, 16, "buffer_f32")), p.call("buffer_tell", fixed))
# Out of range: nothing written, position kept.
untouched = p.call("buffer_create", 8, "@buffer_fixed", 1)
p.call("buffer_fill", untouched, 0, "@buffer_u8", 0xAB, 8)
p.call("buffer_seek", untouched, "@buffer_seek_start", 2)
p.call("physics_particle_get_data_particle", 3, untouched, 31)
p.call("physics_particle_get_data_particle", -1, untouched, 31)
p.call("physics_particle_group_get_data", 0, untouched, 31)
p.show("D untouched", peek(untouched, 0, "buffer_u32"), peek(untouched, 4, "buffer_u32"),
       p.call("buffer_tell", untouched))
p.caught("D bad buffer", lambda f: f.call("physics_particle_get_data", 999, 2))
p.set("%global", "untouched", untouched)

# Flags: category 7 touches particles 0 and 2, category 0 all; deletes of -1 and of the count do nothing.
section("flags")
flags = p.call("buffer_create", 12, "@buffer_fixed", 1)


def show_flags(label):
    p.call("physics_particle_get_data", flags, 1)
    p.show(label, peek(flags, 0, "buffer_u32"), peek(flags, 4, "buffer_u32"), peek(flags, 8, "buffer_u32"))


p.call("physics_particle_set_category_flags", 7, 32)
show_flags("E category 7")
p.call("physics_particle_set_category_flags", 0, 64)
show_flags("E category 0")
p.call("physics_particle_set_flags", 1, 0)
p.call("physics_particle_set_flags", 3, 8)
p.call("physics_particle_delete", -1)
p.call("physics_particle_delete", 3)
show_flags("E deletes ignored")
p.call("physics_particle_delete", 1)
show_flags("E delete 1")
p.show("E count", p.call("physics_particle_count"))

# ---- Groups, at particle radius 1 px (0.1 m).
section("groups")
untouched = p.get("%global", "untouched")
p.call("physics_particle_group_begin", 0, 0, 30.0, 40.0, 30.0, 0.0, 0.0, 0.0, 0x0000FF, 1.0, 1.0, 5)
p.call("physics_particle_group_circle", 10.0)
g0 = p.call("physics_particle_group_end")
g1 = p.call("physics_particle_group_end")
p.show("F circle", g0, g1, p.call("physics_particle_group_count", g0), p.call("physics_particle_group_count", g1))
p.show("F placed", fmt(p.call("physics_particle_group_get_x", g0)), fmt(p.call("physics_particle_group_get_y", g0)),
       fmt(p.call("physics_particle_group_get_angle", g0)),
       fmt(p.call("physics_particle_group_get_centre_x", g0)), fmt(p.call("physics_particle_group_get_centre_y", g0)))
p.call("physics_particle_group_add_point", 100.0, 100.0)
p.show("F point after circle", p.call("physics_particle_group_count", p.call("physics_particle_group_end")))
p.call("physics_particle_group_delete", 0)
p.show("F reuse", p.call("physics_particle_group_count", 0), p.call("physics_particle_group_end"))
# A box of half extents 5 px: 49, with the lattice's mass and inertia about its centre.
p.call("physics_particle_group_begin", 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 1.0, 1.0, 0)
p.call("physics_particle_group_box", 5.0, 5.0)
box = p.call("physics_particle_group_end")
p.set("%global", "box", box)
p.show("F box", box, p.call("physics_particle_group_count", box), fmt(p.call("physics_particle_group_get_mass", box)),
       fmt(p.call("physics_particle_group_get_inertia", box)))
# An eight-point square polygon; a ninth point far out is ignored, so it fills as the box does.
p.call("physics_particle_group_polygon")
for x, y in ((-5.0, -5.0), (0.0, -5.0), (5.0, -5.0), (5.0, 0.0), (5.0, 5.0), (0.0, 5.0), (-5.0, 5.0), (-5.0, 0.0),
             (50.0, 50.0)):
    p.call("physics_particle_group_add_point", x, y)
p.show("F polygon", p.call("physics_particle_group_count", p.call("physics_particle_group_end")))
# Two points make no polygon: an empty group.
p.call("physics_particle_group_polygon")
p.call("physics_particle_group_add_point", 0.0, 0.0)
p.call("physics_particle_group_add_point", 5.0, 5.0)
thin = p.call("physics_particle_group_end")
p.show("F thin", thin, p.call("physics_particle_group_count", thin))
p.call("physics_particle_group_get_data", thin, untouched, 31)
p.show("F thin data", peek(untouched, 0, "buffer_u32"), p.call("buffer_tell", untouched))
# Box (0, 0) is a box of half extents 1 px: at radius 0.1 px, 13 × 13 lattice points.
p.call("physics_particle_set_radius", 0.1)
p.call("physics_particle_group_box", 0.0, 0.0)
tiny = p.call("physics_particle_group_end")
p.call("physics_particle_group_box", 1.0, 1.0)
small = p.call("physics_particle_group_end")
p.show("F zero box", p.call("physics_particle_group_count", tiny), p.call("physics_particle_group_count", small))
p.call("physics_particle_group_delete", tiny)
p.call("physics_particle_group_delete", small)
p.call("physics_particle_set_radius", 1.0)

section("joins")
box = p.get("%global", "box")
total = p.arithmetic("add", p.call("physics_particle_group_count", 1), p.call("physics_particle_group_count", box))
p.call("physics_particle_group_join", 1, 1)
p.call("physics_particle_group_join", 1, 40)
p.call("physics_particle_group_join", 1, -1)
p.show("G unjoined", p.call("physics_particle_group_count", 1))
p.call("physics_particle_group_join", 1, box)
p.show("G joined", p.call("physics_particle_group_count", 1), total, p.call("physics_particle_group_count", box))
p.call("physics_particle_set_group_flags", 1, 1 | 8 | 16)
p.show("G flags", p.call("physics_particle_get_group_flags", 1), p.call("physics_particle_get_group_flags", box))
p.show("G empty slot", fmt(p.call("physics_particle_group_get_x", box)), fmt(p.call("physics_particle_group_get_mass", 77)))

# ---- Region deletes: a row of particles at x = 200, 210, ... 290 (user data 9).
section("regions")
for k in range(10):
    p.call("physics_particle_create", 0, 200.0 + 10 * k, 300.0, 0.0, 0.0, 0, 1.0, 9)
p.call("physics_particle_delete_region_circle", 200.0, 300.0, 15.0)   # 200, 210
p.call("physics_particle_delete_region_box", 250.0, 300.0, 5.0, 5.0)   # 250 (edges count)
lst = p.call("ds_list_create")
for v in (275.0, 295.0, 295.0, 295.0, 295.0, 305.0, 275.0, 305.0, 999.0):  # around 280 and 290; a trailing odd entry
    p.call("ds_list_add", lst, v)
p.call("physics_particle_delete_region_poly", lst)
one = p.call("ds_list_create")
p.call("ds_list_add", one, 0.0)
p.call("physics_particle_delete_region_poly", one)
bad = p.call("ds_list_create")
p.call("ds_list_add", bad, 1.0)
p.call("ds_list_add", bad, "two")
p.caught("H bad entry", lambda f: f.call("physics_particle_delete_region_poly", bad))
p.caught("H not a list", lambda f: f.call("physics_particle_delete_region_poly", "list"))
row = p.call("buffer_create", 40, "@buffer_fixed", 1)
base = p.arithmetic("sub", p.call("physics_particle_count"), 10)
for k in range(10):
    p.call("physics_particle_get_data_particle", p.arithmetic("add", base, k), row, 1)
    p.show(f"H row {k}", peek(row, 0, "buffer_u32"))

# A group emptied by a region delete leaves the table at the first step.
section("emptied")
p.call("physics_particle_group_begin", 0, 0, 500.0, 500.0, 0.0, 0.0, 0.0, 0.0, 0, 1.0, 1.0, 0)
p.call("physics_particle_group_box", 5.0, 5.0)
doomed = p.call("physics_particle_group_end")
p.call("physics_particle_delete_region_box", 500.0, 500.0, 20.0, 20.0)
p.show("I doomed", doomed, p.call("physics_particle_group_count", doomed))
p.set("%global", "doomed_slot", doomed)

# A storm at the end of each of the two steps: every particle builtin with values that are no numbers, infinities, huge reals, strings and
# undefined in every argument, after radii of 0 and no number. Each call returns or raises a script error;
# nothing reaches the sanitizers, and the step after it runs.
STORM = [("physics_particle_create", 8), ("physics_particle_delete", 1), ("physics_particle_delete_region_circle", 3),
         ("physics_particle_delete_region_box", 4), ("physics_particle_delete_region_poly", 1),
         ("physics_particle_set_flags", 2), ("physics_particle_set_category_flags", 2),
         ("physics_particle_set_group_flags", 2), ("physics_particle_get_group_flags", 1),
         ("physics_particle_group_begin", 12), ("physics_particle_group_circle", 1), ("physics_particle_group_box", 2),
         ("physics_particle_group_add_point", 2), ("physics_particle_group_end", 0),
         ("physics_particle_group_join", 2), ("physics_particle_group_delete", 1), ("physics_particle_draw", 4),
         ("physics_particle_draw_ext", 9), ("physics_particle_get_data", 2),
         ("physics_particle_get_data_particle", 3), ("physics_particle_group_count", 1),
         ("physics_particle_group_get_data", 3), ("physics_particle_group_get_mass", 1),
         ("physics_particle_group_get_angle", 1), ("physics_particle_set_max_count", 1),
         ("physics_particle_set_radius", 1), ("physics_particle_set_density", 1), ("physics_particle_set_damping", 1),
         ("physics_particle_set_gravity_scale", 1)]
storm = []
for name, count in STORM:
    fn = ZtirFunction(f"storm_{name}")
    values = [("nan", fn.arithmetic("div", 0.0, 0.0)), ("inf", fn.arithmetic("div", 1.0, 0.0)), ("huge", 1e300),
              ("string", "x"), ("undefined", fn.call("physics_particle_group_polygon"))]
    for label, value in values:
        fn.caught(f"S {name} {label}", lambda f, name=name, value=value, count=count: f.call(name, *[value] * count))
    storm.append(fn)
storm_create = ZtirFunction("storm_create")
for radius in (0.0, "nan"):
    storm_create.call("physics_particle_set_radius",
                      storm_create.arithmetic("div", 0.0, 0.0) if radius == "nan" else radius)
    storm_create.call("physics_particle_group_box", 5.0, 5.0)
    storm_create.show(f"S group at radius {radius}", storm_create.call("physics_particle_group_count",
                                                                        storm_create.call("physics_particle_group_end")))
for fn in storm:
    storm_create.call(fn.name)
storm_create.call("physics_particle_set_radius", 1.0)
storm_create.call("physics_particle_set_max_count", 0)
storm_create.call("physics_particle_set_density", 1.0)
storm_create.call("physics_particle_set_damping", 1.0)
storm_create.call("physics_particle_set_gravity_scale", 1.0)
storm_create.call("physics_particle_group_begin", 0, 0, 500.0, 500.0, 0.0, 0.0, 0.0, 0.0, 0, 1.0, 1.0, 0)
storm_create.call("physics_particle_group_box", 5.0, 5.0)
STORM_LINES = 5 * len(STORM)

create = ZtirFunction("probe_create")
for fn in sections:
    create.call(fn.name)

step = ZtirFunction("probe_step")
step.show("J after step", step.call("physics_particle_count"),
          step.call("physics_particle_group_count", step.get("%global", "doomed_slot")),
          step.call("physics_particle_group_count", 1), step.call("physics_particle_group_end"))
counter = ZtirFunction("counter_create")
counter.set("%self", "steps", 0)

project = {
    "name": "Physics Particles",
    "scripts": [{"source": "probe.zasm"}],
    "objects": [{"name": "obj_probe", "visible": False,
                 "events": [{"event": "ev_create", "function": "probe_create"},
                            {"event": "ev_step_end", "function": "probe_step"}]},
                {"name": "obj_storm", "visible": False,
                 "events": [{"event": "ev_step_end", "function": "storm_create"}]},
                {"name": "obj_counter", "visible": False,
                 "events": [{"event": "ev_create", "function": "counter_create"},
                            {"event": "ev_step_end", "function": "counter_end_step"}]}],
    "rooms": [{"name": "rm_main", "width": 256, "height": 256,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_probe", "x": 0, "y": 0},
                                         {"object": "obj_storm", "x": 0, "y": 0},
                                         {"object": "obj_counter", "x": 0, "y": 0}]}]}],
}

NO_WORLD = "The current room does not have a physics world representation"
# Circle group: 137 particles; box: 49. Mass 49 × (0.75 × 0.2 m)² × density 1; inertia Σ m r² over the 7 × 7
# lattice of spacing 0.15 m (both as the published build gives them: 1.1025 and 0.19845).
expected = [
    f"m: A physics_particle_create Error: physics_particle_create() {NO_WORLD}",
    f"m: A physics_particle_get_radius Error: physics_particle_radius() {NO_WORLD}",
    f"m: A physics_particle_get_max_count Error: physics_particle_max_count() {NO_WORLD}",
    f"m: A physics_particle_get_density Error: physics_particle_density() {NO_WORLD}",
    f"m: A physics_particle_get_damping Error: physics_particle_damping() {NO_WORLD}",
    f"m: A physics_particle_get_gravity_scale Error: physics_particle_gravity_scale() {NO_WORLD}",
    f"m: A physics_particle_set_radius Error: physics_particle_set_radius() {NO_WORLD}",
    f"m: A physics_particle_draw Error: physics_particles_draw() {NO_WORLD}",
    f"m: A physics_particle_count Error: physics_particle_count() {NO_WORLD}",
    f"m: A physics_particle_get_data Error: physics_particle_data() {NO_WORLD}",
    f"m: A physics_particle_get_data_particle Error: physics_particle_get_data_particle() {NO_WORLD}",
    f"m: A physics_particle_group_get_data Error: physics_particle_group_get_data() {NO_WORLD}",
    f"m: A physics_particle_group_end Error: physics_particle_group_end() {NO_WORLD}",
    f"m: A physics_particle_group_get_angle Error: physics_particle_group_get_angle() {NO_WORLD}",
    "m: B first 10.0000 1.0000 1.0000 1.0000 0.0000",
    "m: B set 1.0000 2.0000 0.5000 3.0000 500.0000",
    "m: C indices 0 1 2 3",
    "m: C position 100.0000 50.0000 10.0000 -20.0000",
    f"m: C colour 0 {0x7F0000FF}",
    f"m: C colour 1 {0xFF0000FF}",
    f"m: C colour 2 {0xFE00FF00}",  # alpha 2: the low byte of 510
    "m: D tell 10",
    "m: D record 0 0 100.0000 50.0000 10.0000 -20.0000 2130706687 7",
    "m: D record 2 4 40.0000 7",
    "m: D aligned 0 0 4 10",
    "m: D positions 20.0000 30.0000 40.0000 0",
    f"m: D untouched {0xABABABAB} {0xABABABAB} 2",
    "m: D bad buffer Error: Illegal Buffer Index",
    "m: E category 7 32 0 32",
    "m: E category 0 64 64 64",
    "m: E deletes ignored 64 0 64",
    "m: E delete 1 64 2 64",
    "m: E count 3",
    "m: F circle 0 1 137 137",
    "m: F placed 30.0000 40.0000 -30.0000 30.0000 40.0000",
    "m: F point after circle 137",
    "m: F reuse 0 0",
    "m: F box 3 49 1.1025 0.1985",
    "m: F polygon 49",
    "m: F thin 5 0",
    f"m: F thin data {0xABABABAB} 2",
    "m: F zero box 169 169",
    "m: G unjoined 137",
    "m: G joined 186 186 0",
    "m: G flags 1 0",
    "m: G empty slot 0.0000 0.0000",
    "m: H row 0 2", "m: H row 1 2", "m: H row 2 0", "m: H row 3 0", "m: H row 4 0", "m: H row 5 2",
    "m: H row 6 0", "m: H row 7 0", "m: H row 8 2", "m: H row 9 2",
    "m: I doomed 3 49",
]
must_raise = {"m: H bad entry": "expected double", "m: H not a list": "TypeError: type error"}

module = ("".join(fn.text() for fn in sections + storm + [storm_create, create, step, counter])
          + step_counter("counter_end_step", 2, 0))
with tempfile.TemporaryDirectory() as folder:
    got = play_physics_game(tessalune, ztpack, folder, project, module)
    if got is not None:
        for want in expected:
            check(want, want in got, "\n".join(got))
        for label, text in must_raise.items():
            lines = [line for line in got if line.startswith(label + " ")]
            check(f"{label} raises {text}", len(lines) == 1 and text in lines[0], str(lines))
        after = [line for line in got if line.startswith("m: J after step")]
        storm_lines = [line for line in got if line.startswith("m: S ") and "group at radius" not in line]
        # The storm runs at the end of both steps.
        check("every storm call answered", len(storm_lines) == 2 * STORM_LINES, f"{len(storm_lines)} of {2 * STORM_LINES}")
        check("groups at radius 0 and no number are empty",
              "m: S group at radius 0.0 0" in got and "m: S group at radius nan 0" in got,
              str([line for line in got if "group at radius" in line]))
        # Left: particles 0 and 2, the circles in slots 0 and 2, the joined group, the polygon, the row's five;
        # the emptied group's slot 3 is the lowest free one again.
        check("after the step", after[:1] == [f"m: J after step {2 + 137 + 137 + 186 + 49 + 5} 0 186 3"], str(after))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the particle builtins answered as expected")
