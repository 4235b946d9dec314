#!/usr/bin/env python3
"""A packed game reaches the quaternion, dual-quaternion and matrix classes through their rows: it prints the
`length` of every member and static of ZT3D_Quaternion, ZT3D_DualQuaternion, ZT3D_Matrix2, ZT3D_Matrix3 and
ZT3D_Matrix4; interpolates a rotation with `slerp` and with the flat `slerpFlat`; composes two rigid
transforms with dual quaternions; and builds a camera (`lookAt`, static `perspective`) through which it
projects the eight corners of a cube; then it catches the flat forms', the classes' and the projection's
failures and goes on. The counts must be the classes' member tables; the rotations must be
quaternion_oracle.py's float32 values (within 2 ulp where sines enter), and the projected corners a
right-handed view and a depth 0..1 perspective worked out here in double precision (within 1e-5).

usage: rotation_rows_program_test.py TESSALUNE ZTPACK   (run with a python3 that has numpy)"""
import math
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
import quaternion_oracle as qm  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
f32 = np.float32

# Every member's registered count, in registration order; "static" marks those on the class object.
COUNTS = {
    "Quaternion": "setX 1, setY 1, setZ 1, setW 1, set 4, fromArray 1, fromBufferAttribute 2, toArray 0, toJSON 0, "
                  "identity 0, setFromEuler 1, setFromAxisAngle 2, setFromRotationMatrix 1, setFromUnitVectors 2, "
                  "clone 0, copy 1, add 1, angleTo 1, conjugate 0, normalize 0, normalizeSafe 0, multiply 1, "
                  "premultiply 1, multiplyQuaternions 2, dot 1, equals 1, equalsEpsilon 1, exp 0, getAngle 0, "
                  "getAxis 0, invert 0, length 0, lengthSq 0, lerp 2, log 0, nlerp 2, rotate 1, rotateTowards 2, "
                  "multiplyScalar 1, slerp 2, slerpQuaternions 3, random 0, toAxisAngle 0, toEuler 0, toMatrix 0, "
                  "static identity 0, static fromEuler 3, static fromAxisAngle 2, static fromLookRotation 2, "
                  "static fromMatrix 1, static fromToRotation 2, static slerpFlat 7, static multiplyQuaternionsFlat 6",
    "DualQuaternion": "setReal 1, setDual 1, add 1, clone 0, conjugate 0, copy 1, dot 1, equals 1, equalsEpsilon 1, "
                      "exp 0, getRotation 0, getTranslation 0, invert 0, length 0, lengthSq 0, log 0, multiply 1, "
                      "normalize 0, normalizeSafe 0, pow 1, multiplyScalar 1, sclerp 2, toMatrix 0, decompose 2, "
                      "transformPoint 1, transformVector 1, static identity 0, static fromRealDual 2, "
                      "static fromTranslationRotation 2, static fromMatrix 1",
    "Matrix2": "set 4, identity 0, fromArray 1, clone 0, copy 1, determinant 0, equals 1, equalsEpsilon 1, "
               "isIdentity 0, invert 0, transpose 0, toArray 0, multiply 1, multiplyMatrices 2, multiplyScalar 1, "
               "premultiply 1, addComponentwise 1, subComponentwise 1, mulComponentwise 1, makeRotation 1, "
               "rotate 1, makeScale 2, scale 2, transformVector 1, setFromMatrix3 1, setFromMatrix4 1",
    "Matrix3": "set 9, identity 0, clone 0, copy 1, determinant 0, equals 1, equalsEpsilon 1, isIdentity 0, "
               "extractBasis 3, fromArray 1, getNormalMatrix 1, invert 0, makeRotation 1, makeScale 2, "
               "makeTranslation 2, multiply 1, multiplyMatrices 2, multiplyScalar 1, addComponentwise 1, "
               "subComponentwise 1, mulComponentwise 1, premultiply 1, rotate 1, scale 2, setFromMatrix4 1, "
               "setFromMatrix3 1, getMaxScaleOnAxis 0, setUvTransform 7, toArray 0, translate 2, transpose 0, "
               "transposeIntoArray 1",
    "Matrix4": "addComponentwise 1, fromArray 1, toArray 0, clone 0, copy 1, copyPosition 1, decompose 3, "
               "determinant 0, equalsEpsilon 1, equals 1, extractBasis 3, extractRotation 1, getRotation 0, "
               "getScale 0, getTranslation 0, identity 0, isIdentity 0, transformPoint 1, transformVector 1, "
               "transformDirection 1, multiply 1, multiplyMatrices 2, multiplyScalar 1, premultiply 1, "
               "mulComponentwise 1, rotateEuler 1, rotateQuat 1, rotateX 1, rotateY 1, rotateZ 1, scale 1, "
               "scaleComponentwise 1, set 16, setPosition 1, setFromMatrix3 1, getMaxScaleOnAxis 0, "
               "subComponentwise 1, toEuler 0, invert 0, makeTranslation 3, makeRotationX 1, makeRotationY 1, "
               "makeRotationZ 1, makeRotationAxis 2, makeRotationFromQuaternion 1, makeRotationFromEuler 1, "
               "makeBasis 3, makeScale 3, makeShear 6, makePerspective 6, makeOrthographic 6, lookAt 3, "
               "compose 3, translate 1, transpose 0, static identity 0, static lookAt 3, static perspective 4, "
               "static perspectiveFov 5, static orthographic 4",
}


