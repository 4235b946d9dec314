"""The vector classes' arithmetic worked out with numpy float32, one case per line, for the bodies' test.

Every operation below takes and gives numpy float32 scalars (constants are wrapped with f32: numpy 1.x would
widen a float32 times a Python float to float64). Sines, cosines and arc cosines are the C library's
single-precision ones (sinf, cosf, acosf through ctypes), as the runtime's are, so every row is bit for bit;
with --double-trig they are Python's double-precision ones rounded to float32 instead, and the rows that use
them carry a tolerance (2 ulp of the largest component for one function, 8 where rotations compound them).

Line: <class> <method> <tolerance in ulp> | <receiver> | <argument tokens separated by spaces> | <expected>
Tokens: v:<hex,...> a vector of the receiver's class, m4:/m3:/q: a matrix or quaternion of float32 bits,
e:<hex,hex,hex>:<order> an Euler value, d:<double bits> a number; expected: r:<hex,...> the receiver after the
call (the call returns the receiver), o:<hex,...> a new object (the receiver is unchanged), n:<hex> a float
result, x:<double bits> a double result, b:0|1 a bool.

Each class draws its cases from a stream of its own, so that the classes can be worked out side by side:
--class=<Vec2|Vec3|Vec4> writes one class's rows, and without it the file holds all three in turn.

usage: vector_oracle.py <output file> [rows per member] [--double-trig] [--class=<name>]
"""
import ctypes
import math
import random
import struct
import sys

import numpy as np

f32 = np.float32
ZERO, ONE, HALF, TWO = f32(0), f32(1), f32(0.5), f32(2)
NEAR_ZERO = f32(1e-8)


# The bits of a float32 and of a double. The cases run to millions of numbers, so the packers are made once.
_FLOAT, _WORD = struct.Struct("<f"), struct.Struct("<I")
_DOUBLE, _LONG = struct.Struct("<d"), struct.Struct("<Q")


def hexf(x):
    assert type(x) is f32, type(x)
    return "%08x" % _WORD.unpack(_FLOAT.pack(x))[0]


def hexd(x):
    return "%016x" % _LONG.unpack(_DOUBLE.pack(float(x)))[0]


_VECTORS = {n: (struct.Struct("<%df" % n), struct.Struct("<%dI" % n), ",".join(["%08x"] * n)) for n in range(1, 17)}


def vec(values):
    assert all(type(v) is f32 for v in values), [type(v) for v in values]
    floats, words, text = _VECTORS[len(values)]
    return text % words.unpack(floats.pack(*values))


LIBM = ctypes.CDLL("libm.so.6")
for _name in ("sinf", "cosf", "acosf"):
    getattr(LIBM, _name).restype = ctypes.c_float
    getattr(LIBM, _name).argtypes = [ctypes.c_float]
DOUBLE_TRIG = "--double-trig" in sys.argv


def sin(x):
    if DOUBLE_TRIG:
        return f32(math.sin(float(x))) if math.isfinite(x) else f32("nan")
    return f32(LIBM.sinf(float(x)))


def cos(x):
    if DOUBLE_TRIG:
        return f32(math.cos(float(x))) if math.isfinite(x) else f32("nan")
    return f32(LIBM.cosf(float(x)))


def acos(x):
    return f32(math.acos(float(x))) if DOUBLE_TRIG else f32(LIBM.acosf(float(x)))


def sqrt(x):
    return np.sqrt(x)


def near_zero(x):
    return x <= NEAR_ZERO


def dot(a, b):
    s = a[0] * b[0]
    for i in range(1, len(a)):
        s = s + a[i] * b[i]
    return s


def length(a):
    return sqrt(dot(a, a))


def normalized(a):
    n = length(a)
    if near_zero(n):
        return [ZERO] * len(a)
    return [x / n for x in a]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def maxof(a, b):
    return a if a > b else b


def minof(a, b):
    return a if a < b else b


def round_half_away(x):
    if not math.isfinite(x) or abs(float(x)) >= 2.0 ** 23:
        return x
    return f32(math.copysign(math.floor(abs(float(x)) + 0.5), float(x)))


