#!/usr/bin/env python3
"""Animation-curve channels baked and evaluated in numpy float32, written from the description of the bakes
(linear pairs, centripetal Catmull-Rom through a Barry-Goldman pyramid in double precision rounded to single
at each level, cubic Bezier sampled twice per iteration) and of the table lookup. The tests compare the
runtime's channels with these numbers.

usage: curve_oracle.py cases OUT_FILE   the fixture channels, their baked tables and evaluations
       curve_oracle.py program          the lines the end-to-end game prints
       curve_oracle.py sequences        the lines the packed-sequences game prints"""
import sys

import numpy as np

f32 = np.float32
LINEAR, CATMULL_ROM, BEZIER = 0, 1, 2
MAX_ITERATIONS = 1024
SMALLEST_NORMAL = f32(1.17549435e-38)


class Point:
    def __init__(self, x, value, tx0=0.0, ty0=0.0, tx1=0.0, ty1=0.0):
        self.x, self.value = f32(x), f32(value)
        self.tx0, self.ty0, self.tx1, self.ty1 = f32(tx0), f32(ty0), f32(tx1), f32(ty1)


def knot_step(a, b):
    dx = float(b[0]) - float(a[0])
    dy = float(b[1]) - float(a[1])
    squared = dx * dx + dy * dy
    distance = 0.01 if squared == 0.0 else squared ** 0.5
    return distance ** 0.5


def blend(wp, p, wq, q, divisor):
    return (f32((wp * float(p[0]) + wq * float(q[0])) / divisor),
            f32((wp * float(p[1]) + wq * float(q[1])) / divisor))


def bake_catmull_rom(points, iterations):
    n = len(points)
    if n < 2:
        return []
    low, high = f32(np.finfo(np.float32).max), SMALLEST_NORMAL
    for p in points:
        if p.value < low:
            low = p.value
        if p.value > high:
            high = p.value
    value_range = f32(high - low)
    if not value_range >= 1:
        value_range = f32(1)
    scale = f32(f32(1) / value_range)
    work = [(p.x, f32(f32(p.value - low) * scale)) for p in points]
    work = [work[0]] + work + [work[-1]]
    table = []
    for s in range(n - 1 if iterations > 0 else 0):
        p0, p1, p2, p3 = work[s:s + 4]
        t0 = 0.0
        t1 = t0 + knot_step(p0, p1)
        t2 = t1 + knot_step(p1, p2)
        t3 = t2 + knot_step(p2, p3)
        previous = p1[0]
        for j in range(iterations):
            t = t1 + j * (t2 - t1) / iterations
            a1 = blend(t1 - t, p0, t - t0, p1, t1 - t0)
            a2 = blend(t2 - t, p1, t - t1, p2, t2 - t1)
            a3 = blend(t3 - t, p2, t - t2, p3, t3 - t2)
            b1 = blend(t2 - t, a1, t - t0, a2, t2 - t0)
            b2 = blend(t3 - t, a2, t - t1, a3, t3 - t1)
            c = blend(t2 - t, b1, t - t1, b2, t2 - t1)
            x = c[0]
            if x < previous:
                x = previous
            if x > p2[0]:
                x = p2[0]
            previous = x
            table.append((x, f32(f32(c[1] * value_range) + low)))
    table.append((points[-1].x, points[-1].value))
    return table


def bake_bezier(points, iterations):
    n = len(points)
    if n < 2:
        return []
    table = []
    if iterations > 0:
        samples = 2 * iterations
        step = f32(f32(1) / f32(samples))
        for a, b in zip(points, points[1:]):
            p0 = (a.x, a.value)
            p1 = (f32(a.x + a.tx1), f32(a.value + a.ty1))
            p2 = (f32(b.x + b.tx0), f32(b.value + b.ty0))
            p3 = (b.x, b.value)
            for i in range(samples):
                u = f32(f32(i) * step)
                v = f32(1) - u
                w = (v * v * v, f32(3) * u * v * v, f32(3) * u * u * v, u * u * u)
                table.append(tuple(w[0] * p0[k] + w[1] * p1[k] + w[2] * p2[k] + w[3] * p3[k] for k in (0, 1)))
    table.append((points[-1].x, points[-1].value))
    return table


