#!/usr/bin/env python3
"""Quaternion, flat-array and dual-quaternion results worked out in numpy float32.

Every value is a numpy float32 and every operation is the one the method descriptions give, in the order they
give it; sines, cosines, arc functions and exp are the double results rounded to float32 (the correctly
rounded single-precision function in all but rare ties). Run as

    quaternion_oracle.py cases OUT      one case a line: "<op> <tolerance> <inputs> = <outputs>"

A tolerance of "exact" means bit for bit; "ulp:S" means within 2 ulp of S, where a sine, cosine, arc function or
exp enters. S is 1, or for a dual quaternion the length of the translations involved when that is larger: the
dual part is the translation times the rotation, so a rotation 1 ulp off moves it by that much times |t|.
"""
import math
import sys

import numpy as np

f32 = np.float32
EPS = f32(1e-8)
ZERO, ONE, TWO, HALF = f32(0), f32(1), f32(2), f32(0.5)
IDENTITY = (ZERO, ZERO, ZERO, ONE)
np.seterr(all="ignore")


def fn(name, x):
    """A single-precision transcendental: the double result rounded to float32."""
    x = float(x)
    try:
        value = getattr(math, name)(x)
    except (ValueError, OverflowError):
        value = {"exp": math.inf}.get(name, math.nan) if not math.isnan(x) else math.nan
        if name == "exp" and x < 0:
            value = 0.0
    return f32(value)


def atan2(y, x):
    return f32(math.atan2(float(y), float(x)))


def q32(values):
    return tuple(f32(v) for v in values)


# ---- Quaternion rules


def ham(p, q):
    px, py, pz, pw = p
    qx, qy, qz, qw = q
    return (pw * qx + px * qw + py * qz - pz * qy,
            pw * qy + py * qw + pz * qx - px * qz,
            pw * qz + pz * qw + px * qy - py * qx,
            pw * qw - px * qx - py * qy - pz * qz)


def conj(q):
    return (-q[0], -q[1], -q[2], q[3])


def dot4(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]


def N(q):
    l2 = dot4(q, q)
    length = np.sqrt(l2)
    if l2 == 0 or length <= EPS:
        return IDENTITY
    r = ONE / length
    return tuple(c * r for c in q)


def slerp_raw(a, b, t):
    d = dot4(a, b)
    if d < 0:
        b = tuple(-c for c in b)
        d = -d
    if d <= f32(0.9999999):
        theta = fn("acos", d)
        s = fn("sin", theta)
        wa, wb = fn("sin", (ONE - t) * theta), fn("sin", t * theta)
        return tuple((a[i] * wa + b[i] * wb) / s for i in range(4))
    return tuple(a[i] * (ONE - t) + b[i] * t for i in range(4))


def S(a, b, t):
    return N(slerp_raw(a, b, t))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def len3(v):
    return np.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])


def rotate(p, q):
    vx, vy, vz, w = q
    ux, uy, uz = cross((vx, vy, vz), p)
    return (p[0] + TWO * (w * ux + vy * uz - vz * uy),
            p[1] + TWO * (w * uy + vz * ux - vx * uz),
            p[2] + TWO * (w * uz + vx * uy - vy * ux))


def from_axis_angle(axis, angle):
    a = len3(axis)
    if a <= EPS:
        return IDENTITY
    n = tuple(c / a for c in axis)
    h = angle * HALF
    s = fn("sin", h)
    return (n[0] * s, n[1] * s, n[2] * s, fn("cos", h))


def biggest_of_four(m):
    r00, r10, r20, r01, r11, r21, r02, r12, r22 = m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]
    cands = [r00 + r11 + r22, r00 - r11 - r22, r11 - r00 - r22, r22 - r00 - r11]
    best = 0
    for i in (1, 2, 3):
        if cands[i] > cands[best]:
            best = i
    b = np.sqrt(cands[best] + ONE) * HALF
    k = f32(0.25) / b
    if best == 0:
        return ((r21 - r12) * k, (r02 - r20) * k, (r10 - r01) * k, b)
    if best == 1:
        return (b, (r10 + r01) * k, (r02 + r20) * k, (r21 - r12) * k)
    if best == 2:
        return ((r10 + r01) * k, b, (r21 + r12) * k, (r02 - r20) * k)
    return ((r02 + r20) * k, (r21 + r12) * k, b, (r10 - r01) * k)


