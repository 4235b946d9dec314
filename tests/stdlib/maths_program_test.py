#!/usr/bin/env python3
"""The program runs a packed game whose create event seeds the shared generator with random_set_seed(42, true)
and prints draws, maths, geometry and matrix results through show_debug_message; the lines must be those
worked out here: the draws by the published WELL512a (well512a_oracle.py), the matrices by numpy float32
(matrix_builtins_oracle.py), the shape tests by plain geometry worked out here, the rest by Python's math module. Reals
print as integers when integral and with two
decimals otherwise, so results are scaled to keep their digits.

usage: maths_program_test.py TESSALUNE ZTPACK"""
import math
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, ".."))
import matrix_builtins_oracle  # noqa: E402
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
from well512a_oracle import Well512a  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


p = ZtirFunction("on_create", registers=("r", "s", "t", "u", "m0", "m1", "m2"), arguments=10, reals=True, ends=True)


def show(label, value, scale=1, register="%r"):
    """Prints the register (times scale) as "m: <label> ..." and expects the value (times scale)."""
    if scale != 1:
        p.load("%s", scale)
        p.body.append("  mul %r, " + register + ", %s")
        register = "%r"
    p.print_value(label, register, expected=value * scale if scale != 1 else value)


def element(matrix_register, index):
    """Reads element index of the matrix in matrix_register into %r."""
    p.body.append("  ldc %%s, %s" % p.const("int32", index))
    p.body.append("  igetz %%r, %%self, %s, %%s" % matrix_register)


g = Well512a()
g.seed_fixed(42)


def draw63():
    out1 = g.next()
    out2 = g.next()
    return ((out2 & 0x7FFFFFFF) << 32) | out1


p.call("random_set_seed", 42, True)
p.call("random", 1)
show("random", g.next() * 2.0 ** -32, scale=2.0 ** 32)
p.call("irandom", 1000000)
show("irandom", draw63() % 1000001)
p.call("irandom_range", -50, 50)
show("irandom_range", -50 + draw63() % 101)
p.call("random_range", 10, 20)
show("random_range", 10 + (g.next() * 2.0 ** -32) * 10, scale=1e9)
p.call("choose", 7, 8, 9)
show("choose", [7, 8, 9][g.next() % 3])
p.call("random", -1000)
show("random_neg", (g.next() * 2.0 ** -32) * -1000, scale=1e6)
p.call("random_get_seed")
show("seed", 42)

maths = [
    ("sqrt", [2], math.sqrt(2), 1e9), ("round", [2.5], 2, 1), ("round", [-3.5], -4, 1),
    ("frac", [-1.25], -0.25, 1), ("dsin", [180], 0, 1), ("dcos", [90], 0, 1),
    ("dtan", [45], math.tan(45 * 0.017453292519943295), 1e12), ("darcsin", [0.5], math.asin(0.5) * 57.29577951308232, 1e9),
    ("arctan2", [1, -1], math.atan2(1, -1), 1e12), ("logn", [10, 1000], math.log(1000) / math.log(10), 1e12),
    ("power", [2, 0.5], 2 ** 0.5, 1e12), ("clamp", [5, 10, 0], 0, 1), ("lerp", [0, 10, 2], 20, 1),
    ("angle_difference", [10, 350], 19.99999999999998, 1e12), ("median", [1, 2, 3, 4], 3, 1), ("mean", [1, 2], 1.5, 1),
    ("min", [3, 1, 1], 1, 1), ("max", [3, 9, 4], 9, 1),
]
for name, args, want, scale in maths:
    p.call(name, *args)
    show(name, want, scale=scale)
p.call("math_set_epsilon", 0)
p.call("math_get_epsilon")
show("epsilon", 1e-11, scale=1e15)

geometry = [
    ("point_direction", [0, 0, 1, 1], 315, 1), ("point_direction", [0, 0, -1, 0], 180, 1),
    ("point_distance", [0, 0, 3, 4], 5, 1), ("lengthdir_x", [1, 60], math.cos(60 * 0.017453292519943295), 1e12),
    ("lengthdir_x", [3.00004, 0], 3, 1), ("dot_product_3d", [1, 2, 3, 4, 5, 6], 32, 1),
    ("dot_product_normalised", [3, 4, 3, 4], 1, 1), ("point_distance_3d", [0, 0, 0, 1, 2, 2], 3, 1),
]
for name, args, want, scale in geometry:
    p.call(name, *args)
    show(name, want, scale=scale)



def in_rectangle(px, py, x1, y1, x2, y2):
    return x1 <= px <= x2 and y1 <= py <= y2


