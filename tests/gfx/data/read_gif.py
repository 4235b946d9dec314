#!/usr/bin/python3
"""Reports what Pillow decodes from a GIF file, one fact a line:

  version GIF89a
  loop 0                      (absent without a looping application extension)
  background 255
  frames N
  palette HEX                 the first frame's colour table, 768 bytes
  frame K duration MS pixels HEX     each frame's delay in milliseconds and its RGB pixels
"""
import sys

from PIL import Image

im = Image.open(sys.argv[1])
print("version", im.info["version"].decode())
if "loop" in im.info:
    print("loop", im.info["loop"])
print("background", im.info.get("background", -1))
print("frames", im.n_frames)
print("palette", bytes(im.getpalette()[:768]).hex())
for k in range(im.n_frames):
    im.seek(k)
    print("frame", k, "duration", im.info.get("duration", -1), "pixels", im.convert("RGB").tobytes().hex())
