#!/usr/bin/env python3
"""Single-precision evaluations of the matrix builders, products, inverses and vertex transforms with
numpy float32 arithmetic, written from the formulas (rows as vectors multiplied on the left).

  matrix_builtins_oracle.py OUT   one case a line: "<builtin>\t<arguments>\t<expected reals>"; a matrix argument is
                         "m" followed by its 16 elements joined by commas. The inverse is the adjugate over
                         the determinant: each cofactor a 3x3 minor by the rule of Sarrus, the determinant
                         along the first row, all in float32.
"""
import math
import sys

import numpy as np

f32 = np.float32


def build(x, y, z, xr, yr, zr, sx, sy, sz):
    a, b, c = (f32(-r * math.pi / 180) for r in (xr, yr, zr))
    sa, ca, sb, cb, sc, cc = np.sin(a), np.cos(a), np.sin(b), np.cos(b), np.sin(c), np.cos(c)
    sx, sy, sz = f32(sx), f32(sy), f32(sz)
    return [(cc * cb - sc * sa * sb) * sx, (sc * cb + sa * cc * sb) * sy, -sb * ca * sz, f32(0),
            -sc * ca * sx, cc * ca * sy, sa * sz, f32(0),
            (sb * cc + cb * sc * sa) * sx, (sb * sc - cb * sa * cc) * sy, ca * cb * sz, f32(0),
            f32(x), f32(y), f32(z), f32(1)]


def normalise(v):
    length = np.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return v if length == 0 else [c / length for c in v]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def lookat(*args):
    eye, target, up = ([f32(v) for v in args[i:i + 3]] for i in (0, 3, 6))
    z = normalise([target[i] - eye[i] for i in range(3)])
    x = normalise(cross(normalise(up), z))
    y = normalise(cross(z, x))
    zero, one = f32(0), f32(1)
    return [x[0], y[0], z[0], zero, x[1], y[1], z[1], zero, x[2], y[2], z[2], zero,
            -dot(x, eye), -dot(y, eye), -dot(z, eye), one]


IDENTITY = [f32(v) for v in (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)]


def ortho(w, h, zn, zf):
    w, h, zn, zf = map(f32, (w, h, zn, zf))
    if w == 0 or h == 0 or zn == zf:
        return IDENTITY
    m = [f32(0)] * 16
    m[0], m[5], m[10], m[14], m[15] = f32(2) / w, f32(2) / h, f32(1) / (zf - zn), zn / (zn - zf), f32(1)
    return m


def perspective(w, h, n, f):
    w, h, n, f = map(f32, (w, h, n, f))
    if n == f:
        return IDENTITY
    m = [f32(0)] * 16
    m[0], m[5], m[10], m[11], m[14] = f32(2) * n / w, f32(2) * n / h, f / (f - n), f32(1), -n * f / (f - n)
    return m


def perspective_fov(fov, aspect, n, f):
    fov = f32(fov * math.pi / 180)
    aspect, n, f = map(f32, (aspect, n, f))
    if n == f:
        return IDENTITY
    t = np.tan(fov / f32(2))
    m = [f32(0)] * 16
    m[5] = f32(1) / t
    m[0], m[10], m[11], m[14] = (f32(1) / t) / aspect, f / (f - n), f32(1), -n * f / (f - n)
    return m


def multiply(a, b):
    r = []
    for i in range(4):
        for j in range(4):
            s = f32(0)
            for k in range(4):
                s = s + a[4 * i + k] * b[4 * k + j]
            r.append(s)
    return r


def transform(m, x, y, z, w=None):
    x, y, z = f32(x), f32(y), f32(z)
    ww = f32(1) if w is None else f32(w)
    r = [x * m[i] + y * m[4 + i] + z * m[8 + i] + ww * m[12 + i] for i in range(4)]
    return r[:3] if w is None else r


