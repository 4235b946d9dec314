"""Works out, with numpy, the matrix classes' products, determinants and inverses in single precision (each
operation rounded to float32, in the order the matrix descriptions give) and, beside them, float64 inverses,
and writes one case a line for the matrix tests. Matrices are written in storage order (column-major:
element N*c + r is row r, column c), every number the shortest text of the float32 value (or the float64 one).

  m4 <A 16> <B 16> <A*B 16> <det A> <inverse of A 16> <float64 inverse of A 16>
  m3 <A 9> <B 9> <A*B 9> <det A> <inverse of A 9> <float64 inverse of A 9>
  m2 <A 4> <B 4> <A*B 4> <det A> <inverse of A 4> <float64 inverse of A 4>
  normal <M 16> <normal matrix 9> <float64 normal matrix 9>
  uv <tx ty sx sy rotation cx cy> <result 9>
"""
import sys

import numpy as np

f32 = np.float32
COUNT = 1000
rng = np.random.default_rng(20261218)


def well_conditioned(n, count):
    """Random entries in [-1, 1] plus 3 on the diagonal, as float32 storage arrays (count, n*n)."""
    m = rng.uniform(-1.0, 1.0, size=(count, n, n)) + 3.0 * np.eye(n)
    # Storage is column-major: element n*c + r holds row r, column c.
    return np.ascontiguousarray(np.transpose(m, (0, 2, 1)).reshape(count, n * n)).astype(f32)


def col(m, n):
    """The storage columns m[:, k] as a list of float32 vectors."""
    assert m.dtype == f32
    return [m[:, k] for k in range(n * n)]


def product(a, b, n):
    """Column j of A*B is A's column 0 * B(0, j) + A's column 1 * B(1, j) + ..., summed left to right."""
    A, B = col(a, n), col(b, n)
    out = []
    for j in range(n):
        for r in range(n):
            s = A[r] * B[n * j]
            for k in range(1, n):
                s = s + A[n * k + r] * B[n * j + k]
            out.append(s)
    return np.stack(out, axis=1)


def det4(a):
    """Expansion along column 0 with 3x3 minors expanded along column 1 over the 2x2 minors of columns 2, 3."""
    m = col(a, 4)

    def d(i, j):
        return m[8 + i] * m[12 + j] - m[8 + j] * m[12 + i]

    def minor(p, q, r):
        return m[4 + p] * d(q, r) - m[4 + q] * d(p, r) + m[4 + r] * d(p, q)

    c0, c1, c2, c3 = minor(1, 2, 3), minor(0, 2, 3), minor(0, 1, 3), minor(0, 1, 2)
    return m[0] * c0 - m[1] * c1 + m[2] * c2 - m[3] * c3


def glm_inverse4(a):
    """The general 4x4 inverse as glm computes it (compute_inverse<4, 4> of its func_matrix.inl), in float32."""
    s = col(a, 4)

    def m(c, r):
        return s[4 * c + r]

    coef = {}
    for name, (c1, c2, r1, r2) in {
        0: (2, 3, 2, 3), 2: (1, 3, 2, 3), 3: (1, 2, 2, 3),
        4: (2, 3, 1, 3), 6: (1, 3, 1, 3), 7: (1, 2, 1, 3),
        8: (2, 3, 1, 2), 10: (1, 3, 1, 2), 11: (1, 2, 1, 2),
        12: (2, 3, 0, 3), 14: (1, 3, 0, 3), 15: (1, 2, 0, 3),
        16: (2, 3, 0, 2), 18: (1, 3, 0, 2), 19: (1, 2, 0, 2),
        20: (2, 3, 0, 1), 22: (1, 3, 0, 1), 23: (1, 2, 0, 1),
    }.items():
        # CoefXX = m[c1][r1] * m[c2][r2] - m[c2][r1] * m[c1][r2]
        coef[name] = m(c1, r1) * m(c2, r2) - m(c2, r1) * m(c1, r2)
    fac = [[coef[b], coef[b], coef[b + 2], coef[b + 3]] for b in (0, 4, 8, 12, 16, 20)]
    vec = [[m(1, r), m(0, r), m(0, r), m(0, r)] for r in range(4)]

    def comb(x, fa, y, fb, z, fc):
        return [x[i] * fa[i] - y[i] * fb[i] + z[i] * fc[i] for i in range(4)]

    inv0 = comb(vec[1], fac[0], vec[2], fac[1], vec[3], fac[2])
    inv1 = comb(vec[0], fac[0], vec[2], fac[3], vec[3], fac[4])
    inv2 = comb(vec[0], fac[1], vec[1], fac[3], vec[3], fac[5])
    inv3 = comb(vec[0], fac[2], vec[1], fac[4], vec[2], fac[5])
    sign_a, sign_b = [f32(1), f32(-1), f32(1), f32(-1)], [f32(-1), f32(1), f32(-1), f32(1)]
    cols = [[v * sg for v, sg in zip(inv, sign)]
            for inv, sign in ((inv0, sign_a), (inv1, sign_b), (inv2, sign_a), (inv3, sign_b))]
    row0 = [cols[c][0] for c in range(4)]
    dot0 = [m(0, r) * row0[r] for r in range(4)]
    dot1 = (dot0[0] + dot0[1]) + (dot0[2] + dot0[3])
    one_over = f32(1) / dot1
    out = [cols[c][r] * one_over for c in range(4) for r in range(4)]
    return np.stack(out, axis=1)


