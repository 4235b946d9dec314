#!/usr/bin/env python3
"""A packed game's create event builds 2x2, 3x3 and 4x4 matrices through the script classes (constructors,
products both ways, determinants, inverses, transposes, normal and UV matrices, a transform composed from
translation, rotation and scale and split again, a view from `lookAt`, the static projections and the instance
projections in both depth conventions, and the camera matrix of a view and a projection) and prints each result
times 10^6, rounded. The printed lines must equal the ones worked out here from numpy float32 models of the
same formulas (matrix_oracle.py's products, determinants and inverses; quaternion_oracle.py's rotation matrix;
the decomposition as glm computes it in single precision).

usage: matrix_table_program_test.py TESSALUNE ZTPACK   (run with a python3 that has numpy)"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from table_game import (ZtirFunction, expected, fields, matrix_row, method, new, row, row_major,  # noqa: E402
                        run_table, static)
import matrix_oracle as mo  # noqa: E402
import quaternion_oracle as qm  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
f32 = np.float32
ZERO, ONE, TWO, HALF = f32(0), f32(1), f32(2), f32(0.5)
np.seterr(all="ignore")


def one(fn, *arrays):
    """A matrix_oracle routine (over batches of storage arrays) applied to single matrices."""
    out = fn(*[np.asarray(a, dtype=f32).reshape(1, -1) for a in arrays])
    return out[0] if isinstance(out, np.ndarray) else out


def transpose(m, n):
    return [m[n * r + c] for c in range(n) for r in range(n)]


def dot3(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def sub3(a, b):
    return tuple(a[i] - b[i] for i in range(3))


def unit3(v):
    r = ONE / np.sqrt(dot3(v, v))
    return tuple(c * r for c in v)


def look_at(eye, target, up):
    f = unit3(sub3(target, eye))
    s = unit3(qm.cross(f, up))
    u = qm.cross(s, f)
    m = [ZERO] * 16
    m[0], m[4], m[8], m[12] = s[0], s[1], s[2], -dot3(s, eye)
    m[1], m[5], m[9], m[13] = u[0], u[1], u[2], -dot3(u, eye)
    m[2], m[6], m[10], m[14] = -f[0], -f[1], -f[2], dot3(f, eye)
    m[15] = ONE
    return m


def perspective(fov, aspect, n, f):
    t = qm.fn("tan", fov * HALF)
    m = [ZERO] * 16
    m[0], m[5] = ONE / (aspect * t), ONE / t
    m[10], m[11], m[14] = f / (n - f), f32(-1), -(n * f) / (f - n)
    return m


def orthographic(width, height, n, f):
    hw, hh = width * HALF, height * HALF
    m = [ZERO] * 16
    m[0], m[5] = TWO / (hw + hw), TWO / (hh + hh)
    m[12], m[13] = -(hw - hw) / (hw + hw), -(hh - hh) / (hh + hh)
    m[10], m[14], m[15] = f32(-1) / (f - n), -n / (f - n), ONE
    return m


def make_perspective(left, right, top, bottom, near, far, system, reversed_depth):
    n, f = (far, near) if reversed_depth else (near, far)
    m = [ZERO] * 16
    m[0], m[5] = TWO * n / (right - left), TWO * n / (top - bottom)
    m[8], m[9], m[11] = (right + left) / (right - left), (top + bottom) / (top - bottom), f32(-1)
    if system == 2000:
        m[10], m[14] = -(n + f) / (f - n), -(TWO * f * n) / (f - n)
    else:
        m[10], m[14] = f / (n - f), -(f * n) / (f - n)
    return m


def make_orthographic(left, right, top, bottom, near, far, system, reversed_depth):
    n, f = (far, near) if reversed_depth else (near, far)
    m = [ZERO] * 16
    m[0], m[5], m[15] = TWO / (right - left), TWO / (top - bottom), ONE
    m[12], m[13] = -(right + left) / (right - left), -(top + bottom) / (top - bottom)
    if system == 2000:
        m[10], m[14] = f32(-2) / (f - n), -(n + f) / (f - n)
    else:
        m[10], m[14] = f32(-1) / (f - n), -n / (f - n)
    return m


def compose(t, q, s):
    """T·R with T's zero terms (exact for finite values), then columns 0..2 times the scale."""
    m = list(qm.rot_matrix(qm.N(q)))
    for c in range(3):
        for r in range(4):
            m[4 * c + r] = m[4 * c + r] * s[c]
    m[12], m[13], m[14] = t
    return m


