#!/usr/bin/env python3
"""A packed game's probe calls the world, body and query builtins and reads and writes the phy_ variables from
its create event, first in a room without a physics world, then after physics_world_create(0.1) with a circle of
radius 8 bound to itself at (30, 40) and a box of half size 8 bound to each of two crates at (100, 40) and
(140, 40). It prints what each call answers or raises: the errors in their order, the units of the variables (0.1
metres a pixel, 60 steps a second), the fixtures' materials, overlap tests, ray casts and fixture removal, the
enum objects' members, and values that are no numbers, which must leave the bodies as they were.

usage: physics_world_builtins_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures  # noqa: E402
from physics_game import play_physics_game  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

# The probe's create event calls one script function a section (a function's registers are few).
sections = []


def section(name):
    global p
    p = ZtirFunction(name)
    sections.append(p)


section("probe_no_world")


def fmt(value):
    return p.call("string_format", value, 0, 4)


def var(name):
    return p.get("%self", name)


def show_vars(label, *names):
    p.show(label, *[fmt(var(n)) for n in names])


# ---- No world yet.
p.caught("A gravity", lambda f: f.call("physics_world_gravity", 0.0, 0.0))
p.caught("A update speed", lambda f: f.call("physics_world_update_speed", 30))
p.caught("A pause", lambda f: f.call("physics_pause_enable", True))
p.caught("A raycast", lambda f: f.call("physics_raycast", 0.0, 0.0, 1.0, 1.0, "@obj_crate"))
p.caught("A remove", lambda f: f.call("physics_remove_fixture", "@obj_crate", 0))
p.caught("A torque", lambda f: f.call("physics_apply_torque", 1.0))
p.caught("A impulse", lambda f: f.call("physics_apply_angular_impulse", 1.0))  # no body before no world
p.caught("A set x", lambda f: f.set("%self", "phy_position_x", 5.0))
p.show("A get x", var("phy_position_x"))

section("probe_no_body")
# ---- A world, the probe still without a body.
p.call("physics_world_create", 0.1)
p.call("physics_world_gravity", 0.0, 0.0)
p.caught("B set rotation", lambda f: f.set("%self", "phy_rotation", 5.0))
p.caught("B set x", lambda f: f.set("%self", "phy_position_x", 5.0))
p.caught("B overlap", lambda f: f.call("physics_test_overlap", 0.0, 0.0, 0.0, "@obj_crate"))
p.caught("B impulse", lambda f: f.call("physics_apply_angular_impulse", 1.0))
p.show("B points", var("phy_collision_points"), var("phy_mass"), var("phy_sleeping"))

circle = p.call("physics_fixture_create")
p.call("physics_fixture_set_circle_shape", circle, 8.0)
p.call("physics_fixture_set_density", circle, 1.0)
p.call("physics_fixture_bind", circle, "%self")
box = p.call("physics_fixture_create")
p.call("physics_fixture_set_box_shape", box, 8.0, 8.0)
p.call("physics_fixture_set_density", box, 0.0)
p.call("physics_fixture_bind", box, "@obj_crate")

section("probe_units")
# ---- Units.
show_vars("C position", "phy_position_x", "phy_position_y")
p.set("%self", "phy_position_x", 50.0)
show_vars("C moved", "phy_position_x", "phy_position_y", "phy_position_xprevious", "phy_position_yprevious")
crate = p.call("instance_find", "@obj_crate", 0)
p.show("C crate", p.get(crate, "phy_sleeping"), p.get(crate, "phy_dynamic"), p.get(crate, "phy_kinematic"))
p.set("%self", "phy_linear_velocity_x", 60.0)
show_vars("C velocity", "phy_linear_velocity_x", "phy_speed_x", "phy_speed")
p.set("%self", "phy_speed_x", 2.0)
show_vars("C speed", "phy_linear_velocity_x", "phy_speed_x")
p.set("%self", "phy_speed_x", 0.0)
p.set("%self", "phy_rotation", 90.0)
p.set("%self", "phy_angular_velocity", 180.0)
show_vars("C rotation", "phy_rotation", "phy_angular_velocity")
p.set("%self", "phy_angular_velocity", 0.0)
p.set("%self", "phy_rotation", 0.0)
p.show("C kind", var("phy_dynamic"), var("phy_kinematic"), var("phy_sleeping"), var("phy_bullet"),
       var("phy_fixed_rotation"), var("phy_active"))
p.set("%self", "phy_bullet", True)
p.set("%self", "phy_linear_damping", -0.5)
p.show("C flags", var("phy_bullet"), fmt(var("phy_linear_damping")))

section("probe_mass")
# ---- Materials and mass.
show_vars("D mass", "phy_mass")
p.call("physics_set_density", 0, 2.0)
show_vars("D denser", "phy_mass")
p.call("physics_set_friction", 0, -1.0)
p.call("physics_set_restitution", 0, 0.5)
p.show("D materials", *[fmt(p.call(name, index)) for name, index in
                        (("physics_get_friction", 0), ("physics_get_density", 0), ("physics_get_restitution", 0),
                         ("physics_get_friction", 7))])
p.call("physics_mass_properties", 2.0, 10.0, 0.0, 5.0)
show_vars("D mass properties", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y")
# An assignment to a read-only phy_ variable changes nothing: it goes on reading the body; sprite_width, a
# variable without a setter, takes an instance variable of its name.
p.caught("D assign mass", lambda f: f.set("%self", "phy_mass", 99.0))
p.caught("D assign sprite width", lambda f: f.set("%self", "sprite_width", 77.0))
show_vars("D assigned", "phy_mass", "sprite_width")
p.caught("D torque", lambda f: f.call("physics_apply_torque", 1.0))

section("probe_contacts")
# ---- Contacts outside an event.
def indexed(f, name, index):
    """Element `index` of the instance's indexed variable."""
    container = f.get("%self", name)
    dst = f.temp()
    f.body.append(f"  igetz {dst}, %self, {container}, {f.operand(index)}")
    return dst