def guard_dir(v):
    length = len3(v)
    if length > EPS:
        return tuple(c / length for c in v)
    return (ZERO, ZERO, ZERO)


def from_to(f, t):
    a, b = guard_dir(f), guard_dir(t)
    if len3(a) <= EPS or len3(b) <= EPS:
        return IDENTITY
    d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    d = min(max(d, f32(-1)), ONE)
    c = cross(a, b)
    if ONE + d == 0 or (d < 0 and len3(c) <= EPS):
        # Opposite: a half turn about normalize(a x +X), or normalize(a x +Y) when that is near zero.
        axis = guard_dir(cross(a, (ONE, ZERO, ZERO)))
        if len3(axis) <= EPS:
            axis = guard_dir(cross(a, (ZERO, ONE, ZERO)))
        return N(axis + (ZERO,))
    s = np.sqrt(TWO * (ONE + d))
    r = ONE / s
    return N((c[0] * r, c[1] * r, c[2] * r, s * HALF))


def qexp(q):
    theta = np.sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2])
    e = fn("exp", q[3])
    if theta > EPS:
        s = fn("sin", theta)
        return (e * (q[0] / theta) * s, e * (q[1] / theta) * s, e * (q[2] / theta) * s, e * fn("cos", theta))
    return (ZERO, ZERO, ZERO, e)


def qlog_unit(q):
    l2 = dot4(q, q)
    if l2 != 0:
        r = ONE / np.sqrt(l2)
        q = tuple(c * r for c in q)
    w = min(max(q[3], f32(-1)), ONE)
    theta = np.sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2])
    if theta <= EPS:
        return (ZERO, ZERO, ZERO, ZERO)
    a = fn("acos", w)
    return (a * q[0] / theta, a * q[1] / theta, a * q[2] / theta, ZERO)


def rot_matrix(q):
    x, y, z, w = q
    return (ONE - TWO * (y * y + z * z), TWO * (x * y + w * z), TWO * (x * z - w * y), ZERO,
            TWO * (x * y - w * z), ONE - TWO * (x * x + z * z), TWO * (y * z + w * x), ZERO,
            TWO * (x * z + w * y), TWO * (y * z - w * x), ONE - TWO * (x * x + y * y), ZERO,
            ZERO, ZERO, ZERO, ONE)


def axis_of(q):
    s2 = ONE - q[3] * q[3]
    if s2 <= 0:
        s2 = ZERO
    s = np.sqrt(s2)
    return tuple(c / s for c in q[:3]) if s > EPS else (ONE, ZERO, ZERO)


def angle_of(q):
    return TWO * fn("acos", min(max(q[3], f32(-1)), ONE))


def to_euler(q):
    x, y, z, w = N(q)
    delta = f32(1.1920929e-7)
    a, b = w * w - x * x - y * y + z * z, TWO * (y * z + x * w)
    pitch = TWO * atan2(x, w) if abs(a) <= delta and abs(b) <= delta else atan2(b, a)
    yaw = fn("asin", min(max(f32(-2) * (x * z - w * y), f32(-1)), ONE))
    a, b = w * w + x * x - y * y - z * z, TWO * (x * y + z * w)
    roll = ZERO if abs(a) <= delta and abs(b) <= delta else atan2(b, a)
    return (pitch, yaw, roll)


def lerp(a, rhs, t):
    b = tuple(-c for c in rhs) if dot4(a, rhs) < 0 else rhs
    return tuple(b[i] * t + (ONE - t) * a[i] for i in range(4))


def rotate_towards(q, rhs, step):
    a, b = N(q), N(rhs)
    d = dot4(a, b)
    if d < 0:
        b = tuple(-c for c in b)
        d = dot4(a, b)
    angle = TWO * fn("acos", min(abs(d), ONE))
    step = f32(step) if step > 0 else ZERO
    if step < angle and angle > EPS:
        return S(a, b, step / angle)
    return b


def normalize_safe(q, eps):
    l2 = dot4(q, q)
    length = np.sqrt(l2)
    if length > eps and l2 != 0:
        r = ONE / length
        return tuple(c * r for c in q)
    return IDENTITY