def glm_decompose(m):
    """Translation, rotation (x, y, z, w, then the guarded normalisation) and scale as glm's decompose gives
    them in float32 for an affine matrix with m15 = 1."""
    assert m[15] == ONE and m[3] == m[7] == m[11] == ZERO
    rows = [[m[4 * i + j] for j in range(3)] for i in range(3)]

    def length(v):
        return np.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])

    def scaled(v):
        n = length(v)
        return [c * ONE / n for c in v]

    def combine(a, b, bscl):
        return [a[k] * ONE + b[k] * bscl for k in range(3)]

    scale = [ZERO] * 3
    scale[0] = length(rows[0])
    rows[0] = scaled(rows[0])
    skew_z = dot3(rows[0], rows[1])
    rows[1] = combine(rows[1], rows[0], -skew_z)
    scale[1] = length(rows[1])
    rows[1] = scaled(rows[1])
    skew_y = dot3(rows[0], rows[2])
    rows[2] = combine(rows[2], rows[0], -skew_y)
    skew_x = dot3(rows[1], rows[2])
    rows[2] = combine(rows[2], rows[1], -skew_x)
    scale[2] = length(rows[2])
    rows[2] = scaled(rows[2])
    if dot3(rows[0], qm.cross(rows[1], rows[2])) < 0:
        scale = [c * f32(-1) for c in scale]
        rows = [[c * f32(-1) for c in row] for row in rows]
    q = [ZERO] * 4
    trace = rows[0][0] + rows[1][1] + rows[2][2]
    if trace > 0:
        root = np.sqrt(trace + ONE)
        q[3] = HALF * root
        root = HALF / root
        q[0] = root * (rows[1][2] - rows[2][1])
        q[1] = root * (rows[2][0] - rows[0][2])
        q[2] = root * (rows[0][1] - rows[1][0])
    else:
        i = 0
        if rows[1][1] > rows[0][0]:
            i = 1
        if rows[2][2] > rows[i][i]:
            i = 2
        j, k = (i + 1) % 3, (i + 2) % 3
        root = np.sqrt(rows[i][i] - rows[j][j] - rows[k][k] + ONE)
        q[i] = HALF * root
        root = HALF / root
        q[j] = root * (rows[i][j] + rows[j][i])
        q[k] = root * (rows[i][k] + rows[k][i])
        q[3] = root * (rows[j][k] - rows[k][j])
    return (m[12], m[13], m[14]), qm.N(tuple(q)), scale


games, want = [], []

# ---- Matrix4: set, products both ways, determinant, inverse, transpose.
a4, b4 = mo.well_conditioned(4, 1)[0], mo.well_conditioned(4, 1)[0]
g = ZtirFunction("matrix4_algebra")


def matrix4(game, storage):
    m = new(game, "Matrix4")
    return method(game, m, "set", *[float(v) for v in row_major(storage, 4)])


A, B = matrix4(g, a4), matrix4(g, b4)
matrix_row(g, "Matrix4 set", A, 4)
want.append(expected("Matrix4 set", row_major(a4, 4)))
matrix_row(g, "Matrix4 multiply", method(g, method(g, A, "clone"), "multiply", B), 4)
want.append(expected("Matrix4 multiply", row_major(one(lambda x, y: mo.product(x, y, 4), a4, b4), 4)))
matrix_row(g, "Matrix4 premultiply", method(g, method(g, A, "clone"), "premultiply", B), 4)
want.append(expected("Matrix4 premultiply", row_major(one(lambda x, y: mo.product(x, y, 4), b4, a4), 4)))
row(g, "Matrix4 determinant", [method(g, A, "determinant")])
want.append(expected("Matrix4 determinant", [one(mo.det4, a4)]))
matrix_row(g, "Matrix4 invert", method(g, method(g, A, "clone"), "invert"), 4)
want.append(expected("Matrix4 invert", row_major(one(mo.glm_inverse4, a4), 4)))
matrix_row(g, "Matrix4 transpose", method(g, method(g, A, "clone"), "transpose"), 4)
want.append(expected("Matrix4 transpose", row_major(transpose(a4, 4), 4)))
zero_row = a4.copy()
zero_row[[1, 5, 9, 13]] = 0
matrix_row(g, "Matrix4 invert zero row", method(g, matrix4(g, zero_row), "invert"), 4)
want.append(expected("Matrix4 invert zero row", [0] * 16))
games.append(g)

