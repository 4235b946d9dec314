#!/usr/bin/env python3
"""The program plays a packed game whose create event converts asset references to numbers: real() and
int64() of a sprite, a particle system asset and an object resource give the asset's index, which is its place
in the project's list of its kind (two sprites, so spr_second is 1), and a sprite used as an int32 argument
(string_repeat's count) counts as its index too. Run without rendering.

usage: asset_numbers_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures, pack_project, play_and_compare  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

from PIL import Image  # noqa: E402

create = ZtirFunction("on_create")
expected = []
for asset, index in (("spr_first", 0), ("spr_second", 1), ("psys_sparks", 0), ("obj_game", 0)):
    for convert in ("real", "int64"):
        create.show("%s %s" % (convert, asset), create.call(convert, "@" + asset))
        expected.append("m: %s %s %d" % (convert, asset, index))
create.show("repeated", create.call("string_repeat", "ab", "@spr_second"))
expected.append("m: repeated ab")
create.call("game_end", 0)

with tempfile.TemporaryDirectory() as work:
    Image.new("RGBA", (4, 4), (255, 255, 255, 255)).save(os.path.join(work, "white.png"))
    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(create.text())
    project = {
        "name": "Asset Numbers",
        "scripts": [{"source": "game.zasm"}],
        "sprites": [{"name": "spr_first", "frames": ["white.png"]}, {"name": "spr_second", "frames": ["white.png"]}],
        "particle_systems": [{"name": "psys_sparks", "emitters": [{"name": "spark", "mode": 0, "emitCount": 1}]}],
        "objects": [{"name": "obj_game", "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 32, "height": 32,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_game", "x": 0, "y": 0}]}]}],
    }
    wad = pack_project(ztpack, work, project, "game.wad")
    if wad is not None:
        play_and_compare(tessalune, work, wad, expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
