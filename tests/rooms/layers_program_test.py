#!/usr/bin/env python3
"""The program plays a packed game whose room holds an instance layer, a background layer and an assets
layer with one sprite. The create event of its one instance exercises the layer, background, layer sprite
and layer text builtins and prints what they give. Every "m: " line must equal the committed text
layers_program.expected, worked out by hand from the project below.

usage: layers_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import check_lines, create_event, printed_lines  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def print_call(f, label, builtin, args):
    f.call(builtin, *args)
    f.print_value(label, expected=None)


def caught_print(f, label, builtin, args):
    f.caught(label, lambda p: p.call(builtin, *args), "message", expected=None)


p = create_event()
# Layers: ids from room data go up to 3, so new layers start at 4.
print_call(p, "id of background", "layer_get_id", ["background"])
print_call(p, "new layer", "layer_create", [50])
print_call(p, "its name", "layer_get_name", [4])
print_call(p, "gui layer", "layer_create", [60, "hud_gui_layer"])
print_call(p, "gui layer type", "layer_get_type", [5])
caught_print(p, "depth of gui layer", "layer_depth", [5, 0])
print_call(p, "depth of Assets", "layer_get_depth", ["ASSETS"])
caught_print(p, "x of missing layer", "layer_x", [99, 1])
print_call(p, "depth of missing layer", "layer_get_depth", [99])
p.call("layer_force_draw_depth", True, 20000)
print_call(p, "forced depth", "layer_get_forced_depth", [])
p.call("layer_force_draw_depth", False, 0)
p.call("layer_get_all", into="%b")
p.call("array_length", "%b", into="%s")
p.print_value("layer count", "%s", expected=None)
for i in range(5):
    p.call("array_get", "%b", i, into="%s")
    p.print_value("layer %d" % i, "%s", expected=None)
p.call("layer_script_begin", "Assets", -1)
print_call(p, "begin script", "layer_get_script_begin", ["Assets"])
print_call(p, "target room", "layer_get_target_room", [])

# The packed background element.
p.call("layer_get_all_elements", "Background", into="%b")
p.call("array_get", "%b", 0, into="%b")
print_call(p, "background visible", "layer_background_get_visible", ["%b"])
print_call(p, "background type", "layer_get_element_type", ["%b"])
p.call("layer_background_blend", "%b", 255)
print_call(p, "background blend", "layer_background_get_blend", ["%b"])
p.call("layer_background_htiled", "%b", True)
print_call(p, "background htiled", "layer_background_get_htiled", ["%b"])
print_call(p, "missing background visible", "layer_background_get_visible", [999])
print_call(p, "missing background xscale", "layer_background_get_xscale", [999])

# The packed assets layer: a sprite element and a legacy tile element.
p.call("layer_get_all_elements", "Assets", into="%b")
p.call("array_length", "%b", into="%s")
p.print_value("assets elements", "%s", expected=None)
for i in range(2):
    p.call("array_get", "%b", i, into="%s")
    p.call("layer_get_element_type", "%s", into="%s")
    p.print_value("assets element %d type" % i, "%s", expected=None)

# The packed sprite element.
p.call("layer_sprite_get_id", "Assets", "tree", into="%c")
print_call(p, "tree xscale", "layer_sprite_get_xscale", ["%c"])
print_call(p, "tree x", "layer_sprite_get_x", ["%c"])
p.call("layer_sprite_blend", "%c", 0x12345678)
print_call(p, "tree blend", "layer_sprite_get_blend", ["%c"])
p.call("layer_sprite_x", "%c", 0.1)
p.call("layer_sprite_get_x", "%c", into="%s")
p.call("string_format", "%s", 1, 15, into="%s")
p.print_value("tree x after 0.1", "%s", expected=None)
print_call(p, "tree on Instances", "layer_sprite_exists", ["Instances", "%c"])
print_call(p, "missing sprite xscale", "layer_sprite_get_xscale", [999])
print_call(p, "missing sprite index", "layer_sprite_get_index", [999])
caught_print(p, "tilesets of no group", "texturegroup_get_tilesets", ["nosuchgroup"])

# A text element.
p.call("layer_text_create", "Assets", 1, 2, -1, "hi", into="%c")
p.call("layer_text_halign", "%c", 257)
print_call(p, "text halign", "layer_text_get_halign", ["%c"])
print_call(p, "text", "layer_text_get_text", ["%c"])
p.call("layer_text_wrap", "%c", 0.6)
print_call(p, "text wrap", "layer_text_get_wrap", ["%c"])
print_call(p, "missing text xscale", "layer_text_get_xscale", [999])
print_call(p, "missing text font", "layer_text_get_font", [999])
p.get("%global", "textalign_center", into="%s")
p.print_value("textalign_center", "%s", expected=None)
p.call("layer_text_destroy", "%c")
print_call(p, "text after destroy", "layer_text_exists", ["Assets", "%c"])

with open(os.path.join(here, "layers_program.expected")) as f:
    expected = [line.rstrip("\n") for line in f if line.startswith("m: ")]

project = {
    "name": "Layers Check",
    "scripts": [{"source": "layers.zasm"}],
    "sprites": [{"name": "spr_bg", "frames": ["bg.png"]}, {"name": "spr_tree", "frames": ["tree.png"]}],
    "objects": [{"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_layers", "width": 320, "height": 240,
               "layers": [
                   {"name": "Instances", "id": 1, "type": "instances", "depth": -10,
                    "instances": [{"object": "obj_probe", "x": 0, "y": 0}]},
                   {"name": "Background", "id": 2, "type": "background", "depth": 100, "sprite": "spr_bg"},
                   {"name": "Assets", "id": 3, "type": "assets", "depth": 20,
                    "sprites": [{"name": "tree", "sprite": "spr_tree", "x": 5, "y": 6, "xscale": 2}],
                    "tiles": [{"sprite": "spr_bg", "x": 32, "y": 0, "xo": 4, "yo": 4, "width": 8, "height": 8}]},
               ]}],
}

with tempfile.TemporaryDirectory() as folder:
    for name, colour in (("bg.png", "#336699"), ("tree.png", "#22AA44")):
        subprocess.run(["convert", "-size", "16x16", "xc:" + colour, "PNG32:" + os.path.join(folder, name)],
                       check=True)
    got = printed_lines(tessalune, ztpack, folder, project, "layers.zasm", p.text())
    if got is not None:
        check_lines(got, expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