# ---- Matrix4: a transform composed and split again, two rotations and a mirrored scale.
g = ZtirFunction("matrix4_transforms")
half = f32(math.sqrt(0.5))
transforms = [
    ((f32(1.5), f32(-2), f32(3.25)), qm.q32([0.5, 0.5, 0.5, 0.5]), (f32(2), f32(4), f32(0.5))),
    ((f32(-7), f32(0.125), f32(10)), qm.q32([0.1, -0.7, 0.3, 0.64]), (f32(1.5), f32(0.75), f32(3))),
    ((f32(0), f32(5), f32(-1)), qm.q32([0, half, 0, half]), (f32(-2), f32(1), f32(1))),
]
for n, (t, q, s) in enumerate(transforms):
    composed = method(g, new(g, "Matrix4"), "compose", new(g, "Vec3", *t), new(g, "Quaternion", *q), new(g, "Vec3", *s))
    matrix_row(g, f"Matrix4 compose {n}", composed, 4)
    model = compose(t, q, s)
    want.append(expected(f"Matrix4 compose {n}", row_major(model, 4)))
    position, rotation, scale = new(g, "Vec3"), new(g, "Quaternion"), new(g, "Vec3")
    method(g, composed, "decompose", position, rotation, scale)
    mt, mq, ms = glm_decompose(model)
    fields(g, f"Matrix4 decompose {n} position", position, "xyz")
    want.append(expected(f"Matrix4 decompose {n} position", mt))
    fields(g, f"Matrix4 decompose {n} rotation", rotation, "xyzw")
    want.append(expected(f"Matrix4 decompose {n} rotation", mq))
    fields(g, f"Matrix4 decompose {n} scale", scale, "xyz")
    want.append(expected(f"Matrix4 decompose {n} scale", ms))
games.append(g)

# ---- Views and projections: lookAt both ways, the three static projections, the instance projections in
# both depth conventions and reversed, and the camera matrix projection × view.
g = ZtirFunction("matrix4_projections")
eye, target, up = qm.q32([4, 3, 5]), qm.q32([0, 0.5, 0]), qm.q32([0, 1, 0])
view = static(g, "Matrix4", "lookAt", new(g, "Vec3", *eye), new(g, "Vec3", *target), new(g, "Vec3", *up))
matrix_row(g, "Matrix4 static lookAt", view, 4)
view_model = look_at(eye, target, up)
want.append(expected("Matrix4 static lookAt", row_major(view_model, 4)))
instance_view = method(g, new(g, "Matrix4"), "lookAt", new(g, "Vec3", *eye), new(g, "Vec3", *target),
                         new(g, "Vec3", *up))
matrix_row(g, "Matrix4 lookAt", instance_view, 4)
want.append(expected("Matrix4 lookAt", row_major(view_model, 4)))
matrix_row(g, "Matrix4 lookAt down z", static(g, "Matrix4", "lookAt", new(g, "Vec3", 0, 0, 5), new(g, "Vec3", 0, 0, 0),
                                           new(g, "Vec3", 0, 1, 0)), 4)
want.append(expected("Matrix4 lookAt down z", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1]))

fov, aspect, near, far = f32(math.pi / 3), f32(1.5), f32(0.5), f32(50)
projection = static(g, "Matrix4", "perspective", fov, aspect, near, far)
matrix_row(g, "Matrix4 static perspective", projection, 4)
projection_model = perspective(fov, aspect, near, far)
want.append(expected("Matrix4 static perspective", row_major(projection_model, 4)))
matrix_row(g, "Matrix4 static perspectiveFov",
           static(g, "Matrix4", "perspectiveFov", fov, 1920.0, 1080.0, near, far), 4)
fov_model = perspective(fov, ONE, near, far)
fov_model[0] = f32(1080) * (qm.fn("cos", fov * HALF) / qm.fn("sin", fov * HALF)) / f32(1920)
fov_model[5] = qm.fn("cos", fov * HALF) / qm.fn("sin", fov * HALF)
want.append(expected("Matrix4 static perspectiveFov", row_major(fov_model, 4)))
matrix_row(g, "Matrix4 static orthographic", static(g, "Matrix4", "orthographic", 16.0, 9.0, 0.25, 100.0), 4)
want.append(expected("Matrix4 static orthographic", row_major(orthographic(f32(16), f32(9), f32(0.25), f32(100)), 4)))

box = (f32(-1.25), f32(0.75), f32(0.5), f32(-0.625), f32(0.5), f32(20))
for system, reversed_depth in ((2000, False), (2001, False), (2000, True), (2001, True)):
    label = f"{system}{' reversed' if reversed_depth else ''}"
    for name, model in (("makePerspective", make_perspective), ("makeOrthographic", make_orthographic)):
        m = method(g, new(g, "Matrix4"), name, *[float(v) for v in box], system, reversed_depth)
        matrix_row(g, f"Matrix4 {name} {label}", m, 4)
        want.append(expected(f"Matrix4 {name} {label}", row_major(model(*box, system, reversed_depth), 4)))

camera = method(g, new(g, "Matrix4"), "multiplyMatrices", projection, view)
matrix_row(g, "Matrix4 projection times view", camera, 4)
camera_model = one(lambda x, y: mo.product(x, y, 4), projection_model, view_model)
want.append(expected("Matrix4 projection times view", row_major(camera_model, 4)))
games.append(g)