def new(f, cls, *values):
    """new ZT3D_<cls>(values...), the class read before the values are loaded."""
    return f.call("@@ZTL_New@@", f.get("%global", "ZT3D_" + cls), *values)


def method(f, owner, name, *args):
    """owner.name(args...), the method read before its arguments are loaded."""
    return f.method(owner, name, *args, read_first=True)


def exact(f, register):
    """The register's value as text of 60 decimals."""
    return f.call("string_format", register, 0, 60)


def fields(f, label, obj, names):
    """Prints the object's fields exactly."""
    f.show(label, *[exact(f, f.get(obj, n)) for n in names])


def elements(f, label, array, count):
    """Prints the array's first count elements exactly."""
    f.show(label, *[exact(f, f.call("array_get", array, i)) for i in range(count)])


functions = []
expected_counts = []
numbers = {}  # label -> model values (compared within a tolerance)

# ---- Every member's length.
for cls, text in COUNTS.items():
    g = ZtirFunction(f"counts_{cls}")
    prototype = g.get("%global", f"[[ZT3D_{cls}]]")
    holder = g.get("%global", f"ZT3D_{cls}")
    for row in text.split(", "):
        words = row.split()
        owner = holder if words[0] == "static" else prototype
        name, count = words[-2], words[-1]
        label = f"{cls}.{'static ' if words[0] == 'static' else ''}{name}"
        g.show(label + " length", g.get(g.get(owner, name), "length"))
        expected_counts.append(f"{label} length {count}")
    functions.append(g)

# ---- A rotation interpolated by slerp and by slerpFlat.
XYZW = ["x", "y", "z", "w"]
half = math.sqrt(0.5)
q0 = qm.q32([0.0, 0.0, 0.0, 1.0])
q1 = qm.q32([0.0, float(f32(half)), 0.0, float(f32(half))])  # a quarter turn about y
t = f32(0.3)
g = ZtirFunction("rotations")
a = new(g, "Quaternion", *[float(c) for c in q0])
b = new(g, "Quaternion", *[float(c) for c in q1])
fields(g, "slerp", method(g, a, "slerp", b, float(t)), XYZW)
numbers["slerp"] = qm.S(q0, q1, t)
dst = g.call("array_create", 0)
src0 = g.call("array_create", 0)
src1 = g.call("array_create", 0)
for array, q in ((src0, q0), (src1, q1)):
    for c in q:
        g.call("array_push", array, float(c))
elements(g, "slerpFlat", method(g, g.get("%global", "ZT3D_Quaternion"), "slerpFlat", dst, 0, src0, 0, src1, 0,
                                  float(t)), 4)
numbers["slerpFlat"] = qm.S(q0, q1, t)