def bake(points, kind, iterations):
    iterations = min(iterations, MAX_ITERATIONS)
    if kind == CATMULL_ROM:
        return bake_catmull_rom(points, iterations)
    if kind == BEZIER:
        return bake_bezier(points, iterations)
    return [(p.x, p.value) for p in points]


def evaluate(table, position):
    n = len(table)
    if n == 0:
        return f32(0)
    if n == 1:
        return table[0][1]
    position = f32(position)
    if position < 0:
        position = f32(0)
    elif position > 1:
        position = f32(1)
    segment = 0
    if n > 2:
        lower, upper, probe = 0, n - 1, (n - 1) // 2
        while True:
            if table[probe][0] > position:
                upper = probe
            else:
                lower = probe
            mid = (lower + upper) // 2
            if mid == lower:
                break
            probe = mid
        segment = min(lower, n - 2)
    (xa, ya), (xb, yb) = table[segment], table[segment + 1]
    if xa == xb:
        return ya
    return f32(ya + f32(f32((yb - ya) * f32(position - xa)) / f32(xb - xa)))


# The fixture channels: name, type, iterations, points, positions to evaluate.
POSITIONS = [-3.0, -0.5, 0.0, 0.1, 0.25, 0.3, 0.5, 0.62, 0.75, 0.9, 1.0, 7.0]
CASES = [
    ("linear", LINEAR, 16, [Point(0, 0), Point(1, 10)], POSITIONS),
    ("linear_inner", LINEAR, 16, [Point(0.2, 0), Point(0.8, 6)], POSITIONS),
    ("linear_step", LINEAR, 16, [Point(0, 1), Point(0.5, 2), Point(0.5, 5), Point(1, 3)], POSITIONS),
    ("unknown_type", 7, 16, [Point(0, 0), Point(1, 10)], POSITIONS),
    ("catmull_rom", CATMULL_ROM, 16, [Point(0, 0), Point(0.5, 1), Point(1, 0)], POSITIONS),
    ("catmull_rom_wide", CATMULL_ROM, 5,
     [Point(0, -40), Point(0.1, 25), Point(0.35, 25), Point(0.7, -3.5), Point(1, 120)], POSITIONS),
    ("catmull_rom_negative", CATMULL_ROM, 8, [Point(0, -3), Point(0.4, -1), Point(1, -2.5)], POSITIONS),
    ("catmull_rom_no_iterations", CATMULL_ROM, 0, [Point(0, 0), Point(1, 4)], POSITIONS),
    ("catmull_rom_clamped", CATMULL_ROM, 5000, [Point(0, 0), Point(0.3, 2), Point(1, 1)], POSITIONS),
    ("bezier_flat", BEZIER, 16, [Point(0, 0), Point(0.5, 1), Point(1, 0)], POSITIONS),
    ("bezier_tangents", BEZIER, 6,
     [Point(0, 0, 0, 0, 0.2, 3), Point(0.6, 2, -0.1, 1, 0.1, -1), Point(1, -1, -0.3, 0.5)], POSITIONS),
]


def text(v):
    return "%.9g" % float(v)


def write_cases(path):
    lines = []
    for name, kind, iterations, points, positions in CASES:
        table = bake(points, kind, iterations)
        lines.append("case %s %d %d %d" % (name, kind, iterations, len(points)))
        for p in points:
            lines.append("point " + " ".join(text(v) for v in (p.x, p.value, p.tx0, p.ty0, p.tx1, p.ty1)))
        lines.append("table %d" % len(table))
        for x, y in table:
            lines.append("pair %s %s" % (text(x), text(y)))
        for position in positions:
            lines.append("eval %s %s" % (text(position), text(evaluate(table, position))))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# The end-to-end game: three channels made by script, evaluated at 0, 0.1 ... 1.
