#!/usr/bin/env python3
"""The expected frames of the sequence drawing game (sequence_drawing_program_test.py), drawn with numpy from the
same sprite images and placements, and from the playback rules: a real track holds its first keyframe's values
before it, interpolates linearly between keyframes and holds the last one after; a node's transform is
T(position) after R(rotation) after S(scale), y down, angles counter-clockwise on screen; a nested sequence plays
at the outer head minus its key's frame, looped into its own length, and the sequence track's own graphic
sub-track draws under the track's node; a clip mask shows its subject only where its mask is drawn, and never
the mask itself, also where an earlier clip mask's subject was drawn; a wrapped text wider than its frame by more than 2 pixels is cut
to the frame's width plus 1. Sprites are sampled at each pixel's centre (nearest texel); texts come from
FreeType's Python binding through tests/fonts/text_frames.py.

usage: draw_reference.py HEAD OUT.png FACE"""
import os
import sys

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "fonts"))
import text_frames  # noqa: E402

W, H = 384, 288

# Solid sprites: name -> (width, height, colour); every origin is (0, 0).
SPRITES = {
    "spr_red": (16, 16, (255, 0, 0)),
    "spr_blue": (64, 64, (0, 0, 255)),
    "spr_mask": (32, 32, (255, 0, 255)),
    "spr_green": (16, 16, (0, 255, 0)),
    "spr_yellow": (48, 48, (255, 255, 0)),
    "spr_cyan": (8, 8, (0, 255, 255)),
    "spr_orange": (96, 48, (255, 128, 0)),
}

SHOW_LENGTH = 60
INNER_LENGTH = 20
# Linear tracks of seq_show, (frame, values) keyframes.
WALKER_POSITION = [(0, (260, 10)), (60, (320, 70))]
WALKER_ROTATION = [(0, (0,)), (60, (540,))]
WALKER_SCALE = [(0, (1, 1)), (60, (4, 4))]
INNER_AT = (20, 150)
# A graphic sub-track of the sequence track that plays seq_inner: under the track's own node, not the nested
# sequence's.
INNER_OWN_AT = (0, 20)
# A second clip mask of seq_pix, drawn after the first: its orange subject covers the first one's footprint
# too, and must show only inside its own mask.
SECOND_MASK_AT = (250, 200)
ORANGE_AT = (184, 190)
CYAN_POSITION = [(0, (0, 0)), (20, (40, 0))]
SHOW_MASK_AT = (300, 200)
YELLOW_POSITION = [(0, (280, 190)), (60, (340, 190))]
TEXT = "\u2588\u2588"
TEXT_AT = (10, 10)
TEXT_FRAME = (14, 40)
TEXT_SIZE = 12


def linear(keys, head):
    if head <= keys[0][0]:
        return keys[0][1]
    for (f0, v0), (f1, v1) in zip(keys, keys[1:]):
        if f0 <= head <= f1:
            t = (head - f0) / (f1 - f0)
            return tuple(a + (b - a) * t for a, b in zip(v0, v1))
    return keys[-1][1]


def sprite_cover(name, x, y, angle=0.0, xscale=1.0, yscale=1.0):
    """Where the sprite lands: the pixels whose centres map back inside it."""
    width, height, _ = SPRITES[name]
    ys, xs = np.mgrid[0:H, 0:W]
    dx, dy = xs + 0.5 - x, ys + 0.5 - y
    radians = np.deg2rad(angle)
    c, s = np.cos(radians), np.sin(radians)
    # Screen = (u xscale c + v yscale s, -u xscale s + v yscale c) + (x, y), y down: undone here.
    u = (dx * c - dy * s) / xscale
    v = (dx * s + dy * c) / yscale
    return (u >= 0) & (u < width) & (v >= 0) & (v < height)


def paint(frame, cover, colour):
    frame[cover] = colour


def pixel_cases(frame):
    red = SPRITES["spr_red"][2]
    paint(frame, sprite_cover("spr_red", 100, 50, 0, 2, 2), red)
    paint(frame, sprite_cover("spr_red", 100, 50, 90), red)
    mask = sprite_cover("spr_mask", 200, 200)
    paint(frame, sprite_cover("spr_blue", 184, 184) & mask, SPRITES["spr_blue"][2])
    paint(frame, sprite_cover("spr_orange", *ORANGE_AT) & sprite_cover("spr_mask", *SECOND_MASK_AT),
          SPRITES["spr_orange"][2])


def show(frame, head, face):
    (x, y), (angle,), (sx, sy) = (linear(WALKER_POSITION, head), linear(WALKER_ROTATION, head),
                                  linear(WALKER_SCALE, head))
    paint(frame, sprite_cover("spr_green", x, y, angle, sx, sy), SPRITES["spr_green"][2])
    local = head % INNER_LENGTH
    cx, cy = linear(CYAN_POSITION, local)
    paint(frame, sprite_cover("spr_cyan", INNER_AT[0] + cx, INNER_AT[1] + cy), SPRITES["spr_cyan"][2])
    paint(frame, sprite_cover("spr_red", INNER_AT[0] + INNER_OWN_AT[0], INNER_AT[1] + INNER_OWN_AT[1]),
          SPRITES["spr_red"][2])
    yx, yy = linear(YELLOW_POSITION, head)
    paint(frame, sprite_cover("spr_yellow", yx, yy) & sprite_cover("spr_mask", *SHOW_MASK_AT),
          SPRITES["spr_yellow"][2])
    # The text on a canvas of its own, kept inside its frame's clip rectangle.
    text_frames.W, text_frames.H = W, H
    canvas = np.zeros((H, W, 3))
    text_frames.draw_freetype(canvas, face, TEXT_SIZE, TEXT_AT[0], TEXT_AT[1], TEXT, (255, 255, 255))
    clip = np.zeros((H, W), bool)
    clip[TEXT_AT[1]:TEXT_AT[1] + TEXT_FRAME[1] + 1, TEXT_AT[0]:TEXT_AT[0] + TEXT_FRAME[0] + 1] = True
    text = np.round(canvas * 255).astype(np.uint8)
    frame[clip] = np.maximum(frame[clip], text[clip])


def expected_frame(head, face):
    frame = np.zeros((H, W, 3), np.uint8)
    pixel_cases(frame)
    show(frame, head, face)
    return frame


def main():
    head, out, face = float(sys.argv[1]), sys.argv[2], sys.argv[3]
    Image.fromarray(expected_frame(head, face), "RGB").save(out)


if __name__ == "__main__":
    main()