p.show("E points", var("phy_collision_points"), indexed(p, "phy_collision_x", 0), indexed(p, "phy_col_normal_y", 0))
for name in ("phy_collision_x", "phy_col_normal_y"):
    p.caught(f"E {name}[-1]", lambda f, name=name: indexed(f, name, -1), "message")

section("probe_queries")
# ---- Queries. The probe's circle stands at (50, 40); the crates' boxes span 92..108 and 132..148 in x.
p.show("F overlap", p.call("physics_test_overlap", 100.0, 40.0, 0.0, "@obj_crate"),
       p.call("physics_test_overlap", 300.0, 300.0, 0.0, "@obj_crate"),
       p.call("physics_test_overlap", 50.0, 40.0, 0.0, "@obj_probe"))
nearest = p.call("physics_raycast", 0.0, 40.0, 200.0, 40.0, "@obj_crate")
first = p.call("array_get", nearest, 0)
p.show("F nearest", p.call("array_length", nearest), fmt(p.get(first, "hitpointX")), fmt(p.get(first, "fraction")),
       fmt(p.get(first, "normalX")))
every = p.call("physics_raycast", 200.0, 40.0, 0.0, 40.0, "@obj_crate", True)
p.show("F all", p.call("array_length", every), fmt(p.get(p.call("array_get", every, 0), "hitpointX")),
       fmt(p.get(p.call("array_get", every, 1), "hitpointX")))
short = p.call("physics_raycast", 0.0, 40.0, 200.0, 40.0, "@obj_crate", True, 0.5)
p.show("F short", p.call("array_length", short))
p.show("F empty", p.call("array_length", p.call("physics_raycast", 0.0, 40.0, 200.0, 40.0,
                                                 p.call("array_create", 0))))
p.show("F undefined", p.call("typeof", p.call("physics_raycast", 0.0, 40.0, 200.0, 40.0,
                                               p.call("physics_debug", False))))
p.show("F list", p.call("array_length", p.call("physics_raycast", 0.0, 40.0, 200.0, 40.0,
                                                p.call("array_create", 2, "@obj_crate"), True)))
p.caught("F bad target", lambda f: f.call("physics_raycast", 0.0, 40.0, 200.0, 40.0, "crate"))
p.show("F remove", p.call("physics_remove_fixture", "@obj_crate", 0), p.call("physics_remove_fixture", "@obj_crate", 0))

