#!/usr/bin/env python3
"""A packed game's create event reaches every member of ZT3D_Vec2, ZT3D_Vec3, ZT3D_Vec4 and ZT3D_Euler
through the classes' prototypes and class objects: for each member in registration order it prints the
member's `length` and the result of one call (numbers printed exactly with string_format), and for each
accessor what it reads and stores; then it catches the classes' failures and goes on. The lines must equal
the ones worked out here: the member lists and counts of the classes' member tables, and the values of
vector_oracle.py's float32 model (or, for the members it has no row for, values worked out by hand below).

usage: vector_rows_program_test.py TESSALUNE ZTPACK   (run with a python3 that has numpy)"""
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import vector_oracle as model  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
f32 = np.float32

# ---- The members in registration order, with their registered counts ("acc" marks an accessor).


def components_head(n):
    """The accessors, the setters and `set` of a class of n components, x first."""
    names = "xyzw"[:n]
    return [f"acc {c}" for c in names] + [f"set{c.upper()} 1" for c in names] + [f"set {n}"]


# The runs of members that the three vector classes register alike, each written once.
COMMON_HEAD = ["setScalar 1", "setComponent 2", "getComponent 1", "setLength 1"]
ADD = ["add 1", "addScalar 1", "addScaledVector 2", "addVectors 2"]
CLAMP = ["clamp 2", "clampScalar 2", "clampLength 2", "ceil 0"]
DISTANCE = ["distanceTo 1", "distanceToSquared 1", "divide 1", "divideScalar 1"]
EQUALS = ["equals 1", "equalsEpsilon 1"]
FROM = ["fromArray 1", "fromBufferAttribute 2"]
MEASURE = ["isFinite 0", "length 0", "lengthSq 0", "lerp 2", "lerpVectors 3", "maxComponent 0", "max 1"]
MANHATTAN = ["manhattanDistanceTo 1", "manhattanLength 0"]
MIN = ["minComponent 0", "min 1", "multiply 1"]
SCALE = ["multiplyScalar 1", "negate 0", "normalize 0", "normalizeSafe 0"]
SUB = ["subScalar 1", "subVectors 2", "toArray 0"]
MADE = ["new 0", "static:zero 0", "static:one 0"]
MEMBERS = {
    "Vec2": components_head(2) + COMMON_HEAD + ["abs 0"] + ADD + ["applyMatrix3 1", "angleTo 1", "angle 0"] +
    CLAMP + ["clone 0", "copy 1"] + DISTANCE + ["dot 1", "cross 1"] + EQUALS + ["floor 0"] + FROM + ["frac 0"] +
    MEASURE + MANHATTAN + MIN + SCALE + ["projectOnVector 1", "random 0", "reflect 1", "refract 2", "round 0",
                                         "rotateAround 2", "roundToZero 0", "sub 1"] +
    SUB + MADE + ["static:right 0", "static:up 0"],
    "Vec3": components_head(3) + COMMON_HEAD + [
        "setFromEuler 1", "setFromSphericalCoords 3", "setFromSpherical 1", "setFromCylindricalCoords 3",
        "setFromCylindrical 1", "setFromMatrixPosition 1", "setFromMatrixScale 1", "setFromMatrixColumn 2",
        "setFromMatrix3Column 2", "abs 0", "clone 0", "copy 1"] + ADD + [
        "applyAxisAngle 2", "applyEuler 1", "applyQuaternion 1", "applyMatrix4 1", "applyMatrix3 1",
        "applyNormalMatrix 1", "angleTo 1", "barycentric 4"] + CLAMP + ["cross 1"] + DISTANCE + ["sub 1", "dot 1"] +
    EQUALS + FROM + ["floor 0", "frac 0"] + MEASURE + MANHATTAN + MIN + ["multiplyVectors 2"] +
    SCALE + ["orthonormalize 1", "projectOnVector 1", "project 1", "unproject 1", "projectOnPlane 1", "reflect 1",
             "refract 2", "reject 1", "round 0", "random 0", "randomDirection 0", "roundToZero 0",
             "crossVectors 2"] +
    SUB + ["transformDirection 1"] + MADE + ["static:forward 0", "static:right 0", "static:up 0"],
    "Vec4": components_head(4) + COMMON_HEAD + [
        "setFromMatrixPosition 1", "setAxisAngleFromQuaternion 1", "setAxisAngleFromRotationMatrix 1", "abs 0"] +
    ADD + ["applyMatrix4 1"] + CLAMP + ["clone 0", "copy 1"] + DISTANCE + ["dot 1"] + EQUALS + ["floor 0"] + FROM +
    ["frac 0"] + MEASURE + ["manhattanLength 0"] + MIN + SCALE + ["round 0", "random 0", "roundToZero 0", "sub 1"] +
    SUB + ["toVec3 0"] + MADE,
    "Euler": ["acc x", "acc y", "acc z", "acc order", "setX 1", "setY 1", "setZ 1", "setOrder 1", "set 3",
              "clone 0", "copy 1", "equals 1", "new 0"],
}
SIZES = {"Vec2": 2, "Vec3": 3, "Vec4": 4, "Euler": 3}
NAMES = "xyzw"

