#!/usr/bin/env python3
"""Writes test images with exact parameters, using only struct and zlib.

  make_images.py png OUT WIDTH HEIGHT COLOUR_TYPE BIT_DEPTH INTERLACE TRNS SEED [OUT WIDTH ...]
      One PNG for each group of eight arguments (python starts slowly, so a test asks for all at once).
      Random samples drawn from a small pool (so a tRNS colour matches several pixels), every row filter
      kind in turn, Adam7 when INTERLACE is 1, a tRNS chunk when TRNS is 1.
  make_images.py png-header OUT WIDTH HEIGHT
      An RGBA IHDR of the given size followed by a tiny IDAT and IEND: a file that declares more than it holds.
"""
import random
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc, bits = (acc << depth) | s, bits + depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filter_row(kind, row, prior, step):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - step] if i >= step else 0
        b = prior[i] if prior else 0
        c = prior[i - step] if prior and i >= step else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - predictor) & 255)
    return bytes(out)


def encode_pixels(pixels, width, height, depth, channels, interlace):
    step = max(1, channels * depth // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw, n = bytearray(), 0
    for x0, y0, dx, dy in passes:
        xs, ys = range(x0, width, dx), range(y0, height, dy)
        if not xs or not ys:
            continue
        prior = None
        for y in ys:
            row = pack_row([s for x in xs for s in pixels[y][x]], depth)
            raw += filter_row(n % 5, row, prior, step)
            prior, n = row, n + 1
    return zlib.compress(bytes(raw), 9)


def make_png(out, width, height, colour_type, depth, interlace, trns, seed):
    rng = random.Random(seed)
    channels = CHANNELS[colour_type]
    top = (1 << depth) - 1
    body = b""
    if colour_type == 3:
        entries = min(1 << depth, 256)
        palette = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(entries)]
        body += chunk(b"PLTE", bytes(c for p in palette for c in p))
        pool = [(i,) for i in range(entries)]
        if trns:
            alphas = [0, 255, 128] + [rng.randrange(256) for _ in range(entries)]
            body += chunk(b"tRNS", bytes(alphas[: max(1, entries - 1)]))
    else:
        pool = [tuple(rng.randrange(top + 1) for _ in range(channels)) for _ in range(6)]
        if trns:
            fmt = ">" + "H" * channels
            body += chunk(b"tRNS", struct.pack(fmt, *pool[0]))
    pixels = [[rng.choice(pool) for _ in range(width)] for _ in range(height)]
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    idat = encode_pixels(pixels, width, height, depth, channels, interlace)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + body + chunk(b"IDAT", idat) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(data)


def make_png_header(out, width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    idat = zlib.compress(b"\0" * 64)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "png":
        for at in range(0, len(args), 8):
            make_png(args[at], *map(int, args[at + 1 : at + 8]))
    elif command == "png-header":
        make_png_header(args[0], *map(int, args[1:]))
    else:
        sys.exit("unknown command " + command)
