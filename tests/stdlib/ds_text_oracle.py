#!/usr/bin/env python3
"""Random data structures and their text form, worked out with Python's struct and zlib: one case a line,

    <type> <text> <text after reading and writing again> <tokens that build the structure>

types stack, list, queue (tokens: how many to dequeue, then the values enqueued), priority (value and
priority pairs in the order added), map (key and value pairs in the order added; the text follows the
iteration order of 256 buckets by the CRC-32 register of the key's bytes) and grid (width, height, then
the cells row by row). Value tokens: r:<16 hex digits of a double's bits>, s:<hex of the text>,
i:<int32>, l:<int64>, b:<0 or 1>, u (undefined), a:<n> followed by n values. A bool is written as
code 13 and read back as a real (code 0).

usage: ds_text_oracle.py OUT"""
import random
import struct
import sys
import zlib

HEADERS = {"stack": 1, "queue": 2, "list": 3, "map": 4, "priority": 5, "grid": 6}


def i32(v):
    return struct.pack("<i", v)


def random_value(rng, depth=0):
    kind = rng.choice("rrsiilbua" if depth < 3 else "rrsiilbu")
    if kind == "r":
        return ("r", rng.choice([rng.uniform(-1e6, 1e6), float(rng.randint(-100, 100)), 0.5, -0.0, 1e300]))
    if kind == "s":
        return ("s", "".join(rng.choice("abcxyz09 ,:") for _ in range(rng.randint(0, 6))))
    if kind == "i":
        return ("i", rng.randint(-2**31, 2**31 - 1))
    if kind == "l":
        return ("l", rng.choice([rng.randint(-2**40, 2**40), rng.randint(-2**63, 2**63 - 1)]))
    if kind == "b":
        return ("b", rng.randint(0, 1))
    if kind == "u":
        return ("u", None)
    return ("a", [random_value(rng, depth + 1) for _ in range(rng.randint(0, 3))])


def record(value, reread=False):
    kind, v = value
    if kind == "r":
        return i32(0) + struct.pack("<d", v)
    if kind == "s":
        data = v.encode()
        return i32(1) + i32(len(data)) + data
    if kind == "i":
        return i32(7) + i32(v)
    if kind == "l":
        return i32(10) + struct.pack("<q", v)
    if kind == "b":
        return i32(0 if reread else 13) + struct.pack("<d", float(v))
    if kind == "u":
        return i32(5)
    return i32(2) + i32(len(v)) + b"".join(record(e, reread) for e in v)


def token(value):
    kind, v = value
    if kind == "r":
        return "r:" + struct.pack(">d", v).hex()
    if kind == "s":
        return "s:" + v.encode().hex()
    if kind in "ilb":
        return "%s:%d" % (kind, v)
    if kind == "u":
        return "u"
    return " ".join(["a:%d" % len(v)] + [token(e) for e in v])


def key_bytes(value):
    kind, v = value
    return v.encode() if kind == "s" else struct.pack("<d", float(v))


def crc_register(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def body(kind, rng, reread):
    """The structure's tokens and its text (header included), written or re-read."""
    header = i32(HEADERS[kind] * 100 + 4)
    if kind in ("stack", "list"):
        values = [random_value(rng) for _ in range(rng.randint(0, 6))]
        return [token(v) for v in values], header + i32(len(values)) + b"".join(record(v, reread) for v in values)
    if kind == "queue":
        values = [random_value(rng) for _ in range(rng.randint(0, 8))]
        dequeued = rng.randint(0, len(values))
        text = header + i32(len(values)) + i32(dequeued) + i32(len(values))
        return [str(dequeued)] + [token(v) for v in values], text + b"".join(record(v, reread) for v in values)
    if kind == "priority":
        pairs = [(random_value(rng), ("r", float(rng.randint(0, 9)))) for _ in range(rng.randint(0, 5))]
        text = header + i32(len(pairs)) + b"".join(record(p, reread) for _, p in pairs)
        text += b"".join(record(v, reread) for v, _ in pairs)
        return [token(v) + " " + token(p) for v, p in pairs], text
    if kind == "map":
        keys, seen = [], set()
        for _ in range(rng.randint(0, 8)):
            key = rng.choice([("s", "".join(rng.choice("abcdefgh") for _ in range(rng.randint(1, 4)))),
                              ("r", float(rng.randint(-50, 50)))])
            if key not in seen:
                seen.add(key)
                keys.append(key)
        pairs = [(k, random_value(rng)) for k in keys]
        order = sorted(range(len(pairs)), key=lambda i: (crc_register(key_bytes(pairs[i][0])) & 255, i))
        text = header + i32(len(pairs))
        text += b"".join(record(pairs[i][0], reread) + record(pairs[i][1], reread) for i in order)
        return [token(k) + " " + token(v) for k, v in pairs], text
    width, height = rng.randint(0, 3), rng.randint(0, 3)
    cells = [random_value(rng) for _ in range(width * height)]
    text = header + i32(width) + i32(height)
    text += b"".join(record(cells[x + y * width], reread) for x in range(width) for y in range(height))
    return [str(width), str(height)] + [token(c) for c in cells], text


def main():
    rng = random.Random(20261215)
    lines = []
    for n in range(300):
        kind = list(HEADERS)[n % len(HEADERS)]
        state = rng.getstate()
        tokens, written = body(kind, rng, False)
        rng.setstate(state)
        _, reread = body(kind, rng, True)
        lines.append(" ".join([kind, written.hex().upper(), reread.hex().upper()] + tokens))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
