#!/usr/bin/env python3
"""The program plays a packed game whose assets layer holds two texts written by ztpack (one naming a font of
the project, one with no font). The create event of its one instance lists the layer's elements and prints
each element's type and what the layer text builtins read of it; every line is worked out from the project
below.

usage: layer_texts_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import check_lines, create_event, printed_lines  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
font_file = os.path.join(here, "..", "..", "assets", "demo", "fonts", "DejaVuSans-Bold.ttf")

texts = [
    {"name": "greeting", "text": "Hello", "font": "fnt_main", "x": 12, "y": 34, "xscale": 2, "angle": 30,
     "colour": "0x80336699", "origin": "MiddleCentre", "halign": 1, "valign": 2, "frame_width": 120, "wrap": True},
    {"text": "second line", "x": -5, "y": 7},
]

p = create_event()
p.call("layer_get_all_elements", "Assets", into="%b")
p.call("array_length", "%b", into="%s")
p.print_value("elements", "%s", expected=2)
for i, t in enumerate(texts):
    p.call("array_get", "%b", i, into="%c")
    p.call("layer_get_element_type", "%c", into="%s")
    p.print_value("%d type" % i, "%s", expected=9)
    p.call("layer_text_get_text", "%c", into="%s")
    p.print_value("%d text" % i, "%s", expected=t["text"])
    p.call("layer_text_get_x", "%c", into="%s")
    p.print_value("%d x" % i, "%s", expected=t["x"])
    p.call("layer_text_get_y", "%c", into="%s")
    p.print_value("%d y" % i, "%s", expected=t["y"])
    p.call("layer_text_get_xscale", "%c", into="%s")
    p.print_value("%d xscale" % i, "%s", expected=t.get("xscale", 1))
    p.call("layer_text_get_angle", "%c", into="%s")
    p.print_value("%d angle" % i, "%s", expected=t.get("angle", 0))
    p.call("layer_text_get_font", "%c", into="%s")
    p.print_value("%d font" % i, "%s", expected="ref font " + t["font"] if "font" in t else -1)
    colour = int(t.get("colour", "0xFFFFFFFF"), 16)
    p.call("layer_text_get_blend", "%c", into="%s")
    p.print_value("%d blend" % i, "%s", expected=colour & 0xFFFFFF)
    p.call("layer_text_get_alpha", "%c", into="%s")
    p.print_value("%d alpha" % i, "%s", expected=round((colour >> 24) / 255.0, 2))
    p.call("layer_text_get_origin", "%c", into="%s")
    p.print_value("%d origin" % i, "%s", expected=4 if "origin" in t else 0)
    p.call("layer_text_get_halign", "%c", into="%s")
    p.print_value("%d halign" % i, "%s", expected=t.get("halign", 0))
    p.call("layer_text_get_valign", "%c", into="%s")
    p.print_value("%d valign" % i, "%s", expected=t.get("valign", 0))
    p.call("layer_text_get_framew", "%c", into="%s")
    p.print_value("%d frame width" % i, "%s", expected=t.get("frame_width", -1))
    p.call("layer_text_get_wrap", "%c", into="%s")
    p.print_value("%d wrap" % i, "%s", expected=t.get("wrap", False))

project = {
    "name": "Layer Texts",
    "scripts": [{"source": "texts.zasm"}],
    "fonts": [{"name": "fnt_main", "file": "main.ttf", "size": 12}],
    "objects": [{"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_texts", "width": 128, "height": 64,
               "layers": [
                   {"name": "Instances", "id": 1, "type": "instances", "depth": -10,
                    "instances": [{"object": "obj_probe", "x": 0, "y": 0}]},
                   {"name": "Assets", "id": 2, "type": "assets", "depth": 20, "texts": texts},
               ]}],
}

with tempfile.TemporaryDirectory() as folder:
    shutil.copy(font_file, os.path.join(folder, "main.ttf"))
    got = printed_lines(tessalune, ztpack, folder, project, "texts.zasm", p.text())
    if got is not None:
        check_lines(got, p.expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
