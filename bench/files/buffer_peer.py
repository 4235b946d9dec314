#!/usr/bin/env python3
"""The peer of buffer_bench's Md5Of64MiB and CompressOf64MiB: hashlib's MD5 and zlib's one-call compression at
the default level over the same 64 MiB of text ("line <i> of the buffer bench\n" for i = 0, 1, ..., cut to
64 MiB), each timed once after one warm-up.

usage: python3 buffer_peer.py"""
import hashlib
import time
import zlib

SIZE = 64 << 20
parts, total, i = [], 0, 0
while total < SIZE:
    line = b"line %d of the buffer bench\n" % i
    parts.append(line)
    total += len(line)
    i += 1
data = b"".join(parts)[:SIZE]

for label, run in (("Md5Of64MiB", lambda: hashlib.md5(data).hexdigest()),
                   ("CompressOf64MiB", lambda: zlib.compress(data))):
    run()
    start = time.perf_counter()
    run()
    print("%s: %.1f ms" % (label, (time.perf_counter() - start) * 1e3))