section("probe_hostile")
# ---- Values that are no numbers leave the body where it is; bad kinds raise the argument's error.
nan = p.arithmetic("div", 0.0, 0.0)
inf = p.arithmetic("div", 1.0, 0.0)
p.set("%self", "phy_position_x", nan)
p.set("%self", "phy_position_y", inf)
p.set("%self", "phy_rotation", nan)
p.set("%self", "phy_linear_velocity_y", nan)
p.set("%self", "phy_angular_damping", inf)
p.call("physics_apply_impulse", nan, 0.0, 1.0, 1.0)
p.call("physics_apply_force", 0.0, 0.0, inf, 0.0)
p.call("physics_apply_local_impulse", 0.0, 0.0, nan, 0.0)
p.call("physics_apply_torque", nan)
p.call("physics_mass_properties", nan, 0.0, 0.0, 1.0)
p.call("physics_mass_properties", 1.0, 100.0, 0.0, 1.0)
p.call("physics_set_density", 0, nan)
p.call("physics_set_density", 0, -3.0)
p.call("physics_set_friction", 0, nan)
p.call("physics_world_gravity", nan, inf)
show_vars("G after", "phy_position_x", "phy_position_y", "phy_rotation", "phy_linear_velocity_y",
          "phy_angular_damping")
p.show("G queries", p.call("physics_test_overlap", nan, 40.0, 0.0, "@obj_crate"),
       p.call("physics_test_overlap", 100.0, 40.0, inf, "@obj_crate"),
       p.call("array_length", p.call("physics_raycast", nan, 40.0, 200.0, 40.0, "@obj_crate")),
       p.call("array_length", p.call("physics_raycast", 10.0, 40.0, 10.0, 40.0, "@obj_crate", True)),
       p.call("array_length", p.call("physics_raycast", 0.0, 40.0, 200.0, 40.0, "@obj_crate", True, nan)))
p.caught("G string", lambda f: f.call("physics_apply_force", "left", 0.0, 0.0, 0.0))
p.caught("G struct", lambda f: f.call("physics_set_friction", p.call("json_parse", "{}"), 1.0))
p.caught("G set string", lambda f: f.set("%self", "phy_position_x", "far"))

section("probe_enums")
# ---- The enums and a second physics_world_create: the scale changes, the bodies stay in metres.
p.show("H enums", p.get(p.get("%global", "ZTPhysicsJoint"), "phy_joint_angle"),
       p.get(p.get("%global", "ZTPhysicsParticleFLag"), "phy_particle_flag_colormixing"),
       p.get(p.get("%global", "ZTPhysicsParticleDataFlag"), "phy_particle_data_flag_color"))
p.call("physics_world_create", 0.2)
show_vars("H rescaled", "phy_position_x", "phy_position_y")
# A scale of 0 or one that is no number would put every body's instance at no position: refused, and the world
# keeps its scale.
p.caught("H zero scale", lambda f: f.call("physics_world_create", 0.0))
p.caught("H NaN scale", lambda f: f.call("physics_world_create", f.arithmetic("div", 0.0, 0.0)))
show_vars("H kept", "phy_position_x")
create = ZtirFunction("probe_create")
for fn in sections:
    create.call(fn.name)

# A second instance, made after the probe: with update speed 120 a frame runs two library steps, and
# physics_world_create resets the speed to the frame rate, 60, so a force acts over the whole of the frame's one
# step: F/m/60 (twice F/m/120, what the force gives in the first of two steps).
pusher = ZtirFunction("pusher_create")
pusher.call("physics_world_update_speed", 120)
pusher.call("physics_world_create", 0.1)
disc = pusher.call("physics_fixture_create")
pusher.call("physics_fixture_set_circle_shape", disc, 8.0)
pusher.call("physics_fixture_set_density", disc, 1.0)
pusher.call("physics_fixture_bind", disc, "%self")
pusher.call("physics_apply_force", 200.0, 200.0, 10.0, 0.0)
pushed = ZtirFunction("pusher_end_step")
pushed.show("I pushed", pushed.call("string_format", pushed.get("%self", "phy_linear_velocity_x"), 0, 4))
pushed.call("game_end", 0)