def from_euler(x, y, z):
    hx, hy, hz = x * HALF, y * HALF, z * HALF
    sx, sy, sz = fn("sin", hx), fn("sin", hy), fn("sin", hz)
    qx = (sx * ONE, sx * ZERO, sx * ZERO, fn("cos", hx))
    qy = (sy * ZERO, sy * ONE, sy * ZERO, fn("cos", hy))
    qz = (sz * ZERO, sz * ZERO, sz * ONE, fn("cos", hz))
    return N(ham(ham(qy, qx), qz))


def unit_or_identity(q):
    l2 = dot4(q, q)
    if l2 == 0:
        return IDENTITY
    r = ONE / np.sqrt(l2)
    return tuple(c * r for c in q)


def look_rotation(forward, up):
    flen = len3(forward)
    if flen <= EPS:
        return IDENTITY
    f = tuple(c / flen for c in forward)
    d = up[0] * f[0] + up[1] * f[1] + up[2] * f[2]
    up1 = tuple(up[i] - d * f[i] for i in range(3))
    ulen = len3(up1)
    if ulen <= EPS:
        return IDENTITY
    u = tuple(c / ulen for c in up1)

    def unit(v):
        r = ONE / len3(v)
        return tuple(c * r for c in v)

    right = unit(cross(u, f))
    up2 = unit(cross(f, right))
    m = [ZERO] * 16
    m[0:3], m[4:7], m[8:11] = right, up2, f
    return unit_or_identity(biggest_of_four(m))


# ---- Dual quaternion rules (r then d, eight floats)


def M(dq, tau=EPS):
    r, d = dq[:4], dq[4:]
    R = np.sqrt(dot4(r, r))
    if R <= tau:
        return IDENTITY + (ZERO,) * 4
    r1 = tuple(c / R for c in r)
    d1 = tuple(c / R for c in d)
    k = dot4(r1, d1)
    return r1 + tuple(d1[i] - k * r1[i] for i in range(4))


def T(dq):
    r, d = dq[:4], dq[4:]
    R = np.sqrt(dot4(r, r))
    if R <= EPS:
        return (ZERO, ZERO, ZERO)
    r1 = tuple(c / R for c in r)
    d1 = tuple(c / R for c in d)
    t = ham(d1, conj(r1))
    return (TWO * t[0], TWO * t[1], TWO * t[2])


def B(t, q):
    r = N(q)
    d = tuple(c * HALF for c in ham((t[0], t[1], t[2], ZERO), r))
    return M(r + d)


def dmul(a, b):
    r1, d1, r2, d2 = a[:4], a[4:], b[:4], b[4:]
    x, y = ham(d1, r2), ham(r1, d2)
    return ham(r1, r2) + tuple(x[i] + y[i] for i in range(4))


def dinvert(a):
    r, d = a[:4], a[4:]
    s2 = dot4(r, r)
    if np.sqrt(s2) <= EPS:
        return IDENTITY + (ZERO,) * 4
    ri = tuple(c / s2 for c in conj(r))
    di = ham(ham(ri, d), ri)
    return ri + tuple(-c for c in di)


def dexp(a):
    return B((TWO * a[4], TWO * a[5], TWO * a[6]), qexp(a[:4]))


def dlog(a):
    u = M(a)
    t = T(u)
    return qlog_unit(u[:4]) + (HALF * t[0], HALF * t[1], HALF * t[2], ZERO)


def dpow(a, power):
    u = M(a)
    k = f32(power)
    l = qlog_unit(u[:4])
    rot = qexp((k * l[0], k * l[1], k * l[2], ZERO * k))
    t = T(u)
    return B((k * t[0], k * t[1], k * t[2]), rot)


def dsclerp(a, b, t):
    a, b = M(a), M(b)
    if dot4(a[:4], b[:4]) < 0:
        b = tuple(-c for c in b)
    t = f32(t)
    rot = unit_or_identity(slerp_raw(a[:4], b[:4], t))
    ta, tb = T(a), T(b)
    return B(tuple(ta[i] * (ONE - t) + tb[i] * t for i in range(3)), rot)


def dto_matrix(a):
    u = M(a)
    t = T(u)
    m = list(rot_matrix(u[:4]))
    m[12], m[13], m[14] = t
    return tuple(m)


def dtransform(a, p, point):
    u = M(a)
    v = rotate(p, u[:4])
    if not point:
        return v
    t = T(u)
    return tuple(v[i] + t[i] for i in range(3))