# ---- The game's side: one function per member, printing "m: <label> <values>".


def number_text(value):
    return "%.60f" % float(value)


def new(f, cls, *values):
    """new ZT3D_<cls>(values...), the class read before the values are loaded."""
    return f.call("@@ZTL_New@@", f.get("%global", "ZT3D_" + cls), *values)


def vector(f, cls, values):
    """new ZT3D_<cls> of the values as reals."""
    return new(f, cls, *[float(v) for v in values])


def method(f, owner, name, *args):
    """owner.name(args...), the method read before its arguments are loaded."""
    return f.method(owner, name, *args, read_first=True)


def same_flag(f, a, b):
    """A register holding whether the two registers are equal."""
    flag = f.temp()
    f.body += [f"  eq {a}, {b}", f"  movcc {flag}"]
    return flag


def exact(f, register):
    """The register's value as text of 60 decimals."""
    return f.call("string_format", register, 0, 60)


def components(f, label, object_register, count):
    """Prints the first count components of the object exactly."""
    f.show(label, *[exact(f, f.get(object_register, NAMES[i])) for i in range(count)])


def matrix3(member, m):
    """A ZT3D_Matrix3 holding the column-major floats m, made by its constructor (rows first)."""
    return new(member, "Matrix3", *[float(m[3 * c + r]) for r in range(3) for c in range(3)])


# ---- Each member's call and what it must print.

rng_draws = [1]