def minor_determinant(a, row, col):
    n = [[a[4 * r + c] for c in range(4) if c != col] for r in range(4) if r != row]
    return (n[0][0] * n[1][1] * n[2][2] + n[0][1] * n[1][2] * n[2][0] + n[0][2] * n[1][0] * n[2][1]
            - n[0][2] * n[1][1] * n[2][0] - n[0][0] * n[1][2] * n[2][1] - n[0][1] * n[1][0] * n[2][2])


def inverse(m):
    a = [f32(v) for v in m]
    cof = [[minor_determinant(a, r, c) * (f32(1) if (r + c) % 2 == 0 else f32(-1)) for c in range(4)]
           for r in range(4)]
    det = a[0] * cof[0][0] + a[1] * cof[0][1] + a[2] * cof[0][2] + a[3] * cof[0][3]
    scale = f32(1) / det
    return [cof[c][r] * scale for r in range(4) for c in range(4)]


def text(values):
    return " ".join(repr(float(v)) for v in values)


def matrix_arg(m):
    return "m" + ",".join(repr(float(v)) for v in m)


def main(path):
    lines = []
    builds = [(10, 20, 30, 0, 0, 0, 1, 1, 1), (0, 0, 0, 0, 0, 90, 1, 1, 1), (0, 0, 0, 0, 0, 0, 2, 3, 4),
              (1.5, -2, 3, 30, 45, 60, 1, 2, 0.5), (-7, 0.25, 100, -120, 10, 200, -1, 1, 3),
              (0, 0, 0, 90, 90, 90, 1, 1, 1)]
    for args in builds:
        lines.append(("matrix_build", " ".join(map(repr, args)), text(build(*args))))
    lookats = [(0, 0, -10, 0, 0, 0, 0, 1, 0), (3, 4, 5, -1, 2, 0.5, 0, 0, 1), (1, 1, 1, 1, 1, 1, 0, 1, 0),
               (0, 5, 0, 0, 0, 0, 0, 1, 0)]
    for args in lookats:
        lines.append(("matrix_build_lookat", " ".join(map(repr, args)), text(lookat(*args))))
    for args in [(640, 480, 1, 1000), (2, 2, -1, 1), (0, 1, 0, 1), (3, 5, 7, 7)]:
        lines.append(("matrix_build_projection_ortho", " ".join(map(repr, args)), text(ortho(*args))))
    for args in [(640, 480, 1, 1000), (2, 2, 1, 1), (1.5, -3, 0.1, 50)]:
        lines.append(("matrix_build_projection_perspective", " ".join(map(repr, args)), text(perspective(*args))))
    for args in [(60, 4 / 3, 1, 1000), (90, 1, 0.5, 0.5), (-45, 2, 10, 1)]:
        lines.append(("matrix_build_projection_perspective_fov", " ".join(map(repr, args)),
                      text(perspective_fov(*args))))
    a = build(*builds[3])
    b = build(*builds[4])
    t = build(5, 0, 0, 0, 0, 0, 1, 1, 1)
    r = build(0, 0, 0, 0, 0, 90, 1, 1, 1)
    for m1, m2 in [(a, b), (b, a), (t, r), (a, IDENTITY)]:
        lines.append(("matrix_multiply", matrix_arg(m1) + " " + matrix_arg(m2), text(multiply(m1, m2))))
    for m in [a, b, lookat(*lookats[1]), perspective(640, 480, 1, 1000), multiply(a, b), multiply(t, multiply(r, b))]:
        lines.append(("matrix_inverse", matrix_arg(m), text(inverse(m))))
    for args in [(0, 0, 0), (1, 2, 3), (1, 2, 3, 0), (-4, 0.5, 9, 2)]:
        lines.append(("matrix_transform_vertex", matrix_arg(a) + " " + " ".join(map(repr, args)),
                      text(transform(a, *args))))
    with open(path, "w") as out:
        for name, args, expected in lines:
            out.write("%s\t%s\t%s\n" % (name, args, expected))


if __name__ == "__main__":
    main(sys.argv[1])
