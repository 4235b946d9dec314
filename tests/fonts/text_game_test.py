#!/usr/bin/env python3
"""Text drawn by a game packed with ztpack, on lavapipe: the built-in font, DejaVu Sans added at run time with
font_add from the save area, and a four-colour gradient in the game's packed font (the same face at the same size) go into a
128x64 surface that surface_save writes. The file must equal the frame text_frames.py places and draws from
FreeType's Python binding and the built-in atlas (ImageMagick compare -metric AE -fuzz 1%: 0 pixels).

usage: text_game_test.py TESSALUNE ZTPACK TEXT_FRAMES ATLAS_INC"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import check_saved_picture, in_ci, lavapipe_missing  # noqa: E402
from program_checks import check, failures, one_object_project, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack, text_frames, atlas = sys.argv[1:5]
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PROJECT = "Text Check"
W, H = 128, 64


def colour(r, g, b):
    return r | g << 8 | b << 16


def game():
    p = create_event()
    p.call("surface_create", W, H, into="%b")
    p.call("surface_set_target", "%b")
    p.call("draw_clear_alpha", colour(40, 40, 40), 1)
    p.call("draw_set_colour", 0xFFFFFF)
    p.call("draw_set_font", -1)
    p.call("draw_text", 4, 2, "Hi, Tess!")
    p.call("font_add", "DejaVuSans.ttf", 12, False, False, 32, 127, into="%c")
    p.call("draw_set_font", "%c")
    p.call("draw_set_colour", colour(255, 255, 0))
    p.call("draw_text", 4, 22, "Kerning AV To")
    p.call("draw_set_font", "@fnt_text")
    p.call("draw_text_colour", 4, 42, "GRADIENT", colour(255, 0, 0), colour(0, 255, 0), colour(0, 0, 255),
           colour(255, 255, 255), 1)
    p.call("surface_reset_target")
    p.call("surface_save", "%b", "text.png")
    return p


missing = lavapipe_missing(os.environ)
if missing is None:
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(DEJAVU, os.path.join(folder, "DejaVuSans.ttf"))
        with open(os.path.join(folder, "text.zasm"), "w") as f:
            f.write(game().text())
        project = dict(one_object_project(PROJECT, "text.zasm", "obj_text", 320, 240),
                       fonts=[{"name": "fnt_text", "file": "DejaVuSans.ttf", "size": 12}])
        wad = pack_project(ztpack, folder, project, "game.wad", name="ztpack packs the game")
        if wad:
            # font_add reads the face from the save area.
            os.makedirs(os.path.join(folder, PROJECT))
            shutil.copy(DEJAVU, os.path.join(folder, PROJECT, "DejaVuSans.ttf"))
            reference = os.path.join(folder, "reference.png")
            subprocess.run([sys.executable, text_frames, atlas, DEJAVU, reference, "game"], check=True)
            check_saved_picture(tessalune, wad, folder, os.path.join(folder, PROJECT, "text.png"), reference,
                                "surface", "text_game")
elif in_ci(os.environ):
    check("lavapipe is required under CI=true", False, missing)
else:
    print(f"skipped: {missing}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
