#!/usr/bin/env python3
"""Writes 10^4 string_format cases worked out by Python's own "%w.pf" formatting: one line per case, the
value as a hexadecimal float, total, decimals and a tab before the expected text (at most 255 bytes).

usage: string_format_oracle.py OUTPUT"""
import random
import sys


def expected(value, total, decimals):
    precision = max(decimals, 0)
    width = max(total, 0) + precision + (1 if decimals > 0 else 0)
    return ("%*.*f" % (width, precision, value))[:255]


def main():
    rng = random.Random(20261215)
    lines = []
    for i in range(10000):
        kind = i % 4
        if kind == 0:
            value = rng.uniform(-1000, 1000)
        elif kind == 1:
            value = rng.uniform(-1, 1) * 10 ** rng.randint(-12, 25)
        elif kind == 2:
            value = float(rng.randint(-10 ** 6, 10 ** 6)) / 8  # exact halves and quarters: rounding ties
        else:
            value = rng.choice([0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 1e300, -1e-300, 123456789.125])
        total = rng.randint(-5, 40)
        decimals = rng.randint(-3, 30)
        lines.append("%s %d %d\t%s" % (value.hex(), total, decimals, expected(value, total, decimals)))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
