#!/usr/bin/env python3
"""A packed game's create event rotates with quaternions (constructor, Hamilton products both ways, slerp with
and without the sign flip, invert, normalize, the factories fromEuler, fromAxisAngle, fromMatrix,
fromToRotation with opposite directions and fromLookRotation, toEuler, getAngle and rotate), interpolates and
multiplies quaternions kept in flat arrays (slerpFlat into an empty array at an offset and onto its own
source, multiplyQuaternionsFlat squaring in place and between offsets) and moves rigid bodies with dual
quaternions (fromTranslationRotation, multiply, the two transforms, getTranslation, invert, toMatrix, sclerp,
pow, normalize, fromMatrix), and prints each result times 10^6, rounded. The printed lines must equal the
ones worked out here with quaternion_oracle.py's numpy float32 model.

usage: rotation_table_program_test.py TESSALUNE ZTPACK   (run with a python3 that has numpy)"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from table_game import (ZtirFunction, elements, expected, fields, matrix_row, method, new, number_array,  # noqa: E402
                        row, row_major, run_table, static)
import quaternion_oracle as qm  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
f32 = np.float32
XYZW, XYZ = "xyzw", "xyz"
games, want = [], []


def line(game, label, printed, model):
    """One row: the game prints `printed` (a callable writing the row), the model gives the values."""
    printed(label)
    want.append(expected(label, model))


# ---- Quaternions.
rng = np.random.default_rng(20261218)
a = qm.N(qm.q32(rng.normal(size=4)))
b = qm.N(qm.q32(rng.normal(size=4)))
if qm.dot4(a, b) < 0:
    b = tuple(-c for c in b)
loose = qm.q32([0.3, -1.2, 0.5, 2.0])
g = ZtirFunction("quaternions")
A, B, L = new(g, "Quaternion", *a), new(g, "Quaternion", *b), new(g, "Quaternion", *loose)
line(g, "Quaternion new", lambda s: fields(g, s, L, XYZW), loose)
line(g, "Quaternion multiply", lambda s: fields(g, s, method(g, method(g, A, "clone"), "multiply", B), XYZW),
     qm.ham(a, b))
line(g, "Quaternion premultiply", lambda s: fields(g, s, method(g, method(g, A, "clone"), "premultiply", B), XYZW),
     qm.ham(b, a))
line(g, "Quaternion multiply loose", lambda s: fields(g, s, method(g, method(g, L, "clone"), "multiply", A), XYZW),
     qm.ham(loose, a))
for t in (f32(0.3), f32(0.75), f32(-0.25), f32(1.5)):
    line(g, f"Quaternion slerp {float(t)}",
         lambda s: fields(g, s, method(g, method(g, A, "clone"), "slerp", B, t), XYZW), qm.S(qm.N(a), qm.N(b), t))
negated = tuple(-c for c in b)
line(g, "Quaternion slerp flipped",
     lambda s: fields(g, s, method(g, method(g, A, "clone"), "slerp", new(g, "Quaternion", *negated), f32(0.4)), XYZW),
     qm.S(qm.N(a), qm.N(negated), f32(0.4)))
line(g, "Quaternion invert", lambda s: fields(g, s, method(g, method(g, L, "clone"), "invert"), XYZW), qm.conj(loose))
line(g, "Quaternion normalize", lambda s: fields(g, s, method(g, method(g, L, "clone"), "normalize"), XYZW),
     qm.N(loose))
line(g, "Quaternion toEuler", lambda s: fields(g, s, method(g, L, "toEuler"), XYZ), qm.to_euler(loose))
line(g, "Quaternion getAngle", lambda s: row(g, s, [method(g, A, "getAngle")]), [qm.angle_of(qm.N(a))])
v = qm.q32([1.5, -0.25, 2.0])
line(g, "Quaternion rotate", lambda s: fields(g, s, method(g, L, "rotate", new(g, "Vec3", *v)), XYZ),
     qm.rotate(v, qm.N(loose)))
games.append(g)

# ---- The factories.
g = ZtirFunction("quaternion_factories")
for e in ((0.0, math.pi / 2, 0.0), (0.3, 0.5, 0.7), (-1.0, 2.0, 3.0)):
    e = qm.q32(e)
    line(g, "Quaternion fromEuler %g %g %g" % tuple(map(float, e)),
         lambda s: fields(g, s, static(g, "Quaternion", "fromEuler", *e), XYZW), qm.from_euler(*e))
for axis, angle in (((0, 2, 0), 1.0), ((1, -2, 0.5), -2.5), ((0, 0, 0), 1.0)):
    axis, angle = qm.q32(axis), f32(angle)
    line(g, "Quaternion fromAxisAngle %g %g %g %g" % (*map(float, axis), float(angle)),
         lambda s: fields(g, s, static(g, "Quaternion", "fromAxisAngle", new(g, "Vec3", *axis), angle), XYZW),
         qm.from_axis_angle(axis, angle))
games.append(g)
g = ZtirFunction("quaternion_from_matrix")
for n, m in enumerate([list(qm.rot_matrix(a)), list(qm.rot_matrix(qm.N(loose))),
                       list(qm.q32([-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1]))]):
    m[12:15] = qm.q32([4, -5, 6])
    matrix = method(g, new(g, "Matrix4"), "set", *row_major(m, 4))
    line(g, f"Quaternion fromMatrix {n}", lambda s: fields(g, s, static(g, "Quaternion", "fromMatrix", matrix), XYZW),
         qm.N(qm.biggest_of_four(m)))
games.append(g)
g = ZtirFunction("quaternion_from_directions")
for f, t in (((1, 0, 0), (0, 0, 1)), ((0.5, 2, -1), (3, 0.25, 1)), ((1, 0, 0), (-1, 0, 0)),
             ((0, 2, 0), (0, -3, 0))):
    f, t = qm.q32(f), qm.q32(t)
    line(g, "Quaternion fromToRotation %g %g %g to %g %g %g" % (*map(float, f), *map(float, t)),
         lambda s: fields(g, s, static(g, "Quaternion", "fromToRotation", new(g, "Vec3", *f), new(g, "Vec3", *t)),
                          XYZW),
         qm.from_to(f, t))
games.append(g)
g = ZtirFunction("quaternion_look_rotation")
for f, u in (((1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0)), ((2, -1, 0.5), (0.3, 1, 0.2))):
    f, u = qm.q32(f), qm.q32(u)
    line(g, "Quaternion fromLookRotation %g %g %g up %g %g %g" % (*map(float, f), *map(float, u)),
         lambda s: fields(g, s, static(g, "Quaternion", "fromLookRotation", new(g, "Vec3", *f), new(g, "Vec3", *u)),
                            XYZW),
         qm.look_rotation(f, u))
games.append(g)

# ---- Flat arrays.
g = ZtirFunction("quaternion_flat")
t = f32(0.35)
line(g, "slerpFlat into empty at 2",
     lambda s: elements(g, s, static(g, "Quaternion", "slerpFlat", number_array(g, []), 2, number_array(g, a), 0,
                                      number_array(g, [9, 9, *b]), 2, t), 6),
     (0, 0) + qm.S(qm.N(a), qm.N(b), t))
line(g, "slerpFlat flipped",
     lambda s: elements(g, s, static(g, "Quaternion", "slerpFlat", number_array(g, []), 0, number_array(g, loose), 0,
                                      number_array(g, negated), 0, t), 4),
     qm.S(qm.N(loose), qm.N(negated), t))
shared = number_array(g, [*a, *b])
line(g, "slerpFlat onto its source",
     lambda s: elements(g, s, static(g, "Quaternion", "slerpFlat", shared, 4, shared, 0, shared, 4, f32(0.6)), 8),
     a + qm.S(qm.N(a), qm.N(b), f32(0.6)))
square = number_array(g, [7, *loose])
line(g, "multiplyQuaternionsFlat in place",
     lambda s: elements(g, s, static(g, "Quaternion", "multiplyQuaternionsFlat", square, 1, square, 1, square, 1), 5),
     (7,) + qm.ham(loose, loose))
line(g, "multiplyQuaternionsFlat offsets",
     lambda s: elements(g, s, static(g, "Quaternion", "multiplyQuaternionsFlat", number_array(g, [1, 2]), 3,
                                      number_array(g, [0, *b]), 1, number_array(g, [*loose, *a]), 4), 7),
     (1, 2, 0) + qm.ham(b, a))
games.append(g)

# ---- Dual quaternions.
g = ZtirFunction("dual_quaternions")
t1, r1 = qm.q32([1, -2, 3]), qm.from_axis_angle(qm.q32([0, 0, 1]), f32(math.pi / 2))
t2, r2 = qm.q32([0.5, 4, -1.5]), qm.N(loose)
first, second = qm.B(t1, r1), qm.B(t2, loose)
DQ = "DualQuaternion"


def pair():
    """The two rigid transforms in the current function, and their product."""
    f = static(g, DQ, "fromTranslationRotation", new(g, "Vec3", *t1), new(g, "Quaternion", *r1))
    s = static(g, DQ, "fromTranslationRotation", new(g, "Vec3", *t2), new(g, "Quaternion", *loose))
    return f, s, method(g, method(g, f, "clone"), "multiply", s)


F, S, both = pair()


def dual(label, obj, model):
    line(g, label + " real", lambda s: fields(g, s, g.get(obj, "real"), XYZW), model[:4])
    line(g, label + " dual", lambda s: fields(g, s, g.get(obj, "dual"), XYZW), model[4:])


dual("DualQuaternion fromTranslationRotation", F, first)
dual("DualQuaternion fromTranslationRotation loose", S, second)
dual("DualQuaternion multiply", both, qm.dmul(first, second))
composed = qm.dmul(first, second)
p = qm.q32([1, 1, 1])
line(g, "DualQuaternion transformPoint", lambda s: fields(g, s, method(g, both, "transformPoint", new(g, "Vec3", *p)),
                                                            XYZ), qm.dtransform(composed, p, True))
line(g, "DualQuaternion transformVector",
     lambda s: fields(g, s, method(g, both, "transformVector", new(g, "Vec3", *p)), XYZ),
     qm.dtransform(composed, p, False))
line(g, "DualQuaternion getTranslation", lambda s: fields(g, s, method(g, both, "getTranslation"), XYZ),
     qm.T(composed))
games.append(g)
g = ZtirFunction("dual_quaternion_algebra")
F, S, both = pair()
dual("DualQuaternion invert", method(g, method(g, S, "clone"), "invert"), qm.dinvert(second))
line(g, "DualQuaternion toMatrix", lambda s: matrix_row(g, s, method(g, both, "toMatrix"), 4),
     row_major(qm.dto_matrix(composed), 4))
for k in (f32(0.25), f32(0.5)):
    dual(f"DualQuaternion sclerp {float(k)}", method(g, method(g, F, "clone"), "sclerp", S, k),
         qm.dsclerp(first, second, k))
dual("DualQuaternion pow 2", method(g, method(g, F, "clone"), "pow", 2.0), qm.dpow(first, f32(2)))
heavy = qm.q32([0, 0, 0, 2, 1, 0, 0, 1])
unnormalised = new(g, DQ)
method(g, unnormalised, "setReal", new(g, "Quaternion", *heavy[:4]))
method(g, unnormalised, "setDual", new(g, "Quaternion", *heavy[4:]))
dual("DualQuaternion normalize", method(g, unnormalised, "normalize"), qm.M(heavy))
m = list(qm.rot_matrix(r2))
m[12:15] = t2
dual("DualQuaternion fromMatrix", static(g, DQ, "fromMatrix", method(g, new(g, "Matrix4"), "set", *row_major(m, 4))),
     qm.dfrom_matrix(m))
games.append(g)

run_table(tessalune, ztpack, "rotations", "Rotation Table", games, want)