def in_triangle(px, py, ax, ay, bx, by, cx, cy):
    """Inside by the signs of the three edge cross products; the edge from B to C does not count."""
    def cross(ox, oy, qx, qy, rx, ry):
        return (qx - ox) * (ry - oy) - (qy - oy) * (rx - ox)
    d1, d2, d3 = cross(ax, ay, bx, by, px, py), cross(bx, by, cx, cy, px, py), cross(cx, cy, ax, ay, px, py)
    on_bc = d2 == 0
    return not on_bc and ((d1 >= 0 and d2 > 0 and d3 >= 0) or (d1 <= 0 and d2 < 0 and d3 <= 0))


def corners_inside(x1, y1, x2, y2, inside):
    n = sum(inside(x, y) for x, y in ((x1, y1), (x2, y1), (x2, y2), (x1, y2)))
    return 1 if n == 4 else 2 if n else 0


def circle_meets_rectangle(x1, y1, x2, y2, cx, cy, r):
    nx, ny = min(x2, max(x1, cx)), min(y2, max(y1, cy))
    return 2 if (nx - cx) ** 2 + (ny - cy) ** 2 <= r * r else 0


triangle = (0, 0, 10, 0, 0, 10)
shapes = [
    ("point_in_rectangle", [5, 5, 0, 0, 10, 10], in_rectangle(5, 5, 0, 0, 10, 10)),
    ("point_in_rectangle", [11, 5, 0, 0, 10, 10], in_rectangle(11, 5, 0, 0, 10, 10)),
    ("point_in_triangle", [5, 0, *triangle], in_triangle(5, 0, *triangle)),
    ("point_in_triangle", [10, 0, *triangle], in_triangle(10, 0, *triangle)),
    ("point_in_triangle", [5, 5, *triangle], in_triangle(5, 5, *triangle)),
    ("point_in_circle", [3, 4, 0, 0, 5], 3 * 3 + 4 * 4 <= 5 * 5),
    ("rectangle_in_rectangle", [0, 0, 10, 10, 2, 2, 4, 4],
     corners_inside(2, 2, 4, 4, lambda x, y: in_rectangle(x, y, 0, 0, 10, 10))),
    ("rectangle_in_rectangle", [0, 0, 10, 10, 8, 8, 12, 12],
     corners_inside(8, 8, 12, 12, lambda x, y: in_rectangle(x, y, 0, 0, 10, 10))),
    ("rectangle_in_rectangle", [0, 0, 10, 10, 20, 20, 30, 30],
     corners_inside(20, 20, 30, 30, lambda x, y: in_rectangle(x, y, 0, 0, 10, 10))),
    ("rectangle_in_triangle", [1, 1, 2, 2, *triangle],
     corners_inside(1, 1, 2, 2, lambda x, y: in_triangle(x, y, *triangle))),
    ("rectangle_in_circle", [-1, -1, 1, 1, 0, 0, 100], circle_meets_rectangle(-1, -1, 1, 1, 0, 0, 100)),
    ("rectangle_in_circle", [50, 50, 60, 60, 0, 0, 10], circle_meets_rectangle(50, 50, 60, 60, 0, 0, 10)),
]
for name, args, want in shapes:
    p.call(name, *args)
    show(name, float(want))

build_args = (1.5, -2, 3, 30, 45, 60, 1, 2, 0.5)
a = matrix_builtins_oracle.build(*build_args)
p.call("matrix_build", *list(build_args), into="%m0")
for i in (0, 1, 5, 9, 12):
    element("%m0", i)
    show("build[%d]" % i, float(a[i]), scale=1e6)
t = matrix_builtins_oracle.build(-10, 0, 0, 0, 0, 0, 1, 1, 1)
p.call("matrix_build", -10, 0, 0, 0, 0, 0, 1, 1, 1, into="%m1")
p.call("matrix_multiply", "%m0", "%m1", into="%m2")
product = matrix_builtins_oracle.multiply(a, t)
for i in (0, 6, 12):
    element("%m2", i)
    show("multiply[%d]" % i, float(product[i]), scale=1e6)
p.call("matrix_stack_push", "%m1")
p.call("matrix_stack_push", "%m0")
p.call("matrix_stack_top", into="%m2")
for i in (0, 12):
    element("%m2", i)
    show("stack[%d]" % i, float(product[i]), scale=1e6)
# The render state's view matrix reads back as set.
p.call("matrix_set", 0, "%m1")
p.call("matrix_get", 0, into="%m2")
element("%m2", 12)
show("view[12]", -10)

PROJECT = {
    "name": "Maths Check",
    "scripts": [{"source": "maths.zasm"}],
    "objects": [{"name": "obj_maths", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_maths", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "maths.zasm"), "w") as f:
        f.write(p.text())
    wad = pack_project(ztpack, folder, PROJECT, "maths.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120)
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        for want, line in zip(p.expected, got):
            check(want, want == line, "got " + line)
        check("line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