# ---- Matrix3: constructor, products, determinant, inverse, transpose, normal matrix, UV transform.
a3, b3 = mo.well_conditioned(3, 1)[0], mo.well_conditioned(3, 1)[0]
g = ZtirFunction("matrix3")
A, B = new(g, "Matrix3", *row_major(a3, 3)), new(g, "Matrix3", *row_major(b3, 3))
matrix_row(g, "Matrix3 new", A, 3)
want.append(expected("Matrix3 new", row_major(a3, 3)))
matrix_row(g, "Matrix3 multiply", method(g, method(g, A, "clone"), "multiply", B), 3)
want.append(expected("Matrix3 multiply", row_major(one(lambda x, y: mo.product(x, y, 3), a3, b3), 3)))
matrix_row(g, "Matrix3 premultiply", method(g, method(g, A, "clone"), "premultiply", B), 3)
want.append(expected("Matrix3 premultiply", row_major(one(lambda x, y: mo.product(x, y, 3), b3, a3), 3)))
row(g, "Matrix3 determinant", [method(g, A, "determinant")])
want.append(expected("Matrix3 determinant", [one(mo.det3, a3)]))
matrix_row(g, "Matrix3 invert", method(g, method(g, A, "clone"), "invert"), 3)
want.append(expected("Matrix3 invert", row_major(one(lambda x: mo.scaled_cofactors3(x, True), a3), 3)))
matrix_row(g, "Matrix3 transpose", method(g, method(g, A, "clone"), "transpose"), 3)
want.append(expected("Matrix3 transpose", row_major(transpose(a3, 3), 3)))
transform = list(compose(*transforms[1]))
matrix_row(g, "Matrix3 getNormalMatrix", method(g, new(g, "Matrix3"), "getNormalMatrix",
                                            matrix4(g, transform)), 3)
upper = [transform[4 * c + r] for c in range(3) for r in range(3)]
want.append(expected("Matrix3 getNormalMatrix",
                     row_major(one(lambda x: mo.scaled_cofactors3(x, False), upper), 3)))
uv = qm.q32([0.25, -0.5, 2, 0.75, 0.6, 0.5, 0.5])
matrix_row(g, "Matrix3 setUvTransform", method(g, new(g, "Matrix3"), "setUvTransform", *uv), 3)
tx, ty, sx, sy, rot, cx, cy = uv
c, s = f32(np.cos(np.float64(rot))), f32(np.sin(np.float64(rot)))
uv_model = [sx * c, -sy * s, ZERO, sx * s, sy * c, ZERO,
            cx - sx * (c * cx + s * cy) + tx, cy - sy * (-s * cx + c * cy) + ty, ONE]
want.append(expected("Matrix3 setUvTransform", row_major(uv_model, 3)))
games.append(g)

# ---- Matrix2: constructor, products, determinant, inverse (and a singular one), transpose, a vector.
a2, b2 = mo.well_conditioned(2, 1)[0], mo.well_conditioned(2, 1)[0]
g = ZtirFunction("matrix2")
A, B = new(g, "Matrix2", *row_major(a2, 2)), new(g, "Matrix2", *row_major(b2, 2))
matrix_row(g, "Matrix2 new", A, 2)
want.append(expected("Matrix2 new", row_major(a2, 2)))
matrix_row(g, "Matrix2 multiply", method(g, method(g, A, "clone"), "multiply", B), 2)
want.append(expected("Matrix2 multiply", row_major(one(lambda x, y: mo.product(x, y, 2), a2, b2), 2)))
matrix_row(g, "Matrix2 premultiply", method(g, method(g, A, "clone"), "premultiply", B), 2)
want.append(expected("Matrix2 premultiply", row_major(one(lambda x, y: mo.product(x, y, 2), b2, a2), 2)))
row(g, "Matrix2 determinant", [method(g, A, "determinant")])
want.append(expected("Matrix2 determinant", [a2[0] * a2[3] - a2[2] * a2[1]]))
matrix_row(g, "Matrix2 invert", method(g, method(g, A, "clone"), "invert"), 2)
want.append(expected("Matrix2 invert", row_major(one(lambda x: mo.inverse2(x)[0], a2), 2)))
matrix_row(g, "Matrix2 invert singular", method(g, new(g, "Matrix2", 1, 2, 2, 4), "invert"), 2)
want.append(expected("Matrix2 invert singular", [0, 0, 0, 0]))
matrix_row(g, "Matrix2 transpose", method(g, method(g, A, "clone"), "transpose"), 2)
want.append(expected("Matrix2 transpose", row_major(transpose(a2, 2), 2)))
v2 = qm.q32([0.75, -1.5])
fields(g, "Matrix2 transformVector", method(g, A, "transformVector", new(g, "Vec2", *v2)), "xy")
want.append(expected("Matrix2 transformVector", [a2[0] * v2[0] + a2[2] * v2[1], a2[1] * v2[0] + a2[3] * v2[1]]))
games.append(g)

run_table(tessalune, ztpack, "matrices", "Matrix Table", games, want)