def round_to_zero(x):
    return np.ceil(x) if x < ZERO else np.floor(x)


def quat_normalized(q):
    s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]
    r = sqrt(s)
    if s == ZERO or near_zero(r):
        return [ZERO, ZERO, ZERO, ONE]
    inv = ONE / r
    return [x * inv for x in q]


def rotate(v, q):
    axis = q[:3]
    t = cross(axis, v)
    u = cross(axis, t)
    out = []
    for i in range(3):
        h = q[3] * t[i] + u[i]
        out.append(v[i] + (h + h))
    return out


def hamilton(p, q):
    return [p[3] * q[0] + p[0] * q[3] + p[1] * q[2] - p[2] * q[1],
            p[3] * q[1] - p[0] * q[2] + p[1] * q[3] + p[2] * q[0],
            p[3] * q[2] + p[0] * q[1] - p[1] * q[0] + p[2] * q[3],
            p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]]


def euler_quaternion(x, y, z, order):
    hx, hy, hz = x * HALF, y * HALF, z * HALF
    sx, sy, sz = sin(hx), sin(hy), sin(hz)
    axes = {"X": [sx, sx * ZERO, sx * ZERO, cos(hx)], "Y": [sy * ZERO, sy, sy * ZERO, cos(hy)],
            "Z": [sz * ZERO, sz * ZERO, sz, cos(hz)]}
    q = hamilton(hamilton(axes[order[0]], axes[order[1]]), axes[order[2]])
    return quat_normalized(q)


def transform_point(m, v):
    return [m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] for r in range(4)]


def apply_matrix3(m, v):
    return [m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]]


def axis_angle(quaternion):
    q = quat_normalized(quaternion)
    w = maxof(f32(-1), minof(ONE, q[3])) if not math.isnan(q[3]) else q[3]
    half = acos(w) if not math.isnan(w) else f32("nan")
    angle = half + half
    rest = ONE - q[3] * q[3]
    if not rest > ZERO:
        rest = ZERO
    k = sqrt(rest)
    if k > NEAR_ZERO:
        return [q[0] / k, q[1] / k, q[2] / k, angle]
    return [ONE, ZERO, ZERO, angle]


def reject(v, n):
    s = dot(n, n)
    if near_zero(s):
        return list(v)
    k = dot(v, n) / s
    return [v[i] - n[i] * k for i in range(len(v))]


# ---- Members: each takes (receiver, args) and returns ("r", receiver after) or ("n", float) and so on.

def m_add(v, a): return "r", [v[i] + a[0][i] for i in range(len(v))]
def m_add_scalar(v, a): return "r", [x + a[0] for x in v]
def m_add_scaled(v, a): return "r", [a[0][i] * a[1] + v[i] for i in range(len(v))]
def m_add_vectors(v, a): return "r", [a[0][i] + a[1][i] for i in range(len(v))]
def m_sub(v, a): return "r", [v[i] - a[0][i] for i in range(len(v))]
def m_sub_scalar(v, a): return "r", [x - a[0] for x in v]
def m_sub_vectors(v, a): return "r", [a[0][i] - a[1][i] for i in range(len(v))]
def m_multiply(v, a): return "r", [v[i] * a[0][i] for i in range(len(v))]
def m_multiply_scalar(v, a): return "r", [x * a[0] for x in v]
def m_multiply_vectors(v, a): return "r", [a[0][i] * a[1][i] for i in range(len(v))]
def m_divide(v, a): return "r", [ZERO if near_zero(abs(a[0][i])) else v[i] / a[0][i] for i in range(len(v))]
def m_divide_scalar(v, a):
    return "r", [ZERO] * len(v) if near_zero(abs(a[0])) else [x / a[0] for x in v]