def draw():
    """The next value of the maths classes' random generator, divided by 32767."""
    rng_draws[0] = (rng_draws[0] * 1103515245 + 12345) % (1 << 64)
    return f32(((rng_draws[0] // 65536) % 32768)) / f32(32767)


def argument(member, cls, kind, value):
    """The script value standing for a model argument."""
    if kind == "V":
        return vector(member, cls, value)
    if kind in ("S", "T", "A", "P", "C4", "C3"):
        return float(value)
    if kind in ("M4", "R"):
        # set takes the elements row by row; the model's are column by column.
        m = new(member, "Matrix4")
        method(member, m, "set", *[float(value[4 * c + r]) for r in range(4) for c in range(4)])
        return m
    if kind == "M3":
        return matrix3(member, value)
    if kind == "Q":
        return vector(member, "Quaternion", value)
    if kind == "E":
        return new(member, "Euler", *[float(v) for v in value[:3]], value[3])
    raise AssertionError(kind)


def model_call(member, cls, name, label, expected):
    """A member the float32 model has a row for: random inputs from the model's own generators."""
    n = SIZES[cls]
    body, kinds = next((b, k) for m, b, k, _ in model.MEMBERS[cls] if m == name)
    receiver = model.vector(n)
    values, words = [], []
    for kind in kinds.split():
        value, _ = model.token(kind, n)
        values.append(value)
        words.append(argument(member, cls, kind, value))
    r = vector(member, cls, receiver)
    result = method(member, r, name, *words)
    with np.errstate(all="ignore"):
        kind, value = body(receiver, values)
    if kind == "r":
        member.show(label + " same", same_flag(member, result, r))
        components(member, label, r, n)
        expected += [f"{label} same 1", f"{label} " + " ".join(number_text(v) for v in value)]
    elif kind == "o":
        member.show(label + " same", same_flag(member, result, r))
        components(member, label, result, n)
        components(member, label + " receiver", r, n)
        expected += [f"{label} same 0", f"{label} " + " ".join(number_text(v) for v in value),
                     f"{label} receiver " + " ".join(number_text(v) for v in receiver)]
    elif kind == "b":
        member.show(label, result)
        expected.append(f"{label} {1 if value else 0}")
    else:
        member.show(label, exact(member, result))
        expected.append(f"{label} {number_text(value)}")


def hand_call(member, cls, name, label, expected):
    """The members the model has no row for, with values worked out by hand."""
    n = SIZES[cls]
    start = [f32(v) for v in (1.5, -2.25, 3.0, 0.1)[:n]]
    r = vector(member, cls, start) if cls != "Euler" else new(member, "Euler", 1.5, -2.25, 3.0, "yxz")
    word = lambda values: " ".join(number_text(v) for v in values)  # noqa: E731

    def receiver_is(values, result=None, same=True):
        if result is not None:
            member.show(label + " same", same_flag(member, result, r))
            expected.append(f"{label} same {1 if same else 0}")
        components(member, label, r, n)
        expected.append(f"{label} {word(values)}")

    if name in ("setX", "setY", "setZ", "setW"):
        result = method(member, r, name, 0.1)
        member.show(label + " result", result)
        expected.append(f"{label} result undefined")
        values = list(start)
        values["XYZW".index(name[3])] = f32(0.1)
        receiver_is(values)
    elif name == "set" and cls == "Euler":
        receiver_is([f32(4), f32(5), f32(6)], method(member, r, "set", 4.0, 5.0, 6.0))
        member.show(label + " order", member.get(r, "order"))
        method(member, r, "set", 4.0, 5.0, 6.0, "zxy")
        member.show(label + " order", member.get(r, "order"))
        expected += [f"{label} order YXZ", f"{label} order ZXY"]
    elif name == "set":
        values = [f32(v) for v in (7.5, -8.0, 9.25, 0.3)[:n]]
        receiver_is(values, method(member, r, "set", *[float(v) for v in values]))
    elif name == "setComponent":
        receiver_is(start[:1] + [f32(0.2)] + start[2:], method(member, r, "setComponent", 1, 0.2))
    elif name == "getComponent":
        member.show(label, exact(member, method(member, r, "getComponent", n - 1)))
        expected.append(f"{label} {number_text(start[n - 1])}")
    elif name == "setOrder":
        member.show(label + " result", method(member, r, "setOrder", "xzy"))
        member.show(label, member.get(r, "order"))
        expected += [f"{label} result undefined", f"{label} XZY"]
    elif name == "clone":
        result = method(member, r, "clone")
        member.show(label + " same", same_flag(member, result, r))
        components(member, label, result, n)
        expected += [f"{label} same 0", f"{label} {word(start)}"]
        if cls == "Euler":
            member.show(label + " order", member.get(result, "order"))
            expected.append(f"{label} order YXZ")
    elif name == "copy":
        source = [f32(-1), f32(0.5), f32(2), f32(8)][:n]
        src = vector(member, cls, source) if cls != "Euler" else new(member, "Euler", -1.0, 0.5, 2.0, "zyx")
        receiver_is(source, method(member, r, "copy", src))
        if cls == "Euler":
            member.show(label + " order", member.get(r, "order"))
            expected.append(f"{label} order ZYX")
    elif name == "equals" and cls == "Euler":
        member.show(label, method(member, r, "equals", new(member, "Euler", 1.5, -2.25, 3.0, "YXZ")))
        member.show(label, method(member, r, "equals", new(member, "Euler", 1.5, -2.25, 3.0, "XYZ")))
        expected += [f"{label} 1", f"{label} 0"]
    elif name == "setFromEuler":
        receiver_is([f32(0.25), f32(-1), f32(7)], method(member, r, name, new(member, "Euler", 0.25, -1.0, 7.0)))
    elif name in ("setFromSpherical", "setFromCylindrical"):
        args = [f32(2.5), f32(0.75), f32(-1.25)]
        array = member.call("array_create", 0)
        for i, v in enumerate(args):
            member.call("array_push", array, float(v))
        body = model.m_spherical if name == "setFromSpherical" else model.m_cylindrical
        receiver_is(body(start, args)[1], method(member, r, name, array))
    elif name in ("fromArray", "fromBufferAttribute"):
        values = [f32(0.5 * i - 3) for i in range(2 * n + 2)]
        array = member.call("array_create", 0)
        for v in values:
            member.call("array_push", array, float(v))
        first = 1 if name == "fromArray" else n  # element offset 1; index 1 with the default stride n
        receiver_is(values[first:first + n], method(member, r, name, array, 1))
    elif name == "toArray":
        result = method(member, r, "toArray")
        member.show(label, *[exact(member, member.call("array_get", result, i)) for i in range(n)])
        member.show(label + " count", member.call("array_length", result))
        expected += [f"{label} {word(start)}", f"{label} count {n}"]
    elif name == "random":
        receiver_is([draw() for _ in range(n)], method(member, r, "random"))
    elif name == "randomDirection":
        draw(), draw()
        result = method(member, r, "randomDirection")
        member.show(label + " same", same_flag(member, result, r))
        member.show(label + " length", member.call("string_format", method(member, r, "length"), 0, 5))
        expected += [f"{label} same 1", f"{label} length 1.00000"]
    elif name == "toVec3":
        result = method(member, r, "toVec3")
        components(member, label, result, 3)
        member.show(label + " is Vec3", same_flag(member, member.get(result, "lengthSq"),
                                                      member.get(new(member, "Vec3"), "lengthSq")))
        expected += [f"{label} {word(start[:3])}", f"{label} is Vec3 1"]
    else:
        raise AssertionError(f"{cls}.{name}")


def constructed(member, cls, label, expected):
    cases = {"Vec2": [([5.0], [5, 5]), ([1.0, 2.0], [1, 2])],
             "Vec3": [([1.0, 2.0], [1, 2, 1]), ([], [0, 0, 0])],
             "Vec4": [([1.0, 2.0, 3.0], [1, 2, 3, 1]), ([0.1], [0.1] * 4)],
             "Euler": [([1.0], [1, 0, 0]), ([1.0, 2.0, 3.0, "zyx"], [1, 2, 3])]}[cls]
    for args, values in cases:
        made = new(member, cls, *args)
        components(member, label, made, SIZES[cls])
        expected.append(f"{label} " + " ".join(number_text(f32(v)) for v in values))
        if cls == "Euler":
            member.show(label + " order", member.get(made, "order"))
            expected.append(f"{label} order {'ZYX' if len(args) == 4 else 'XYZ'}")


STATICS = {"zero": [0, 0, 0, 0], "one": [1, 1, 1, 1], "right": [1, 0, 0], "up": [0, 1, 0], "forward": [0, 0, 1]}


def accessor(member, cls, name, label, expected):
    start = [1.5, -2.25, 3.0, 0.1][:SIZES[cls]]
    r = new(member, cls, *start) if cls != "Euler" else new(member, "Euler", *start, "yxz")
    if name == "order":
        member.show(label + " get", member.get(r, "order"))
        member.set(r, "order", "zyx")
        member.show(label + " set", member.get(r, "order"))
        expected += [f"{label} get YXZ", f"{label} set ZYX"]
        return
    member.show(label + " get", exact(member, member.get(r, name)))
    member.set(r, name, 0.1)
    member.show(label + " set", exact(member, member.get(r, name)))
    i = NAMES.index(name)
    expected += [f"{label} get {number_text(f32(start[i]))}", f"{label} set {number_text(f32(0.1))}"]


def build():
    functions, expected = [], []
    for cls, members in MEMBERS.items():
        modelled = {m for m, _, _, _ in model.MEMBERS.get(cls, [])}
        for row in members:
            name, count = row.split()
            member = ZtirFunction(f"t{len(functions)}")
            label = f"{cls}.{name.replace('static:', '')}"
            if name == "acc":
                accessor(member, cls, count, f"{cls}.{count}", expected)
            elif name == "new":
                constructed(member, cls, label, expected)
            elif name.startswith("static:"):
                static = name[len("static:"):]
                holder = member.get("%global", "ZT3D_" + cls)
                member.show(label + " length", member.get(member.get(holder, static), "length"))
                a, b = method(member, holder, static), method(member, holder, static)
                member.show(label + " fresh", same_flag(member, a, b))
                components(member, label, a, SIZES[cls])
                expected += [f"{label} length {count}", f"{label} fresh 0",
                             f"{label} " + " ".join(number_text(f32(v)) for v in STATICS[static][:SIZES[cls]])]
            else:
                prototype = member.get("%global", f"[[ZT3D_{cls}]]")
                member.show(label + " length", member.get(member.get(prototype, name), "length"))
                expected.append(f"{label} length {count}")
                if name in modelled:
                    model_call(member, cls, name, label, expected)
                else:
                    hand_call(member, cls, name, label, expected)
            functions.append(member)
    return functions, expected


def failures_caught(functions, expected):
    """The classes' failures reach the game as errors it catches, and the game goes on: the bodies'
    RangeErrors and TypeErrors as error objects, the bindings' arity and argument errors as strings."""
    g = ZtirFunction("caught")
    v2, v3 = new(g, "Vec2", 1.0, 2.0), new(g, "Vec3", 1.0, 2.0, 3.0)
    array = g.call("array_create", 0)
    cases = [
        ("Vec3.getComponent 3", lambda f: method(f, v3, "getComponent", 3),
         "RangeError", "Vec3 component index out of range"),
        ("Vec2.fromBufferAttribute -1", lambda f: method(f, v2, "fromBufferAttribute", array, -1),
         "RangeError", "Vec2 index must be non-negative"),
        ("Vec3.fromBufferAttribute stride 0", lambda f: method(f, v3, "fromBufferAttribute", array, 1, 0),
         "RangeError", "Vec3 stride must be positive"),
        ("Vec3.setFromMatrixColumn 4", lambda f: method(f, v3, "setFromMatrixColumn", new(f, "Matrix4"), 4),
         "RangeError", "Matrix column component index out of range"),
        ("Vec2.add Vec3", lambda f: method(f, v2, "add", v3), "TypeError", "rhs is not a Vec2!"),
        ("Euler.copy Vec3", lambda f: method(f, new(f, "Euler"), "copy", v3), "TypeError", "src is not an Euler!"),
        ("Vec2.fromArray short", lambda f: method(f, v2, "fromArray", array), "Error", "index out of range"),
    ]
    for label, act, kind, text in cases:
        g.caught(label + " kind", act, "name")
        g.caught(label, act, "message")
        expected += [f"{label} kind {kind}", f"{label} {text}"]
    thrown = [
        ("Vec3.set 2", lambda f: method(f, v3, "set", 1.0, 2.0),
         "at least 3 arguments required in call to 'set', got 2"),
        ("Vec3.getComponent a", lambda f: method(f, v3, "getComponent", "a"),
         "argument 'index' was invalid in call to 'getComponent': Error: unable to convert string \"a\" to integer"),
        ("Vec3.fromArray s", lambda f: method(f, v3, "fromArray", "s"),
         "argument 'source' was invalid in call to 'fromArray': TypeError: type error"),
    ]
    for label, act, text in thrown:
        g.caught(label, act)
        expected.append(f"{label} {text}")
    # Nothing failed half-way: the receivers are as they were made.
    components(g, "Vec2 after", v2, 2)
    components(g, "Vec3 after", v3, 3)
    expected += ["Vec2 after " + " ".join(number_text(v) for v in (1, 2)),
                 "Vec3 after " + " ".join(number_text(v) for v in (1, 2, 3))]
    functions.append(g)


functions, expected = build()
failures_caught(functions, expected)
create = ZtirFunction("vectors_create")
for f in functions:
    create.call(f.name)
create.call("game_end", 0)
module = "".join(f.text() for f in functions) + create.text()

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "vectors.zasm"), "w") as f:
        f.write(module)
    project = {"name": "Vector Rows", "scripts": [{"source": "vectors.zasm"}],
               "objects": [{"name": "obj_vectors", "events": [{"event": "ev_create", "function": "vectors_create"}]}],
               "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                          "layers": [{"name": "Instances", "type": "instances",
                                      "instances": [{"object": "obj_vectors", "x": 0, "y": 0}]}]}]}
    wad = pack_project(ztpack, folder, project, "vectors.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-3000:]}")
        got = [line[len("m: "):] for line in output.splitlines() if line.startswith("m: ")]
        for i, (g, e) in enumerate(zip(got, expected)):
            if g != e:
                check("line %d" % (i + 1), False, f"\n  printed: {g}\n  wanted:  {e}")
        check("line count", len(got) == len(expected), f"printed {len(got)}, wanted {len(expected)}\n"
              f"{output[-3000:] if len(got) < len(expected) else ''}")

if failures:
    print("\n".join(failures[:40]))
    sys.exit(1)
print("ok: %d members, %d lines" % (sum(len(m) for m in MEMBERS.values()), len(expected)))