PROGRAM_CHANNELS = [
    ("linear", LINEAR, 16, [(0, 2), (0.4, -1), (1, 6)]),
    ("catmull-rom", CATMULL_ROM, 16, [(0, 0), (0.25, 3), (0.6, -2), (1, 1)]),
    ("bezier", BEZIER, 8, [(0, 1), (0.5, 4), (1, 0)]),
]
PROGRAM_POSITIONS = [i / 10 for i in range(11)]
PROGRAM_ERRORS = [
    "animcurve_destroy() - specified curve not valid",
    "animcurve_get_channel() - specified channel index out of range",
    "animcurve_channel_evaluate() - first parameter is not valid animation curve channel",
    "Entry 1 in array passed to points property is not a point",
]


def program_lines():
    lines = []
    for name, kind, iterations, pairs in PROGRAM_CHANNELS:
        table = bake([Point(x, y) for x, y in pairs], kind, iterations)
        for position in PROGRAM_POSITIONS:
            # The game prints each value with six decimals (string_format), from the float widened to double.
            lines.append("%s %.1f %.6f" % (name, position, float(evaluate(table, f32(position)))))
    lines += ["error " + e for e in PROGRAM_ERRORS]
    return lines


# The packed-sequences game: the curve record ac_ease and the curve embedded in seq_walk's position key, as
# (name, type, iterations, points of (x, value, tx0, ty0, tx1, ty1)).
PACKED_CURVE = [
    ("x", BEZIER, 12, [(0, 0, 0, 0, 0.6, 0), (1, 1, -0.1, 0, 0, 0)]),
    ("y", LINEAR, 16, [(0, 10, 0, 0, 0, 0), (0.4, 30, 0, 0, 0, 0), (1, 20, 0, 0, 0, 0)]),
]
EMBEDDED_CURVE = [("y", CATMULL_ROM, 6, [(0, -1, 0, 0, 0, 0), (0.3, 2, 0, 0, 0, 0), (1, 0.5, 0, 0, 0, 0)])]
PACKED_POSITIONS = [0.0, 0.5, 1.0]
SEQUENCE_ASSET_TYPE = 11
SEQUENCE_ELEMENT_TYPE = 8
SPRITE_SEQUENCE_XORIGIN = 3


def packed_value(channel, position):
    _, kind, iterations, points = channel
    table = bake([Point(*p) for p in points], kind, iterations)
    return "%.6f" % float(evaluate(table, f32(position)))


def sequence_lines():
    """What the game prints: the sequence's asset type, the curve's handle, the curve ids (the record first,
    then the embedded curve) with a value of each, the placed element's type, the sprite's origin from its own sequence
    and ac_ease's channels at 0, 0.5 and 1."""
    lines = ["type %d" % SEQUENCE_ASSET_TYPE, "ac_ease ref animcurve ac_ease"]
    lines.append("curve 0 x 0.5 " + packed_value(PACKED_CURVE[0], 0.5))
    lines += ["curve %d exists %d" % (i, 1 if i < 2 else 0) for i in range(3)]
    lines.append("embedded 0.5 " + packed_value(EMBEDDED_CURVE[0], 0.5))
    lines.append("element type %d" % SEQUENCE_ELEMENT_TYPE)
    lines.append("sprite xoffset %d" % SPRITE_SEQUENCE_XORIGIN)
    for channel in PACKED_CURVE:
        for position in PACKED_POSITIONS:
            lines.append("ac_ease %s %.1f %s" % (channel[0], position, packed_value(channel, position)))
    return lines


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "cases":
        write_cases(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "program":
        print("\n".join(program_lines()))
    elif len(sys.argv) == 2 and sys.argv[1] == "sequences":
        print("\n".join(sequence_lines()))
    else:
        sys.exit(__doc__)