def m_negate(v, a): return "r", [-x for x in v]
def m_negate4(v, a): return "r", [ZERO - x for x in v]
def m_abs(v, a): return "r", [abs(x) for x in v]
def m_abs_new(v, a): return "o", [abs(x) for x in v]
def m_floor(v, a): return "r", [np.floor(x) for x in v]
def m_ceil(v, a): return "r", [np.ceil(x) for x in v]
def m_round(v, a): return "r", [round_half_away(x) for x in v]
def m_round_to_zero(v, a): return "r", [round_to_zero(x) for x in v]
def m_frac(v, a): return "r", [x - np.floor(x) for x in v]
def m_frac_new(v, a): return "o", [x - np.floor(x) for x in v]
def m_length(v, a): return "n", length(v)
def m_length_sq(v, a): return "n", dot(v, v)
def m_manhattan_length(v, a):
    s = abs(v[0])
    for x in v[1:]:
        s = s + abs(x)
    return "n", s
def m_distance_to(v, a): return "n", length([a[0][i] - v[i] for i in range(len(v))])
def m_distance_to_sq(v, a):
    d = [v[i] - a[0][i] for i in range(len(v))]
    return "n", dot(d, d)
def m_manhattan_distance(v, a):
    s = abs(v[0] - a[0][0])
    for i in range(1, len(v)):
        s = s + abs(v[i] - a[0][i])
    return "n", s
def m_normalize(v, a): return "r", normalized(v)
def m_normalize_safe(v, a):
    n = length(v)
    return "r", [ZERO] * len(v) if n <= a[0] else [x / n for x in v]
def m_set_length(v, a):
    n = length(v)
    return "r", [ZERO] * len(v) if near_zero(n) else [(x / n) * a[0] for x in v]
def m_clamp_length(v, a):
    lo, hi = minof(a[0], a[1]), (a[1] if a[0] < a[1] else a[0])
    n = length(v)
    if near_zero(n):
        return "r", [ZERO] * len(v)
    k = hi if hi < n else (lo if lo > n else n)
    s = k / n
    return "r", [x * s for x in v]
def m_clamp(v, a): return "r", [minof(a[1][i], maxof(a[0][i], v[i])) for i in range(len(v))]
def m_clamp_scalar(v, a):
    lo, hi = minof(a[0], a[1]), (a[1] if a[0] < a[1] else a[0])
    return "r", [minof(hi, maxof(lo, x)) for x in v]
def m_max(v, a): return "r", [maxof(a[0][i], v[i]) for i in range(len(v))]
def m_min(v, a): return "r", [minof(a[0][i], v[i]) for i in range(len(v))]
def m_max_component(v, a):
    m = v[0]
    for x in v[1:]:
        m = maxof(x, m)
    return "n", m
def m_min_component(v, a):
    m = v[0]
    for x in v[1:]:
        m = minof(x, m)
    return "n", m
def m_dot(v, a): return "n", dot(v, a[0])
def m_cross(v, a): return "r", cross(v, a[0])
def m_cross2(v, a): return "n", v[0] * a[0][1] - v[1] * a[0][0]
def m_cross_vectors(v, a): return "r", cross(a[0], a[1])
def m_angle_to(v, a):
    la, lb = length(v), length(a[0])
    if near_zero(la) or near_zero(lb):
        return "n", ZERO
    c = dot(v, a[0]) / (la * lb)
    if c < f32(-1):
        c = f32(-1)
    if c > ONE:
        c = ONE
    return "n", acos(c) if not math.isnan(c) else f32("nan")
def m_angle2(v, a):
    r = math.atan2(float(v[1]), float(v[0]))
    return "x", r + 6.283185307179586 if r < 0 else r
def m_lerp(v, a):
    rest = ONE - a[1]
    return "r", [v[i] * rest + a[0][i] * a[1] for i in range(len(v))]
def m_lerp_vectors(v, a):
    rest = ONE - a[2]
    return "r", [a[0][i] * rest + a[1][i] * a[2] for i in range(len(v))]
def m_barycentric(v, a):
    b, c, u, w = a
    return "r", [w * (c[i] - v[i]) + u * (b[i] - v[i]) + v[i] for i in range(len(v))]