def dget_rotation(a):
    r = a[:4]
    length = np.sqrt(dot4(r, r))
    return tuple(c / length for c in r) if length > EPS else IDENTITY


def dfrom_matrix(m):
    return B((m[12], m[13], m[14]), unit_or_identity(biggest_of_four(m)))


# ---- The random quaternion over the 15-bit congruential generator


class Rand15:
    def __init__(self):
        self.next = 1

    def draw(self):
        self.next = (self.next * 1103515245 + 12345) % (1 << 64)
        return (self.next // 65536) % 32768


def random_quats(count):
    gen, out = Rand15(), []
    for _ in range(count):
        u = f32(gen.draw()) / f32(32767)
        alpha = (f32(gen.draw()) / f32(32767)) * f32(6.2831855)
        beta = (f32(gen.draw()) / f32(32767)) * f32(6.2831855)
        p, q = np.sqrt(max(ONE - u, ZERO)), np.sqrt(max(u, ZERO))
        out += [p * fn("cos", alpha), q * fn("sin", beta), q * fn("cos", beta), p * fn("sin", alpha)]
    return out


# ---- Cases


def fixed_inputs():
    rng = np.random.default_rng(168)

    def unit():
        return N(q32(rng.normal(size=4)))

    quats = [unit() for _ in range(6)] + [q32(rng.uniform(-3, 3, size=4)) for _ in range(4)]
    quats += [q32(v) for v in ((0, 0, 0, 2), (0, 0, 0, 0), (0.3, 0, 0, 0.4), (0, 0, 0.70710677, 0.70710677),
                               (0.5, 0.5, 0.5, 0.5), (0, 0.70710677, 0, 0.70710677), (1e-9, 0, 0, 0),
                               (math.nan, 0, 0, 1), (math.inf, 0, 0, 1), (-0.0, 0, 0, -1))]
    vecs = [q32(rng.uniform(-2, 2, size=3)) for _ in range(4)]
    vecs += [q32(v) for v in ((1, 0, 0), (0, 1, 0), (0, 0, 1), (0, 0, 0), (-1, 0, 0), (2, 0, 0), (0, 0, -1),
                              (math.nan, 0, 0))]
    return rng, quats, vecs


def matrices(rng, quats):
    out = []
    for q in quats[:6]:
        m = list(rot_matrix(q))
        m[12:15] = q32(rng.uniform(-5, 5, size=3))
        out.append(tuple(m))
    scaled = list(rot_matrix(quats[1]))
    out.append(tuple(c * TWO if i % 4 != 3 and i < 12 else c for i, c in enumerate(scaled)))
    out.append(q32([0] * 16))
    out.append(q32([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1]))
    out.append(q32([-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]))  # half turn about Z: W not largest
    out.append(q32([1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1]))  # half turn about X
    out.append(q32([-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1]))  # half turn about Y
    return out


def cases():
    rng, quats, vecs = fixed_inputs()
    duals = [quats[i] + quats[i + 4] for i in range(6)]
    duals += [B(vecs[i], quats[i]) for i in range(4)]
    duals += [q32((0, 0, 0, 2, 1, 0, 0, 1)), q32((0, 0, 0, 0, 1, 2, 3, 4)), q32((math.nan,) + (0,) * 6 + (1,))]
    mats = matrices(rng, quats)
    ts = [f32(v) for v in (0, 1, 2, -1, 0.3, 0.5)]
    rows = []

    def row(op, tol, inputs, outputs, scale=1.0):
        if tol == "ulp":
            tol = f"ulp:{scale!r}"
        rows.append((op, tol, [f32(v) for v in inputs], [f32(v) for v in outputs]))

    def reach(*duals_and_factors):
        """The largest translation length among (dual, factor) pairs, at least 1."""
        longest = 1.0
        for dq, factor in duals_and_factors:
            length = float(len3(T(M(dq)))) * abs(float(factor))
            if math.isfinite(length):
                longest = max(longest, length)
        return longest

    for q in quats:
        row("normalize", "exact", q, N(q))
        row("invert", "exact", q, conj(q))
        row("exp", "ulp", q, qexp(q))
        row("log", "ulp", q, qlog_unit(N(q)))
        row("getAngle", "ulp", q, (angle_of(N(q)),))
        row("getAxis", "exact", q, axis_of(N(q)))
        row("toEuler", "ulp", q, to_euler(q))
        row("toMatrix", "exact", q, rot_matrix(N(q)))
        for eps in (EPS, f32(0.49), f32(0.5)):
            row("normalizeSafe", "exact", q + (eps,), normalize_safe(q, eps))
        for v in vecs[:5]:
            row("rotate", "exact", q + v, rotate(v, N(q)))
    for i, a in enumerate(quats):
        for b in quats[i:i + 4] + [tuple(-c for c in a)]:
            row("multiply", "exact", a + b, ham(a, b))
            row("premultiply", "exact", a + b, ham(b, a))
            row("angleTo", "ulp", a + b, (TWO * fn("acos", min(abs(dot4(N(a), N(b))), ONE)),))
            row("multiplyQuaternionsFlat", "exact", a + b, ham(a, b))
            for t in ts:
                tol = "ulp"
                row("slerp", tol, a + b + (t,), S(N(a), N(b), t))
                row("lerp", "exact", a + b + (t,), lerp(a, b, t))
                row("nlerp", "exact", a + b + (t,), N(lerp(a, b, t)))
                row("slerpFlat", tol, a + b + (t,), S(N(a), N(b), t))
            for step in (f32(0), f32(-1), f32(0.1), f32(1), f32(10)):
                row("rotateTowards", "ulp", a + b + (step,), rotate_towards(a, b, step))
    for v in vecs:
        for angle in (f32(1), f32(-2.5), f32(math.pi)):
            row("setFromAxisAngle", "ulp", v + (angle,), from_axis_angle(v, angle))
        back = tuple(-c for c in v)
        row("setFromUnitVectors", "exact", v + back, from_to(v, back))
        for w in vecs:
            row("setFromUnitVectors", "exact", v + w, from_to(v, w))
            row("fromLookRotation", "exact", v + w, look_rotation(v, w))
    for m in mats:
        row("setFromRotationMatrix", "exact", m, N(biggest_of_four(m)))
        row("dfromMatrix", "exact", m, dfrom_matrix(m))
    for e in ((0, math.pi / 2, 0), (0.3, 0.5, 0.7), (-1, 2, 3), (math.pi, 0, 0)):
        row("fromEuler", "ulp", q32(e), from_euler(*q32(e)))
    row("random", "ulp", (f32(4),), random_quats(4))

    for a in duals:
        row("dnormalize", "exact", a, M(a))
        row("dnormalizeSafe", "exact", a + (f32(3),), M(a, f32(3)))
        row("dinvert", "exact", a, dinvert(a))
        row("dexp", "ulp", a, dexp(a), reach((IDENTITY + tuple(TWO * c for c in a[4:7]) + (ZERO,), 1)))
        row("dlog", "ulp", a, dlog(a), reach((a, 1)))
        row("dtoMatrix", "exact", a, dto_matrix(a))
        row("dgetTranslation", "exact", a, T(a))
        row("dgetRotation", "exact", a, dget_rotation(a))
        for p in (f32(0), f32(1), f32(2), f32(-0.5)):
            row("dpow", "ulp", a + (p,), dpow(a, p), reach((a, p)))
        for v in vecs[:5]:
            row("dtransformPoint", "exact", a + v, dtransform(a, v, True))
            row("dtransformVector", "exact", a + v, dtransform(a, v, False))
        for b in duals:
            row("dmultiply", "exact", a + b, dmul(a, b))
            for t in (f32(0), f32(1), f32(0.25)):
                row("dsclerp", "ulp", a + b + (t,), dsclerp(a, b, t), reach((a, 1), (b, 1)))
    for i, v in enumerate(vecs):
        row("dfromTranslationRotation", "exact", v + quats[i], B(v, quats[i]))
        row("dfromRealDual", "exact", quats[i] + quats[i + 1], M(quats[i] + quats[i + 1]))
    return rows


def text(v):
    return repr(float(v))


def write_cases(path):
    with open(path, "w") as out:
        for op, tol, inputs, outputs in cases():
            out.write(f"{op} {tol} {' '.join(map(text, inputs))} = {' '.join(map(text, outputs))}\n")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "cases":
        sys.exit("usage: quaternion_oracle.py cases OUT")
    write_cases(sys.argv[2])