def det3(a):
    """Cofactor expansion along row 0, as the Matrix3 determinant is written."""
    m = col(a, 3)
    return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[8] * m[1] - m[7] * m[2]) + m[6] * (m[1] * m[5] - m[4] * m[2])


def cofactor3(m, r, c):
    """The signed determinant of the 2x2 left without row r and column c (rows r1 < r2, columns c1 < c2)."""
    r1, r2 = [i for i in range(3) if i != r]
    c1, c2 = [i for i in range(3) if i != c]
    minor = m[3 * c1 + r1] * m[3 * c2 + r2] - m[3 * c2 + r1] * m[3 * c1 + r2]
    return minor if (r + c) % 2 == 0 else -minor


def scaled_cofactors3(a, transposed):
    """Cofactor C(c, r) (transposed: the inverse) or C(r, c) (the normal matrix) at row r, column c, times
    1/det; zero where |det| <= 1e-8."""
    m = col(a, 3)
    det = det3(a)
    one_over = f32(1) / det
    out = [None] * 9
    for r in range(3):
        for c in range(3):
            out[3 * c + r] = (cofactor3(m, c, r) if transposed else cofactor3(m, r, c)) * one_over
    res = np.stack(out, axis=1)
    res[np.abs(det) <= f32(1e-8)] = f32(0)
    return res


def inverse2(a):
    m = col(a, 2)
    det = m[0] * m[3] - m[2] * m[1]
    one_over = f32(1) / det
    res = np.stack([m[3] * one_over, -m[1] * one_over, -m[2] * one_over, m[0] * one_over], axis=1)
    res[np.abs(det) <= f32(1e-8)] = f32(0)
    return res, m[0] * m[3] - m[2] * m[1]


def inverse64(a, n):
    rows = np.transpose(a.astype(np.float64).reshape(-1, n, n), (0, 2, 1))
    inv = np.linalg.inv(rows)
    return np.transpose(inv, (0, 2, 1)).reshape(-1, n * n)


def text(values):
    return " ".join(repr(float(v)) for v in values)


def main(path):
    lines = []
    with np.errstate(all="ignore"):
        a4, b4 = well_conditioned(4, COUNT), well_conditioned(4, COUNT)
        p4, d4, i4, j4 = product(a4, b4, 4), det4(a4), glm_inverse4(a4), inverse64(a4, 4)
        for k in range(COUNT):
            lines.append(f"m4 {text(a4[k])} {text(b4[k])} {text(p4[k])} {text([d4[k]])} {text(i4[k])} {text(j4[k])}")
        a3, b3 = well_conditioned(3, COUNT), well_conditioned(3, COUNT)
        p3, d3, i3, j3 = product(a3, b3, 3), det3(a3), scaled_cofactors3(a3, True), inverse64(a3, 3)
        for k in range(COUNT):
            lines.append(f"m3 {text(a3[k])} {text(b3[k])} {text(p3[k])} {text([d3[k]])} {text(i3[k])} {text(j3[k])}")
        a2, b2 = well_conditioned(2, COUNT), well_conditioned(2, COUNT)
        p2 = product(a2, b2, 2)
        i2, d2 = inverse2(a2)
        j2 = inverse64(a2, 2)
        for k in range(COUNT):
            lines.append(f"m2 {text(a2[k])} {text(b2[k])} {text(p2[k])} {text([d2[k]])} {text(i2[k])} {text(j2[k])}")
        # Normal matrices of random transforms: the upper-left 3x3 is well conditioned, the rest arbitrary.
        n4 = rng.uniform(-5.0, 5.0, size=(100, 16)).astype(f32)
        upper = well_conditioned(3, 100)
        for c in range(3):
            for r in range(3):
                n4[:, 4 * c + r] = upper[:, 3 * c + r]
        normal = scaled_cofactors3(upper, False)
        normal64 = np.transpose(inverse64(upper, 3).reshape(-1, 3, 3), (0, 2, 1)).reshape(-1, 9)
        for k in range(100):
            lines.append(f"normal {text(n4[k])} {text(normal[k])} {text(normal64[k])}")
        # setUvTransform: rows (sx c, sx s, cx - sx (c cx + s cy) + tx), (-sy s, sy c, cy - sy (-s cx + c cy) + ty).
        uv = rng.uniform(-4.0, 4.0, size=(100, 7)).astype(f32)
        for k in range(100):
            tx, ty, sx, sy, rot, cx, cy = uv[k]
            c, s = f32(np.cos(np.float64(rot))), f32(np.sin(np.float64(rot)))
            m6 = cx - sx * (c * cx + s * cy) + tx
            m7 = cy - sy * (-s * cx + c * cy) + ty
            out = [sx * c, -sy * s, f32(0), sx * s, sy * c, f32(0), m6, m7, f32(1)]
            assert all(isinstance(v, np.float32) for v in out)
            lines.append(f"uv {text(uv[k])} {text(out)}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