def m_project_on_vector(v, a):
    r = a[0]
    s = dot(r, r)
    if near_zero(s):
        return "r", [ZERO] * len(v)
    k = dot(v, r) / s
    return "r", [x * k for x in r]
def m_project_on_vector_new(v, a):
    return "o", m_project_on_vector(v, a)[1]
def m_reject(v, a): return "r", reject(v, a[0])
def m_reflect(v, a):
    n = normalized(a[0])
    d = dot(v, n)
    return "r", [v[i] - (d * n[i] + d * n[i]) for i in range(len(v))]
def m_refract(v, a):
    n = normalized(a[0])
    i_ = normalized(v)
    e = a[1]
    d = dot(n, i_)
    k = ONE - e * e * (ONE - d * d)
    if k < ZERO:
        return "r", [ZERO] * len(v)
    along = e * d + sqrt(k)
    return "r", [e * i_[j] - along * n[j] for j in range(len(v))]
def m_orthonormalize(v, a):
    n = normalized(a[0])
    if near_zero(length(n)):
        return "r", [ZERO] * 3
    d = dot(v, n)
    return "r", normalized([v[i] - n[i] * d for i in range(3)])
def m_rotate_around(v, a):
    c_, ang = a
    s, c = sin(ang), cos(ang)
    dx, dy = v[0] - c_[0], v[1] - c_[1]
    return "r", [(c * dx - s * dy) + c_[0], (s * dx + c * dy) + c_[1]]
def m_matrix_position(v, a): return "r", list(a[0][12:12 + len(v)])
def m_matrix_scale(v, a):
    m = a[0]
    return "r", [length(m[4 * c:4 * c + 3]) for c in range(3)]
def m_matrix_column(v, a): return "r", list(a[0][4 * int(a[1]):4 * int(a[1]) + 3])
def m_matrix3_column(v, a): return "r", list(a[0][3 * int(a[1]):3 * int(a[1]) + 3])
def m_apply_matrix4(v, a):
    p = transform_point(a[0], v)
    if near_zero(abs(p[3])):
        return "r", p[:3]
    return "r", [p[0] / p[3], p[1] / p[3], p[2] / p[3]]
def m_apply_matrix4_vec4(v, a):
    m = a[0]
    return "r", [m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3] for r in range(4)]
def m_project(v, a):
    p = transform_point(a[0], v)
    if near_zero(abs(p[3])):
        return "r", [ZERO] * 3
    return "r", [p[0] / p[3], p[1] / p[3], p[2] / p[3]]
def m_apply_matrix3(v, a): return "r", apply_matrix3(a[0], v)
def m_apply_matrix3_vec2(v, a):
    m = a[0]
    return "r", [(m[0] * v[0] + m[3] * v[1]) + m[6], (m[1] * v[0] + m[4] * v[1]) + m[7]]
def m_apply_normal_matrix(v, a): return "r", normalized(apply_matrix3(a[0], v))
def m_transform_direction(v, a):
    m = a[0]
    return "r", normalized([m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * ZERO for r in range(3)])
def m_apply_quaternion(v, a): return "r", rotate(v, quat_normalized(a[0]))
def m_apply_axis_angle(v, a):
    axis, ang = a
    h = ang * HALF
    n = length(axis)
    if near_zero(n):
        return "r", list(v)
    s = sin(h)
    return "r", rotate(v, [axis[0] / n * s, axis[1] / n * s, axis[2] / n * s, cos(h)])
def m_apply_euler(v, a):
    x, y, z, order = a[0]
    return "r", rotate(v, euler_quaternion(x, y, z, order))
def m_spherical(v, a):
    r, phi, theta = a
    s = sin(phi) * r
    return "r", [sin(theta) * s, r * cos(phi), cos(theta) * s]
def m_cylindrical(v, a):
    r, theta, y = a
    return "r", [sin(theta) * r, y, cos(theta) * r]
