"""Writes the path and grid cases the objects tests read.

Paths: each case's internal polyline, length and positions, worked out in numpy float32 from the points.
Line format (whitespace separated):
  path NAME kind closed precision n  x y speed ...  | count  x y speed distance ...  | length  | m  t x y speed ...
Grids: random grids with a start and a goal; the shortest numbers of moves NetworkX finds on the grid's cell
graph with orthogonal moves only, and with diagonal moves too where both cells beside a diagonal are free; -1
when the goal cannot be reached.
  grid W H diag xs ys xg yg orthogonal_moves diagonal_moves  cells (W*H digits, row by row, 1 blocked)
"""
import random
import sys

import networkx as nx
import numpy as np

f32 = np.float32
HALF = f32(0.5)
QUARTER = f32(0.25)


def half(a, b):
    return tuple((p + q) * HALF for p, q in zip(a, b))


def leg(a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    return dx * dx + dy * dy


def subdivide(out, depth, a, b, c):
    if depth == 0:
        return
    m = tuple(((b[k] + (a[k] + b[k])) + c[k]) * QUARTER for k in range(3))
    if leg(a, b) > f32(16):
        subdivide(out, depth - 1, a, half(a, b), m)
    out.append(m)
    if leg(b, c) > f32(16):
        subdivide(out, depth - 1, m, half(b, c), c)


def internal_points(points, kind, closed, precision):
    out = []
    n = len(points)
    if n == 0:
        return out
    if kind != 1:
        out = list(points)
        if closed:
            out.append(points[0])
        return out
    if not closed:
        out.append(points[0])
    pieces = n if closed else max(0, n - 2)
    for i in range(pieces):
        p0, p1, p2 = points[i], points[(i + 1) % n], points[(i + 2) % n]
        subdivide(out, min(precision, 12), half(p0, p1), p1, half(p1, p2))
    if not closed:
        out.append(points[-1])
    elif out:
        out.append(out[0])
    return out


def distances(internal):
    length = f32(0)
    dist = []
    for i, p in enumerate(internal):
        if i > 0:
            dx, dy = p[0] - internal[i - 1][0], p[1] - internal[i - 1][1]
            length = length + np.sqrt(dx * dx + dy * dy)
        dist.append(length)
    return dist, length


def position(internal, dist, length, t):
    if not internal:
        return (f32(0), f32(0), f32(100))
    tc = min(max(f32(t), f32(0)), f32(1))
    if len(internal) == 1 or length == 0 or tc == 0:
        return internal[0]
    if tc == 1:
        return internal[-1]
    d = tc * length
    count = len(internal)
    i = count - 2
    for k in range(count - 2):
        if d < dist[k + 1]:
            i = k
            break
    span = dist[i + 1] - dist[i]
    if span == 0:
        return internal[i]
    along = d - dist[i]
    return tuple((internal[i + 1][k] - internal[i][k]) * along / span + internal[i][k] for k in range(3))


def fmt(v):
    return repr(float(v))


def path_line(name, points, kind, closed, precision):
    pts = [tuple(f32(c) for c in p) for p in points]
    internal = internal_points(pts, kind, closed, precision)
    dist, length = distances(internal)
    ts = [-1, 0, 0.1, 0.25, 0.5, 0.6, 0.75, 0.9, 1, 1.5]
    words = ["path", name, str(kind), str(int(closed)), str(precision), str(len(pts))]
    for p in pts:
        words += [fmt(c) for c in p]
    words += ["|", str(len(internal))]
    for p, d in zip(internal, dist):
        words += [fmt(c) for c in p] + [fmt(d)]
    words += ["|", fmt(length), "|", str(len(ts))]
    for t in ts:
        words += [fmt(f32(t))] + [fmt(c) for c in position(internal, dist, length, f32(t))]
    return " ".join(words)


def grid_line(rng, w, h, diag):
    blocked = [[rng.random() < 0.3 for _ in range(w)] for _ in range(h)]
    free = [(x, y) for y in range(h) for x in range(w) if not blocked[y][x]]
    start, goal = rng.choice(free), rng.choice(free)
    def moves(with_diagonals):
        g = nx.Graph()
        g.add_nodes_from(free)
        for x, y in free:
            for dx, dy in ((1, 0), (0, 1)):
                if (x + dx, y + dy) in g:
                    g.add_edge((x, y), (x + dx, y + dy))
            if with_diagonals:
                for dx, dy in ((1, 1), (1, -1)):
                    nx_, ny_ = x + dx, y + dy
                    if 0 <= nx_ < w and 0 <= ny_ < h and not blocked[ny_][nx_] and not blocked[y][nx_] \
                            and not blocked[ny_][x]:
                        g.add_edge((x, y), (nx_, ny_))
        try:
            return nx.shortest_path_length(g, start, goal)
        except nx.NetworkXNoPath:
            return -1

    cells = "".join("1" if blocked[y][x] else "0" for y in range(h) for x in range(w))
    return f"grid {w} {h} {int(diag)} {start[0]} {start[1]} {goal[0]} {goal[1]} {moves(False)} {moves(True)} {cells}"


def main():
    rng = random.Random(20261215)
    lines = []
    tri = [(0, 0, 100), (100, 0, 100), (100, 100, 100)]
    lines.append(path_line("empty", [], 0, True, 4))
    for kind in (0, 1):
        for closed in (False, True):
            lines.append(path_line(f"one_{kind}_{int(closed)}", [(3, 4, 50)], kind, closed, 4))
            lines.append(path_line(f"tri_{kind}_{int(closed)}", tri, kind, closed, 4))
    lines.append(path_line("two_smooth_open", [(0, 0, 100), (30, 40, 20)], 1, False, 4))
    lines.append(path_line("smooth_closed_p0", tri, 1, True, 0))
    lines.append(path_line("smooth_open_p1", tri, 1, False, 1))
    lines.append(path_line("stored_kind_7", tri, 7, False, 4))
    for precision in (2, 8, 12):
        lines.append(path_line(f"smooth_open_p{precision}", tri, 1, False, precision))
    for k in range(6):
        n = rng.randint(3, 9)
        pts = [(rng.uniform(-300, 300), rng.uniform(-300, 300), rng.uniform(0, 200)) for _ in range(n)]
        lines.append(path_line(f"random_{k}", pts, k % 2, k % 3 == 0, rng.randint(1, 8)))
    for k in range(200):
        lines.append(grid_line(rng, rng.randint(1, 24), rng.randint(1, 24), k % 2 == 1))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


main()
