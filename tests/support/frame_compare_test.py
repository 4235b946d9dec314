#!/usr/bin/env python3
"""The frame comparison on pictures written here: a match is "0", a wrong frame is reported, the fuzz lets a
difference of under 1 % through, and a picture compare cannot read is never a match."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support.frame_compare import pixels_differing  # noqa: E402

failures = []


def picture(folder, name, changed=-1, colour=(0, 0, 0)):
    """A 4 x 4 binary PPM of grey 100 with one pixel (row-major index) changed."""
    pixels = [(100, 100, 100)] * 16
    if changed >= 0:
        pixels[changed] = colour
    path = os.path.join(folder, name + ".ppm")
    with open(path, "wb") as out:
        out.write(b"P6\n4 4\n255\n" + bytes(v for p in pixels for v in p))
    return path


with tempfile.TemporaryDirectory() as folder:
    os.environ.pop("ZT_KEEP_PICTURES", None)
    grey = picture(folder, "grey")
    # (name, changed pixel, its colour, fuzz, expected count)
    for name, changed, colour, fuzz, expected in [
        ("same", -1, (0, 0, 0), "1%", "0"),
        ("one_red", 5, (255, 0, 0), "1%", "1"),
        ("one_level_off", 5, (101, 101, 101), "1%", "0"),  # 0.4 % of the range
        ("ten_levels_off", 0, (110, 110, 110), "1%", "1"),  # 3.9 %
        ("exact", 5, (101, 101, 101), None, "1"),
    ]:
        count = pixels_differing(picture(folder, name, changed, colour), grey, fuzz=fuzz)
        if count != expected:
            failures.append(f"{name}: {count!r}, expected {expected!r}")

    # Options reach compare before the pictures: raw pixels read with their size and depth.
    raw = os.path.join(folder, "grey.rgb")
    with open(raw, "wb") as out:
        out.write(bytes([100, 100, 100]) * 16)
    count = pixels_differing("rgb:" + raw, grey, "-size", "4x4", "-depth", "8")
    if count != "0":
        failures.append(f"raw pixels with their size: {count!r}, expected '0'")

    # A picture compare cannot read; a kept pair lands in ZT_KEEP_PICTURES.
    count = pixels_differing(os.path.join(folder, "absent.ppm"), grey)
    if count == "0" or "absent.ppm" not in count:
        failures.append(f"a missing picture: {count!r}")
    keep = os.path.join(folder, "kept")
    os.environ["ZT_KEEP_PICTURES"] = keep
    wrong = picture(folder, "wrong", 3, (0, 0, 255))
    if pixels_differing(wrong, grey) != "1" or sorted(os.listdir(keep)) != ["grey.ppm", "wrong.ppm"]:
        failures.append(f"a differing pair is kept: {os.listdir(keep) if os.path.isdir(keep) else 'no folder'}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