# ---- Two rigid transforms composed: first = (1, 2, 3) after a quarter turn about z, second = (0, 1, 0)
# after an eighth turn about x; first times second applies the second, then the first.
rz = qm.q32([0.0, 0.0, float(f32(half)), float(f32(half))])
rx = qm.q32([float(f32(math.sin(math.pi / 8))), 0.0, 0.0, float(f32(math.cos(math.pi / 8)))])
t1, t2 = qm.q32([1, 2, 3, 0])[:3], qm.q32([0, 1, 0, 0])[:3]
dq = g.get("%global", "ZT3D_DualQuaternion")
first = method(g, dq, "fromTranslationRotation", new(g, "Vec3", 1.0, 2.0, 3.0), new(g, "Quaternion", *map(float, rz)))
second = method(g, dq, "fromTranslationRotation", new(g, "Vec3", 0.0, 1.0, 0.0), new(g, "Quaternion", *map(float, rx)))
both = method(g, method(g, first, "clone"), "multiply", second)
fields(g, "composed real", g.get(both, "real"), XYZW)
fields(g, "composed dual", g.get(both, "dual"), XYZW)
fields(g, "composed translation", method(g, both, "getTranslation"), ["x", "y", "z"])
fields(g, "composed point", method(g, both, "transformPoint", new(g, "Vec3", 1.0, 1.0, 1.0)), ["x", "y", "z"])
composed = qm.dmul(qm.B(t1, rz), qm.B(t2, rx))
numbers["composed real"] = composed[:4]
numbers["composed dual"] = composed[4:]
numbers["composed translation"] = qm.T(composed)
numbers["composed point"] = qm.dtransform(composed, qm.q32([1, 1, 1, 0])[:3], True)
functions.append(g)

# ---- A camera: the view from (4, 3, 5) toward (0, 0.5, 0) with up +y, then a perspective of 60 degrees at
# aspect 1.5 between 0.5 and 50; the eight corners of the cube [-1, 1]^3 projected through both.
eye, target, up = np.array([4.0, 3.0, 5.0]), np.array([0.0, 0.5, 0.0]), np.array([0.0, 1.0, 0.0])
fov, aspect, near, far = float(f32(math.pi / 3)), 1.5, 0.5, 50.0
c = ZtirFunction("camera")
m4 = c.get("%global", "ZT3D_Matrix4")
view = method(c, m4, "lookAt", new(c, "Vec3", *eye), new(c, "Vec3", *target), new(c, "Vec3", *up))
projection = method(c, m4, "perspective", fov, aspect, near, far)
both_m = method(c, new(c, "Matrix4"), "multiplyMatrices", projection, view)
forward = (target - eye) / np.linalg.norm(target - eye)
side = np.cross(forward, up)
side /= np.linalg.norm(side)
upward = np.cross(side, forward)
V = np.identity(4)
V[0, :3], V[1, :3], V[2, :3] = side, upward, -forward
V[:3, 3] = -V[:3, :3] @ eye
f = 1.0 / math.tan(fov / 2)
P = np.zeros((4, 4))
P[0, 0], P[1, 1] = f / aspect, f
P[2, 2], P[2, 3] = far / (near - far), near * far / (near - far)
P[3, 2] = -1.0
for corner in [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]:
    label = "corner %d %d %d" % corner
    fields(c, label, method(c, new(c, "Vec3", *map(float, corner)), "applyMatrix4", both_m), ["x", "y", "z"])
    h = P @ V @ np.array([*corner, 1.0])
    numbers[label] = h[:3] / h[3]
functions.append(c)

# ---- Failures the game catches before it goes on: the flat forms' offsets and short sources, a wrong class,
# the coordinate system, a decomposition stopped half-way; the arrays and values they were given stay as they
# were.
texts = []
k = ZtirFunction("caught")
quaternion, matrix = k.get("%global", "ZT3D_Quaternion"), new(k, "Matrix4")
flat_dst, three = k.call("array_create", 0), k.call("array_create", 0)
for value in (0.0, 0.0, 1.0):
    k.call("array_push", three, value)
