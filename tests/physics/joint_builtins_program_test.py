#!/usr/bin/env python3
"""A packed game's probe calls the joint builtins from its create event: first in a room without a physics world,
then after physics_world_create(0.1) before and after it has a body of its own (a circle bound to itself at
(320, 240)), joined to a crate with a static box 100 pixels to its right. It prints what each call answers or
raises: the errors, the ids, values in pixels, degrees and radians, the gear joint's refusals, joints that are
refused (an instance joined to itself, anchors that are no numbers), a slide whose limits in use are given upper
end first (an error), and a storm of hostile arguments. Then the
game goes to a second room, whose world is a new one: the first room's joints went with its world, and the next
joint's id follows the last one given.

usage: joint_builtins_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures  # noqa: E402
from physics_game import play_physics_game  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

ANGLE, MOTOR_SPEED, MOTOR_FORCE, TRANSLATION, LENGTH_1, LENGTH_2 = 8, 7, 13, 11, 15, 16
FREQUENCY, LOWER, LIMITS, MAX_LENGTH, MAX_TORQUE, MAX_FORCE = 18, 19, 21, 22, 23, 24

sections = []


def section(name):
    global p
    p = ZtirFunction(name)
    sections.append(p)


def fmt(value):
    return p.call("string_format", value, 0, 4)


def value(joint, value_id):
    return fmt(p.call("physics_joint_get_value", joint, value_id))


section("probe_no_world")
p.caught("A distance", lambda f: f.call("physics_joint_distance_create", "%self", "@obj_crate", 0.0, 0.0, 1.0, 1.0,
                                        False))
p.caught("A delete", lambda f: f.call("physics_joint_delete", 1))
p.caught("A get", lambda f: f.call("physics_joint_get_value", 1, 0))
p.caught("A world draw", lambda f: f.call("physics_world_draw_debug", 3))
p.caught("A draw", lambda f: f.call("physics_draw_debug"))

section("probe_no_body")
p.call("physics_world_create", 0.1)
p.call("physics_world_gravity", 0.0, 0.0)
box = p.call("physics_fixture_create")
p.call("physics_fixture_set_box_shape", box, 8.0, 8.0)
p.call("physics_fixture_bind", box, "@obj_crate")
p.caught("B distance", lambda f: f.call("physics_joint_distance_create", "%self", "@obj_crate", 0.0, 0.0, 1.0, 1.0,
                                        False))
p.caught("B rope", lambda f: f.call("physics_joint_rope_create", "@obj_crate", "%self", 0.0, 0.0, 1.0, 1.0, 5.0,
                                    False))
p.caught("B gear", lambda f: f.call("physics_joint_gear_create", "%self", "@obj_crate", 1, 2, 1.0))
p.caught("B draw", lambda f: f.call("physics_draw_debug"))
p.caught("B world draw", lambda f: f.call("physics_world_draw_debug", 127))
circle = p.call("physics_fixture_create")
p.call("physics_fixture_set_circle_shape", circle, 8.0)
p.call("physics_fixture_set_density", circle, 1.0)
p.call("physics_fixture_bind", circle, "%self")

section("probe_values")
hinge = p.call("physics_joint_revolute_create", "%self", "@obj_crate", 320.0, 240.0, -30.0, 60.0, True, 0.0, 0.0,
               False, False)
p.set("%self", "hinge", hinge)
p.show("C hinge", hinge, value(hinge, 0), value(hinge, 1), value(hinge, LOWER))
p.call("physics_joint_set_value", hinge, LOWER, 45.0)
p.show("C lower", value(hinge, LOWER), p.call("physics_joint_get_value", hinge, LIMITS))
p.call("physics_joint_set_value", hinge, LIMITS, 0.5)
half = p.call("physics_joint_get_value", hinge, LIMITS)
p.call("physics_joint_set_value", hinge, LIMITS, 0.51)
p.show("C limits", half, p.call("physics_joint_get_value", hinge, LIMITS))
p.show("C other", p.call("physics_joint_get_value", hinge, MOTOR_FORCE), p.call("physics_joint_get_value", hinge, 25),
       p.call("physics_joint_get_value", hinge, -1))
rod = p.call("physics_joint_distance_create", "%self", "@obj_crate", 320.0, 240.0, 420.0, 240.0, False)
p.set("%self", "rod", rod)
p.show("C rod", rod, value(rod, LENGTH_1))
p.call("physics_joint_set_value", rod, LENGTH_1, 2.0)
p.show("C rod written", value(rod, LENGTH_1))
weld = p.call("physics_joint_weld_create", "%self", "@obj_crate", 320.0, 240.0, 90.0, 0.0, 0.0, False)
p.call("physics_joint_set_value", weld, MOTOR_SPEED, 5.0)
p.show("C weld", weld, value(weld, ANGLE), value(weld, MOTOR_SPEED))
p.caught("C motor on a rod", lambda f: f.call("physics_joint_enable_motor", rod, True))

section("probe_refusals")
p.show("C gear over a rod", p.call("physics_joint_gear_create", "%self", "@obj_crate", p.get("%self", "hinge"),
                                   p.get("%self", "rod"), 1.0))
p.call("physics_joint_delete", p.get("%self", "rod"))
p.caught("C gear over a deleted joint", lambda f: f.call("physics_joint_gear_create", "%self", "@obj_crate",
                                                         f.get("%self", "hinge"), f.get("%self", "rod"), 1.0))
p.caught("C get unknown", lambda f: f.call("physics_joint_get_value", 999, 0))
p.caught("C set unknown", lambda f: f.call("physics_joint_set_value", 999, 0, 1.0))
p.caught("C motor unknown", lambda f: f.call("physics_joint_enable_motor", 999, True))
p.caught("C delete unknown", lambda f: f.call("physics_joint_delete", 999))
p.caught("C slide range upper first", lambda f: f.call("physics_joint_prismatic_create", "%self", "@obj_crate", 320.0,
                                                      240.0, 1.0, 0.0, 10.0, -10.0, True, 5.0, 1.0, True, False))
nan = p.arithmetic("div", 0.0, 0.0)
p.show("C refused", p.call("physics_joint_revolute_create", "%self", "%self", 320.0, 240.0, 0.0, 0.0, False, 0.0,
                           0.0, False, False),
       p.call("physics_joint_distance_create", "%self", "@obj_crate", nan, 240.0, 420.0, 240.0, False),
       p.call("physics_joint_prismatic_create", "%self", "@obj_crate", 320.0, 240.0, 0.0, 0.0, 0.0, 10.0, True, 5.0,
              1.0, True, False))

section("probe_kinds")
slide = p.call("physics_joint_prismatic_create", "%self", "@obj_crate", 320.0, 240.0, 1.0, 0.0, 0.0, 10.0, True, 5.0,
               1.0, True, False)
p.show("D prismatic", slide, value(slide, TRANSLATION), value(slide, MOTOR_SPEED))
pulley = p.call("physics_joint_pulley_create", "%self", "@obj_crate", 320.0, 140.0, 420.0, 190.0, 0.0, 0.0, 0.0, 0.0,
                1.0, False)
p.show("D pulley", pulley, value(pulley, LENGTH_1), value(pulley, LENGTH_2))
wheel = p.call("physics_joint_wheel_create", "%self", "@obj_crate", 320.0, 240.0, 0.0, 1.0, True, 10.0, 2.0, 4.0, 0.7,
               False)
p.show("D wheel", wheel, value(wheel, FREQUENCY), value(wheel, MOTOR_SPEED))
friction = p.call("physics_joint_friction_create", "%self", "@obj_crate", 320.0, 240.0, 3.0, 4.0, False)
p.show("D friction", friction, value(friction, MAX_FORCE), value(friction, MAX_TORQUE))
rope = p.call("physics_joint_rope_create", "%self", "@obj_crate", 320.0, 240.0, 420.0, 240.0, 150.0, False)
p.show("D rope", rope, value(rope, MAX_LENGTH))
p.call("physics_joint_set_value", rope, MAX_LENGTH, 20.0)
p.show("D rope written", value(rope, MAX_LENGTH))
p.set("%global", "last_of_first_room", rope)
p.call("physics_joint_delete", p.get("%self", "hinge"))
p.caught("D deleted", lambda f: f.call("physics_joint_get_value", f.get("%self", "hinge"), 0))


def hostile_values(f):
    return [("nan", f.arithmetic("div", 0.0, 0.0)), ("inf", f.arithmetic("div", 1.0, 0.0)),
            ("-inf", f.arithmetic("div", -1.0, 0.0)), ("string", "x"), ("struct", f.call("json_parse", '{"a":1}')),
            ("undefined", f.call("physics_debug", False)), ("huge", 1e300), ("zero", 0.0)]


# Every argument past the two instances hostile, on instances with bodies; then every argument hostile.
STORM = [("physics_joint_distance_create", 7), ("physics_joint_rope_create", 8), ("physics_joint_revolute_create", 11),
         ("physics_joint_prismatic_create", 13), ("physics_joint_pulley_create", 12),
         ("physics_joint_wheel_create", 12), ("physics_joint_gear_create", 5), ("physics_joint_weld_create", 8),
         ("physics_joint_friction_create", 7), ("physics_joint_delete", 1), ("physics_joint_enable_motor", 2),
         ("physics_joint_get_value", 2), ("physics_joint_set_value", 3), ("physics_world_draw_debug", 1)]
storm = []
for name, count in STORM:
    fn = ZtirFunction(f"storm_{name}")
    for label, v in hostile_values(fn):
        lead = ["%self", "@obj_crate"] if name.endswith("_create") else []
        fn.caught(f"S {name} {label}",
                  lambda f, name=name, v=v, count=count, lead=lead: f.call(name, *(lead + [v] * (count - len(lead)))))
        fn.caught(f"S {name} all {label}", lambda f, name=name, v=v, count=count: f.call(name, *[v] * count))
    storm.append(fn)
# Hostile values written to every value id of a live joint of five kinds.
KINDS = ("wheel", "friction", "rope", "slide", "pulley")
writes = []
for k in range(8):
    for kind in KINDS:
        fn = ZtirFunction(f"storm_writes_{k}_{kind}")
        label, v = hostile_values(fn)[k]
        for value_id in range(26):
            fn.caught(f"W {kind} {label} {value_id}", lambda f, v=v, value_id=value_id, kind=kind: f.call(
                "physics_joint_set_value", f.get("%self", f"joint_{kind}"), value_id, v))
        writes.append(fn)
for kind, joint in (("wheel", wheel), ("friction", friction), ("rope", rope), ("slide", slide), ("pulley", pulley)):
    p.set("%self", f"joint_{kind}", joint)
STORM_LINES = 2 * 8 * len(STORM) + 8 * len(KINDS) * 26

create = ZtirFunction("probe_create")
for fn in sections + storm + writes:
    create.call(fn.name)
# The storm made joints of its own: the last id given in this room is this one's.
create.set("%global", "last_id", create.call("physics_joint_friction_create", "%self", "@obj_crate", 0.0, 0.0, 1.0,
                                             1.0, False))
create.call("room_goto", "@rm_second")

second = ZtirFunction("second_create")
second.call("physics_world_create", 0.1)
disc = second.call("physics_fixture_create")
second.call("physics_fixture_set_circle_shape", disc, 8.0)
second.call("physics_fixture_set_density", disc, 1.0)
second.call("physics_fixture_bind", disc, "%self")
second.call("physics_fixture_bind", disc, "@obj_anchor")
joint = second.call("physics_joint_distance_create", "%self", "@obj_anchor", 50.0, 50.0, 150.0, 50.0, False)
second.show("E next id", second.arithmetic("sub", joint, second.get("%global", "last_id")),
            second.call("string_format", second.call("physics_joint_get_value", joint, LENGTH_1), 0, 4))
second.caught("E first room's joint", lambda f: f.call("physics_joint_get_value", f.get("%global",
                                                                                       "last_of_first_room"), 0))
second.call("game_end", 0)

project = {
    "name": "Joint Builtins",
    "scripts": [{"source": "probe.zasm"}],
    "objects": [{"name": "obj_crate", "visible": False},
                {"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "probe_create"}]},
                {"name": "obj_anchor", "visible": False},
                {"name": "obj_second", "visible": False,
                 "events": [{"event": "ev_create", "function": "second_create"}]}],
    "rooms": [{"name": "rm_first", "width": 640, "height": 480,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_crate", "x": 420, "y": 240},
                                         {"object": "obj_probe", "x": 320, "y": 240}]}]},
              {"name": "rm_second", "width": 640, "height": 480,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_anchor", "x": 150, "y": 50},
                                         {"object": "obj_second", "x": 50, "y": 50}]}]}],
}

NO_WORLD = "The current room does not have a physics world representation"
NO_BODY = "An instance does not have an associated physics representation"
NO_JOINT = "A joint does not exist"
expected = [
    f"m: A distance Error: {NO_WORLD}",
    f"m: A delete Error: {NO_WORLD}",
    f"m: A get Error: {NO_JOINT}",
    f"m: A world draw Error: {NO_WORLD}",
    f"m: A draw Error: {NO_WORLD}",
    f"m: B distance Error: physics_joint_distance_create: {NO_BODY}",
    f"m: B rope Error: physics_rope_distance_create: {NO_BODY}",
    f"m: B gear Error: physics_joint_gear_create: {NO_BODY}",
    "m: B draw no error",
    "m: B world draw no error",
    "m: C hinge 1 320.0000 240.0000 -30.0000",
    "m: C lower 45.0000 1",
    "m: C limits 0 1",
    "m: C other 0 0 0",
    "m: C rod 2 100.0000",
    "m: C rod written 20.0000",
    "m: C weld 3 -1.5708 0.0000",
    "m: C motor on a rod no error",
    "m: C gear over a rod -1",
    f"m: C gear over a deleted joint Error: {NO_JOINT}",
    f"m: C get unknown Error: {NO_JOINT}",
    f"m: C set unknown Error: {NO_JOINT}",
    f"m: C motor unknown Error: {NO_JOINT}",
    "m: C delete unknown no error",
    "m: C slide range upper first Error: physics_joint_prismatic_create: the lower translation limit 10 is above "
    "the upper limit -10",
    "m: C refused -1 -1 -1",
    "m: D prismatic 4 0.0000 1.0000",
    "m: D pulley 5 100.0000 50.0000",
    "m: D wheel 6 4.0000 2.0000",
    "m: D friction 7 3.0000 4.0000",
    "m: D rope 8 150.0000",
    "m: D rope written 200.0000",
    f"m: D deleted Error: {NO_JOINT}",
    "m: E next id 1 100.0000",
    f"m: E first room's joint Error: {NO_JOINT}",
]

module = "".join(fn.text() for fn in sections + storm + writes + [create, second])
with tempfile.TemporaryDirectory() as folder:
    got = play_physics_game(tessalune, ztpack, folder, project, module)
    if got is not None:
        for want in expected:
            check(want, want in got, "\n".join(l for l in got if not l.startswith(("m: S ", "m: W "))))
        storm_lines = [line for line in got if line.startswith(("m: S ", "m: W "))]
        check("every storm call answered", len(storm_lines) == STORM_LINES, f"{len(storm_lines)} of {STORM_LINES}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the joint builtins answered as expected")