def m_axis_angle_quaternion(v, a): return "r", axis_angle(a[0])
def m_axis_angle_matrix(v, a):
    m = a[0]
    t = [m[0] + m[5] + m[10], m[0] - m[5] - m[10], m[5] - m[0] - m[10], m[10] - m[0] - m[5]]
    chosen = 0
    for i in range(1, 4):
        if t[i] > t[chosen]:
            chosen = i
    big = sqrt(t[chosen] + ONE) * HALF
    mult = f32(0.25) / big
    q = [[(m[6] - m[9]) * mult, (m[8] - m[2]) * mult, (m[1] - m[4]) * mult, big],
         [big, (m[1] + m[4]) * mult, (m[2] + m[8]) * mult, (m[6] - m[9]) * mult],
         [(m[1] + m[4]) * mult, big, (m[6] + m[9]) * mult, (m[8] - m[2]) * mult],
         [(m[2] + m[8]) * mult, (m[6] + m[9]) * mult, big, (m[1] - m[4]) * mult]][chosen]
    return "r", axis_angle(q)
def m_equals(v, a): return "b", all(v[i] == a[0][i] for i in range(len(v)))
def m_equals_epsilon(v, a):
    e = a[1] if len(a) > 1 else f32(1e-6)
    return "b", all(e >= abs(v[i] - a[0][i]) for i in range(len(v)))
def m_is_finite(v, a): return "b", all(math.isfinite(x) for x in v)
def m_set_scalar(v, a): return "r", [a[0]] * len(v)


# ---- Inputs

# Each class's stream starts from its own seed (main reseeds it); Vec3 has the seed all three once shared.
SEEDS = {"Vec3": 20261218, "Vec2": 20261219, "Vec4": 20261220}
rng = random.Random(SEEDS["Vec3"])


def number():
    """A float32 with mixed magnitudes, exact zeros, tiny values near the threshold and integers."""
    k = rng.random()
    if k < 0.04:
        return f32(0.0) if rng.random() < 0.5 else f32(-0.0)
    if k < 0.08:
        return f32(rng.choice([1e-9, -1e-9, 9.99999994e-9, 1.1e-8, 1e-20]))
    if k < 0.14:
        return f32(rng.randint(-8, 8) + rng.choice([0, 0.5, -0.5, 0.25]))
    # rng.uniform(-1, 1) * 10 ** rng.uniform(-3, 3), written out as uniform computes it: the same draws and
    # bits, without two calls on the path most numbers take.
    random = rng.random
    return f32((-1 + 2 * random()) * 10 ** (-3 + 6 * random()))


def vector(n):
    k = rng.random()
    if k < 0.03:
        return [f32(0.0)] * n
    if k < 0.06:
        return [f32(rng.choice([1e-9, -3e-9, 2e-10])) for _ in range(n)]
    return [number() for _ in range(n)]


def unit_range():
    return f32(rng.uniform(-1.5, 1.5))


def matrix(count):
    m = [number() for _ in range(count)]
    if count == 16 and rng.random() < 0.1:
        m[3] = m[7] = m[11] = f32(0.0)
        m[15] = f32(rng.choice([0.0, 1e-9]))
    return m


def rotation_matrix():
    """The matrix of a random unit quaternion, sometimes scaled or near a half turn."""
    q = [rng.gauss(0, 1) for _ in range(4)]
    if rng.random() < 0.2:
        q[3] = rng.uniform(-1e-3, 1e-3)
    s = math.sqrt(sum(x * x for x in q))
    x, y, z, w = (c / s for c in q)
    rows = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    scale = rng.choice([1.0, 1.0, 2.5])
    m = [f32(0.0)] * 16
    for c in range(3):
        for r in range(3):
            m[4 * c + r] = f32(rows[r][c] * scale)
    m[15] = f32(1.0)
    return m


def quaternion():
    if rng.random() < 0.05:
        return [f32(0.0)] * 4
    return [f32(rng.uniform(-2, 2)) for _ in range(4)]


