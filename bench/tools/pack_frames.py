#!/usr/bin/env python3
"""ztpack on a large image set: N distinct PNG frames of S x S pixels (2,000 of 32 x 32 by default) in one
resource of the test kind, packed with an empty cache and again from the cache. Reports wall time and peak
resident memory of each run, next to the decoded size of the frames and the peak of a one-frame project (what
the program costs before any image).

    bench/tools/pack_frames.py PATH/TO/ztpack_test_kinds [FRAMES] [SIZE]

Not part of ctest. ztpack_test_kinds is ztpack with the test resource kind (tests/tools)."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def png(size, seed):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(c for x in range(size) for c in ((x * 7 + seed) & 255, (y * 5 + seed) & 255,
                                                                      (seed >> 8) & 255, 255))
                   for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def project(folder, frames, size):
    os.makedirs(os.path.join(folder, "frames"))
    names = []
    for i in range(frames):
        names.append(f"frames/f{i:05}.png")
        with open(os.path.join(folder, names[-1]), "wb") as f:
            f.write(png(size, i))
    path = os.path.join(folder, "project.json")
    with open(path, "w") as f:
        json.dump({"name": "bench", "rooms": [{"name": "rm", "width": 64, "height": 64}],
                   "test_images": [{"name": "spr_many", "frames": names}]}, f)
    return path


def timed(program, project_path, out, cache):
    """(wall seconds, peak resident MiB) of one run, measured by GNU time's own report."""
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", program, project_path, "-o", out, "--cache", cache],
                       capture_output=True, text=True)
    wall = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f"ztpack failed: {r.stderr}")
    return wall, int(r.stderr.strip().splitlines()[-1]) / 1024


def page_sizes(path):
    """The width x height of every page in the archive's TXTR chunk."""
    data = open(path, "rb").read()
    p = 8
    while data[p] == 0:
        p += 1
    while p < len(data):
        ident, size = data[p:p + 4], struct.unpack_from("<I", data, p + 4)[0]
        if ident == b"TXTR":
            count = struct.unpack_from("<i", data, p + 8)[0]
            records = struct.unpack_from(f"<{count}i", data, p + 12)
            return [f"{data_w}x{data_h}" for data_w, data_h in
                    (struct.unpack_from("<ii", data, r + 20) for r in records)]
        p += 8 + size
    return []


def main():
    program = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 32
    scratch = tempfile.mkdtemp(prefix="ztpack_bench_")
    try:
        one = project(os.path.join(scratch, "one"), 1, size)
        many = project(os.path.join(scratch, "many"), frames, size)
        _, base = timed(program, one, os.path.join(scratch, "one.wad"), os.path.join(scratch, "one.cache"))
        cache = os.path.join(scratch, "many.cache")
        cold, cold_peak = timed(program, many, os.path.join(scratch, "many.wad"), cache)
        warm, warm_peak = timed(program, many, os.path.join(scratch, "many.wad"), cache)
        decoded = frames * size * size * 4 / (1 << 20)
        print(f"{frames} frames of {size}x{size}: decoded {decoded:.1f} MiB, one-frame peak {base:.1f} MiB")
        print(f"empty cache: {cold:.2f} s wall, peak {cold_peak:.1f} MiB ({cold_peak - base:.1f} MiB above one frame)")
        print(f"from cache:  {warm:.2f} s wall, peak {warm_peak:.1f} MiB ({warm_peak - base:.1f} MiB above one frame)")
        wad = os.path.join(scratch, "many.wad")
        print(f"archive {os.path.getsize(wad) / (1 << 20):.2f} MiB, pages {' '.join(page_sizes(wad))}, "
              f"{os.cpu_count()} cores")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