q = new(k, "Quaternion")
moved = method(k, new(k, "Matrix4"), "makeTranslation", 4.0, 5.0, 6.0)
position, scale = new(k, "Vec3"), new(k, "Vec3", 9.0)
for label, act, kind, text in [
        ("slerpFlat dstOffset -1", lambda f: method(f, quaternion, "slerpFlat", flat_dst, -1, three, 0, three, 0, 0.5),
         "RangeError", "dstOffset must be non-negative"),
        ("multiplyQuaternionsFlat srcOffset1 -1",
         lambda f: method(f, quaternion, "multiplyQuaternionsFlat", flat_dst, 0, three, 0, three, -1),
         "RangeError", "srcOffset1 must be non-negative"),
        ("multiplyQuaternionsFlat three numbers",
         lambda f: method(f, quaternion, "multiplyQuaternionsFlat", flat_dst, 0, three, 0, three, 0),
         "Error", "index out of range"),
        ("Quaternion.multiply Vec3", lambda f: method(f, q, "multiply", new(f, "Vec3")), "TypeError",
         "Not a Quaternion!"),
        ("Matrix4.makePerspective 1999",
         lambda f: method(f, matrix, "makePerspective", -1.0, 1.0, 1.0, -1.0, 1.0, 10.0, 1999),
         "Error", "Unsupported coordinateSystem value"),
        ("Matrix4.decompose Vec3 Vec3 Vec3", lambda f: method(f, moved, "decompose", position, new(f, "Vec3"), scale),
         "TypeError", "Not a Quaternion!")]:
    k.caught(f"caught {label} kind", act, "name")
    k.caught(f"caught {label}", act, "message")
    texts += [f"caught {label} kind {kind}", f"caught {label} {text}"]
k.show("caught: flat dst elements", k.call("array_length", flat_dst))
k.show("caught: quaternion", *[k.get(q, n) for n in XYZW])
k.show("caught: perspective untouched", method(k, matrix, "isIdentity"))
k.show("caught: decompose position", *[k.get(position, n) for n in "xyz"])
k.show("caught: decompose scale", *[k.get(scale, n) for n in "xyz"])
texts += ["caught: flat dst elements 0", "caught: quaternion 0 0 0 1", "caught: perspective untouched 1",
          "caught: decompose position 4 5 6", "caught: decompose scale 9 9 9"]
functions.append(k)

# ---- The game and its run.
start = ZtirFunction("room_start")
for fn in functions:
    start.call(fn.name)
start.call("game_end", 0)
module = "".join(fn.text() for fn in functions) + start.text()
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "rotations.zasm"), "w") as out:
        out.write(module)
    project = {"name": "Rotation Rows", "scripts": [{"source": "rotations.zasm"}],
               "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}]}
    wad = pack_project(ztpack, folder, project, "rotations.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-3000:]}")
        got = [line[len("m: "):] for line in output.splitlines() if line.startswith("m: ")]
        counts = [line for line in got if line.endswith(tuple("0123456789")) and " length " in line]
        check("member counts", counts == expected_counts,
              "\n".join(f"  printed {p!r}, wanted {w!r}" for p, w in zip(counts, expected_counts) if p != w)
              or f"printed {len(counts)} counts, wanted {len(expected_counts)}")
        printed = {}
        for line in got:
            for label in numbers:
                if line.startswith(label + " "):
                    printed[label] = [float(w) for w in line[len(label) + 1:].split()]
        for label, want in numbers.items():
            have = printed.get(label)
            want = [float(v) for v in want]
            scale = max(1.0, max(abs(v) for v in want))
            tolerance = 1e-5 * scale if label.startswith("corner") else 2 * 2.0 ** -23 * scale
            ok = have is not None and len(have) == len(want) and all(
                abs(h - w) <= tolerance for h, w in zip(have, want))
            check(label, ok, f"printed {have}, wanted {want}")
        caught = [line for line in got if line.startswith("caught")]
        check("caught failures", caught == texts,
              "\n".join(f"  printed {p!r}, wanted {w!r}" for p, w in zip(caught, texts) if p != w)
              or f"printed {len(caught)} lines, wanted {len(texts)}")
        # slerp and slerpFlat give the same rotation, bit for bit.
        check("slerp equals slerpFlat", printed.get("slerp") == printed.get("slerpFlat"),
              f"{printed.get('slerp')} against {printed.get('slerpFlat')}")

if failures:
    print("\n".join(failures[:40]))
    sys.exit(1)
print("ok: %d member counts, %d results, %d caught lines" % (len(expected_counts), len(numbers), len(texts)))