# Argument kinds: V (vector of the class), S (number), T (number in [-1.5, 1.5]: angles, weights, eta),
# P (positive threshold), M4, M3, R (rotation matrix), Q, E (Euler), C4 (column 0-3), C3 (column 0-2), V3.
def token(kind, n):
    if kind == "V":
        x = vector(n)
        return x, "v:" + vec(x)
    if kind == "S":
        x = number()
        return x, "d:" + hexd(x)
    if kind == "T":
        x = unit_range()
        return x, "d:" + hexd(x)
    if kind == "A":
        x = f32(rng.uniform(-7, 7))
        return x, "d:" + hexd(x)
    if kind == "P":
        x = f32(rng.choice([1e-8, 0.5, 2.0, 10.0, 0.0]))
        return x, "d:" + hexd(x)
    if kind == "M4":
        x = matrix(16)
        return x, "m4:" + vec(x)
    if kind == "M3":
        x = matrix(9)
        return x, "m3:" + vec(x)
    if kind == "R":
        x = rotation_matrix()
        return x, "m4:" + vec(x)
    if kind == "Q":
        x = quaternion()
        return x, "q:" + vec(x)
    if kind == "E":
        angles = [f32(rng.uniform(-7, 7)) for _ in range(3)]
        order = rng.choice(["XYZ", "YXZ", "ZXY", "ZYX", "YZX", "XZY"])
        return angles + [order], "e:" + vec(angles) + ":" + order
    if kind in ("C4", "C3"):
        x = rng.randrange(4 if kind == "C4" else 3)
        return f32(x), "d:" + hexd(x)
    raise AssertionError(kind)


COMMON = [
    ("add", m_add, "V", 0), ("addScalar", m_add_scalar, "S", 0), ("addScaledVector", m_add_scaled, "V S", 0),
    ("addVectors", m_add_vectors, "V V", 0), ("sub", m_sub, "V", 0), ("subScalar", m_sub_scalar, "S", 0),
    ("subVectors", m_sub_vectors, "V V", 0), ("multiply", m_multiply, "V", 0),
    ("multiplyScalar", m_multiply_scalar, "S", 0), ("divide", m_divide, "V", 0),
    ("divideScalar", m_divide_scalar, "S", 0), ("floor", m_floor, "", 0), ("ceil", m_ceil, "", 0),
    ("round", m_round, "", 0), ("roundToZero", m_round_to_zero, "", 0), ("length", m_length, "", 0),
    ("lengthSq", m_length_sq, "", 0), ("manhattanLength", m_manhattan_length, "", 0),
    ("distanceTo", m_distance_to, "V", 0), ("distanceToSquared", m_distance_to_sq, "V", 0),
    ("normalize", m_normalize, "", 0), ("normalizeSafe", m_normalize_safe, "P", 0),
    ("setLength", m_set_length, "S", 0), ("clampLength", m_clamp_length, "S S", 0),
    ("clamp", m_clamp, "V V", 0), ("clampScalar", m_clamp_scalar, "S S", 0), ("max", m_max, "V", 0),
    ("min", m_min, "V", 0), ("maxComponent", m_max_component, "", 0), ("minComponent", m_min_component, "", 0),
    ("dot", m_dot, "V", 0), ("lerp", m_lerp, "V T", 0), ("lerpVectors", m_lerp_vectors, "V V T", 0),
    ("equals", m_equals, "V", 0), ("equalsEpsilon", m_equals_epsilon, "V P", 0), ("isFinite", m_is_finite, "", 0),
    ("setScalar", m_set_scalar, "S", 0),
]