# A storm of values that are no numbers, strings, structs, undefined and reals far past single precision, in
# every argument of the builtins and every phy_ setter, on an instance with a body: each call returns or raises
# a script error, and nothing reaches Box2D or the sanitizers. One function a builtin (registers are few).
STORM_BUILTINS = [("physics_world_create", 1), ("physics_world_update_speed", 1),
                  ("physics_world_update_iterations", 1), ("physics_world_gravity", 2), ("physics_pause_enable", 1), ("physics_debug", 1),
                  ("physics_mass_properties", 4), ("physics_apply_force", 4), ("physics_apply_impulse", 4),
                  ("physics_apply_local_force", 4), ("physics_apply_local_impulse", 4), ("physics_apply_torque", 1),
                  ("physics_apply_angular_impulse", 1), ("physics_get_friction", 1), ("physics_get_density", 1),
                  ("physics_get_restitution", 1), ("physics_set_friction", 2), ("physics_set_density", 2),
                  ("physics_set_restitution", 2), ("physics_test_overlap", 4), ("physics_remove_fixture", 2),
                  ("physics_raycast", 7)]
STORM_VARIABLES = ["phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
                   "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
                   "phy_bullet", "phy_fixed_rotation", "phy_active"]


def hostile_values(f):
    return [("nan", f.arithmetic("div", 0.0, 0.0)), ("inf", f.arithmetic("div", 1.0, 0.0)),
            ("-inf", f.arithmetic("div", -1.0, 0.0)), ("string", "x"), ("struct", f.call("json_parse", '{"a":1}')),
            ("undefined", f.call("physics_debug", False)), ("huge", 1e300)]


storm = []
for name, count in STORM_BUILTINS:
    fn = ZtirFunction(f"storm_{name}")
    for label, value in hostile_values(fn):
        fn.caught(f"S {name} {label}", lambda f, name=name, value=value, count=count: f.call(name, *[value] * count))
    storm.append(fn)
for name in STORM_VARIABLES:
    fn = ZtirFunction(f"storm_{name}")
    for label, value in hostile_values(fn):
        fn.caught(f"S {name} {label}", lambda f, name=name, value=value: f.set("%self", name, value))
    storm.append(fn)
storm_create = ZtirFunction("storm_create")
ring = storm_create.call("physics_fixture_create")
storm_create.call("physics_fixture_set_circle_shape", ring, 6.0)
storm_create.call("physics_fixture_set_density", ring, 1.0)
storm_create.call("physics_fixture_bind", ring, "%self")
for fn in storm:
    storm_create.call(fn.name)
# The world as the pusher left it, before the frame's step.
storm_create.call("physics_pause_enable", False)
storm_create.call("physics_world_update_iterations", 10)
storm_create.call("physics_world_create", 0.1)
storm_create.show("S done", storm_create.call("string_format", storm_create.get("%self", "phy_mass"), 0, 4))
STORM_LINES = 7 * (len(STORM_BUILTINS) + len(STORM_VARIABLES))

# An arm: a box of half size (5, 2) 15 pixels right of its body's origin. Placed at (140, 25) and turned by
# rot 90 (a body angle of +pi/2 turns +x to +y, down the screen) it reaches (140, 40), the second crate's
# centre (the first lost its box above); turned by -90 or not at all it misses.
arm = ZtirFunction("arm_create")
bar = arm.call("physics_fixture_create")
arm.call("physics_fixture_set_box_shape", bar, 5.0, 2.0)
arm.call("physics_fixture_set_density", bar, 1.0)
arm.call("physics_fixture_bind_ext", bar, "%self", 15.0, 0.0)
arm.show("J turned", *[arm.call("physics_test_overlap", 140.0, 25.0, rot, "@obj_crate") for rot in (90.0, -90.0, 0.0)])

project = {
    "name": "Physics World Builtins",
    "scripts": [{"source": "probe.zasm"}],
    "objects": [{"name": "obj_crate", "visible": False},
                {"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "probe_create"}]},
                {"name": "obj_pusher", "visible": False,
                 "events": [{"event": "ev_create", "function": "pusher_create"},
                            {"event": "ev_step_end", "function": "pusher_end_step"}]},
                {"name": "obj_storm", "visible": False, "events": [{"event": "ev_create", "function": "storm_create"}]},
                {"name": "obj_arm", "visible": False, "events": [{"event": "ev_create", "function": "arm_create"}]}],
    "rooms": [{"name": "rm_main", "width": 256, "height": 256,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_crate", "x": 100, "y": 40},
                                         {"object": "obj_crate", "x": 140, "y": 40},
                                         {"object": "obj_probe", "x": 30, "y": 40},
                                         {"object": "obj_pusher", "x": 200, "y": 200},
                                         {"object": "obj_storm", "x": 60, "y": 200},
                                         {"object": "obj_arm", "x": 20, "y": 230}]}]}],
}

