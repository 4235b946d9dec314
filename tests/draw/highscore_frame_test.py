#!/usr/bin/env python3
"""The highscore table drawn by a game packed with ztpack, on lavapipe: three scores added, then
draw_highscore(2, 2, 124, 122) into a 128x128 surface in the built-in font, saved with surface_save. The file
must equal a frame drawn from the built-in atlas by text_frames.py's glyph placement (ImageMagick compare
-metric AE -fuzz 1%: 0 pixels): ten rows 12 px apart, each name from x 2 and each score ending at x 124,
the table ordered by score with equal scores in the order they were added, empty places "<nobody>" 0.

usage: highscore_frame_test.py TESSALUNE ZTPACK ATLAS_INC"""
import os
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, "..", "fonts"))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import check_saved_picture, in_ci, lavapipe_missing  # noqa: E402
from program_checks import check, failures, one_object_project, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402
import text_frames  # noqa: E402

tessalune, ztpack, atlas_inc = sys.argv[1:4]
PROJECT = "Highscore Check"
SIZE = 128
X1, Y1, X2, Y2 = 2, 2, 124, 122
SCORES = (("Ann", 50), ("Bob", 70), ("Cy", 50), ("Dee", 20))


def game():
    p = create_event()
    for name, score in SCORES:
        p.call("highscore_add", name, score)
    p.call("surface_create", SIZE, SIZE, into="%b")
    p.call("surface_set_target", "%b")
    p.call("draw_clear_alpha", 40 | 40 << 8 | 40 << 16, 1)
    p.call("draw_set_colour", 0xFFFFFF)
    p.call("draw_highscore", X1, Y1, X2, Y2)
    p.call("surface_reset_target")
    p.call("surface_save", "%b", "table.png")
    return p


def reference(path):
    text_frames.W = text_frames.H = SIZE
    atlas, glyphs = text_frames.builtin_font(atlas_inc)
    img = np.zeros((SIZE, SIZE, 3))
    img[:, :] = np.array(text_frames.BACKGROUND) / 255.0
    # Best first; sorted() keeps equal scores in the order they came.
    table = sorted(SCORES, key=lambda entry: -entry[1]) + [("<nobody>", 0)] * 10
    step = (Y2 - Y1) // 10
    for place, (name, score) in enumerate(table[:10]):
        y = Y1 + place * step
        text_frames.draw_builtin(img, atlas, glyphs, X1, y, name)
        width = sum(glyphs[ord(ch)][4] for ch in str(score))
        text_frames.draw_builtin(img, atlas, glyphs, X2 - width, y, str(score))
    rgba = np.concatenate([np.clip(np.rint(img * 255.0), 0, 255), np.full((SIZE, SIZE, 1), 255.0)], axis=2)
    Image.fromarray(rgba.astype(np.uint8), "RGBA").save(path)


missing = lavapipe_missing(os.environ)
if missing is None:
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "table.zasm"), "w") as f:
            f.write(game().text())
        wad = pack_project(ztpack, folder, one_object_project(PROJECT, "table.zasm", "obj_table", 320, 240),
                           "game.wad", name="ztpack packs the game")
        if wad:
            expected = os.path.join(folder, "reference.png")
            reference(expected)
            check_saved_picture(tessalune, wad, folder, os.path.join(folder, PROJECT, "table.png"), expected, "table",
                                "highscore")
elif in_ci(os.environ):
    check("lavapipe is required under CI=true", False, missing)
else:
    print(f"skipped: {missing}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