MEMBERS = {
    "Vec3": COMMON + [
        ("multiplyVectors", m_multiply_vectors, "V V", 0), ("negate", m_negate, "", 0), ("abs", m_abs, "", 0),
        ("frac", m_frac, "", 0), ("manhattanDistanceTo", m_manhattan_distance, "V", 0),
        ("cross", m_cross, "V", 0), ("crossVectors", m_cross_vectors, "V V", 0), ("angleTo", m_angle_to, "V", 2),
        ("barycentric", m_barycentric, "V V T T", 0), ("projectOnVector", m_project_on_vector, "V", 0),
        ("projectOnPlane", m_reject, "V", 0), ("reject", m_reject, "V", 0), ("reflect", m_reflect, "V", 0),
        ("refract", m_refract, "V T", 0), ("orthonormalize", m_orthonormalize, "V", 0),
        ("setFromMatrixPosition", m_matrix_position, "M4", 0), ("setFromMatrixScale", m_matrix_scale, "M4", 0),
        ("setFromMatrixColumn", m_matrix_column, "M4 C4", 0), ("setFromMatrix3Column", m_matrix3_column, "M3 C3", 0),
        ("applyMatrix4", m_apply_matrix4, "M4", 0), ("project", m_project, "M4", 0),
        ("unproject", m_project, "M4", 0), ("applyMatrix3", m_apply_matrix3, "M3", 0),
        ("applyNormalMatrix", m_apply_normal_matrix, "M3", 0), ("transformDirection", m_transform_direction, "M4", 0),
        ("applyQuaternion", m_apply_quaternion, "Q", 0), ("applyAxisAngle", m_apply_axis_angle, "V A", 8),
        ("applyEuler", m_apply_euler, "E", 8), ("setFromSphericalCoords", m_spherical, "S A A", 2),
        ("setFromCylindricalCoords", m_cylindrical, "S A S", 2),
    ],
    "Vec2": COMMON + [
        ("negate", m_negate, "", 0), ("abs", m_abs_new, "", 0), ("frac", m_frac_new, "", 0),
        ("manhattanDistanceTo", m_manhattan_distance, "V", 0), ("cross", m_cross2, "V", 0),
        ("angleTo", m_angle_to, "V", 2), ("angle", m_angle2, "", 0),
        ("projectOnVector", m_project_on_vector_new, "V", 0), ("reflect", m_reflect, "V", 0),
        ("refract", m_refract, "V T", 0), ("rotateAround", m_rotate_around, "V A", 8),
        ("applyMatrix3", m_apply_matrix3_vec2, "M3", 0),
    ],
    "Vec4": COMMON + [
        ("negate", m_negate4, "", 0), ("abs", m_abs, "", 0), ("frac", m_frac, "", 0),
        ("setFromMatrixPosition", m_matrix_position, "M4", 0), ("applyMatrix4", m_apply_matrix4_vec4, "M4", 0),
        ("setAxisAngleFromQuaternion", m_axis_angle_quaternion, "Q", 2),
        ("setAxisAngleFromRotationMatrix", m_axis_angle_matrix, "R", 2),
    ],
}
SIZES = {"Vec2": 2, "Vec3": 3, "Vec4": 4}


def expected_token(kind, value):
    if kind in ("r", "o"):
        return kind + ":" + vec(value)
    if kind == "n":
        return "n:" + hexf(value)
    if kind == "x":
        return "x:" + hexd(value)
    return "b:" + ("1" if value else "0")


def main():
    positional = [a for a in sys.argv[1:] if not a.startswith("--")]
    out_path = positional[0]
    rows = int(positional[1]) if len(positional) > 1 else 10000
    chosen = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--class=")]
    for cls in chosen:
        if cls not in MEMBERS:
            sys.exit("vector_oracle.py: no class " + cls + "; the classes are " + ", ".join(MEMBERS))
    with np.errstate(all="ignore"), open(out_path, "w") as out:
        for cls, members in MEMBERS.items():
            if chosen and cls not in chosen:
                continue
            rng.seed(SEEDS[cls])
            n = SIZES[cls]
            for name, body, kinds, tolerance in members:
                for _ in range(rows):
                    receiver = vector(n)
                    args, tokens = [], []
                    for kind in kinds.split():
                        value, text = token(kind, n)
                        args.append(value)
                        tokens.append(text)
                    kind, value = body(receiver, args)
                    out.write("%s %s %d | %s | %s | %s\n" % (cls, name, tolerance if DOUBLE_TRIG else 0,
                                                             vec(receiver), " ".join(tokens),
                                                             expected_token(kind, value)))


if __name__ == "__main__":
    main()