NO_WORLD = "The current room does not have a physics world representation"
NO_BODY = "The instance does not have an associated physics representation"
expected = [
    f"m: A gravity Error: {NO_WORLD}",
    f"m: A update speed Error: {NO_WORLD}",
    f"m: A pause Error: physics_pause_enable() {NO_WORLD}",
    f"m: A raycast Error: physics_raycast() {NO_WORLD}",
    f"m: A remove Error: {NO_WORLD}",
    f"m: A torque Error: {NO_BODY}",
    f"m: A impulse Error: {NO_BODY}",
    "m: A set x Error: Can not set any physics properties as physics has not been in this room.",
    "m: A get x undefined",
    'm: B set rotation Error: Can not set the physics property for object "obj_probe", as physics have not been '
    'enabled for this object.',
    'm: B set x Error: Can not set the physics property for object "obj_probe", as physics have not been enabled '
    'for this object.',
    f"m: B overlap Error: {NO_BODY}",
    f"m: B impulse Error: {NO_BODY}",
    "m: B points undefined undefined undefined",
    "m: C position 30.0000 40.0000",
    "m: C moved 50.0000 40.0000 30.0000 40.0000",
    "m: C crate 1 0 0",  # a static body never wakes
    "m: C velocity 60.0000 1.0000 1.0000",
    "m: C speed 120.0000 2.0000",
    "m: C rotation 90.0000 180.0000",
    "m: C kind 1 0 0 0 0 1",
    "m: C flags 1 -0.5000",
    "m: D mass 2.0106",
    "m: D denser 4.0212",
    "m: D materials 0.0000 2.0000 0.5000 0.0000",
    "m: D mass properties 2.0000 5.0000 60.0000 40.0000",
    "m: D assign mass no error",
    "m: D assign sprite width no error",
    "m: D assigned 2.0000 77.0000",
    "m: D torque no error",
    "m: E points 0 undefined undefined",
    "m: E phy_collision_x[-1] Invalid index passed to phy_collision_x -1",
    "m: E phy_col_normal_y[-1] Invalid index passed to phy_col_normal_y -1",
    "m: F overlap 1 -1 -1",
    "m: F nearest 1 92.0000 0.4600 -1.0000",
    "m: F all 2 108.0000 148.0000",
    "m: F short 1",
    "m: F empty 0",
    "m: F undefined undefined",
    "m: F list 4",
    "m: F remove 1 0",
    "m: G after 50.0000 40.0000 0.0000 0.0000 0.0000",
    "m: G queries -1 -1 0 0 0",
    "m: H enums 8 256 8",
    "m: H rescaled 25.0000 20.0000",
    "m: H zero scale Error: physics_world_create() The pixel to metre scale must be a finite number above 0, not 0",
    "m: H kept 25.0000",
    "m: I pushed 0.8289",
    "m: J turned 1 -1 -1",  # 10 N / (pi 0.8^2 kg) / 60 s, in pixels a second at 0.1 m a pixel
]
# Raised by the conversions, whose texts are theirs, and with a scale whose printed form is the C library's.
must_raise = ["m: F bad target", "m: G string", "m: G struct", "m: G set string", "m: H NaN scale"]

module = "".join(fn.text() for fn in sections + [create, pusher, pushed] + storm + [storm_create, arm])
with tempfile.TemporaryDirectory() as folder:
    got = play_physics_game(tessalune, ztpack, folder, project, module)
    if got is not None:
        for want in expected:
            check(want, want in got, "\n".join(got))
        storm_lines = [line for line in got if line.startswith("m: S ") and not line.startswith("m: S done")]
        check("every storm call answered", len(storm_lines) == STORM_LINES, f"{len(storm_lines)} of {STORM_LINES}")
        check("the storm's body kept its mass", "m: S done 1.1310" in got, str([g for g in got if "S done" in g]))
        for label in must_raise:
            lines = [line for line in got if line.startswith(label + " ")]
            check(f"{label} raises", len(lines) == 1 and "no error" not in lines[0], str(lines))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the world and body builtins and the phy_ variables answered as expected")
