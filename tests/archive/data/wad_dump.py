#!/usr/bin/env python3
"""Prints the layout of an archive file, read with the struct module alone.

Usage: wad_dump.py FILE [--big-endian]
Lines: the header; each chunk with a payload (empty chunks are passed over) and its payload as int32 words;
for "STRG", each string record's offset and text, checking that the length and the NUL agree.
"""
import struct
import sys

path = sys.argv[1]
big = "--big-endian" in sys.argv[2:]
order = ">" if big else "<"
data = open(path, "rb").read()


def word(fmt, pos):
    return struct.unpack_from(order + fmt, data, pos)[0]


def ident(pos):
    raw = data[pos:pos + 4]
    return (raw[::-1] if big else raw).decode("ascii")


print(f"tag {ident(0)} length {word('I', 4)} file {len(data)}")
pos = 8
while pos < len(data) and data[pos] == 0:
    pos += 1
while pos < len(data):
    size = word("I", pos + 4)
    if size == 0:
        pos += 8
        continue
    payload = pos + 8
    name = ident(pos)
    if name == "STRG":
        count = word("i", payload)
        print(f"chunk '{name}' at {pos} size {size} count {count}")
        rec = payload + 4
        for _ in range(count):
            length = word("i", rec)
            text = data[rec + 4:rec + 4 + length]
            if data[rec + 4 + length] != 0 or b"\0" in text:
                print(f"  {rec} BAD RECORD")
            print(f"  {rec} '{text.decode('utf-8')}'")
            rec += length + 5
        print(f"  end {rec}")
    else:
        words = [word("i", payload + 4 * k) for k in range(size // 4)]
        tail = data[payload + 4 * (size // 4):payload + size].hex()
        print(f"chunk '{name}' at {pos} size {size}: {' '.join(map(str, words))}" + (f" +{tail}" if tail else ""))
    pos = payload + size
