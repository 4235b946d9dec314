#!/usr/bin/env python3
"""The program plays a packed game with three UI layers: "HUD" in screen space (a 200-point row panel with
padding and a column gap, holding five panels: two sprites and a 30 x 10 sequence measured by their size, an
instance that grows into the rest of the row and stretches its width, whose image index 2 is also its
timeline position, and a fixed 40 x 12 panel with a text item), "Label" in view space (a text anchored to the
bottom right of the room) and "Stretch" (the sequence stretched with its aspect kept into a 90 x 60 panel). A probe in the first room prints where the
sprites, the instance and the texts are, then goes to the second room, whose probe prints them again and
ends the game.

The boxes come from yoga-layout@3.2.1 under node (hud_oracle.mjs over the same tree); each element's point
is its anchor in its box plus its offset (the anchor rules worked by hand: a centre adds 1 to the side before
halving), moved by the screen rectangle's top-left corner, which a text anchored at the HUD root's top left
prints (the headless display letterboxes the game, so the rectangle reaches left of the GUI area). The view-space label is laid out in the first room's size and keeps its place in the second room,
where the layers were carried.

usage: ui_layer_program_test.py TESSALUNE ZTPACK YOGA_LAYOUT_DIR"""
import copy
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from support.ztir_builder import display  # noqa: E402

def pair(value=0.0, unit=0):
    return {"value": value, "unit": unit}


def container(direction=0, align=1, gap_column=0.0, padding_left=0.0, padding_top=0.0):
    return {"alignItems": align, "flexDirection": direction, "flexWrap": 0, "alignContent": 1, "gapRow": 0.0,
            "gapColumn": gap_column, "paddingLeft": pair(padding_left, 1 if padding_left else 0),
            "paddingRight": pair(), "paddingTop": pair(padding_top, 1 if padding_top else 0),
            "paddingBottom": pair(), "justifyContent": 0, "layoutDirection": 1}


def element_flex(anchor, stretch_width=False):
    return {"visible": True, "anchor": anchor, "stretchWidth": stretch_width, "stretchHeight": False,
            "tileH": False, "tileV": False, "keepAspect": False}


def panel(name, children, width=None, height=None, grow=0.0, style=None):
    p = {"class": "ZTUIFlexPanel", "name": name, "children": children, "clip_content": False, "position_type": 1,
         "align_self": 0, "flex_grow": grow, "flex_shrink": 1.0, "flexProperties": style or container()}
    for key in ("width", "height", "min_width", "min_height", "max_width", "max_height", "position_left",
                "position_right", "position_top", "position_bottom", "margin_left", "margin_right", "margin_top",
                "margin_bottom"):
        p[key] = pair()
    if width is not None:
        p["width"] = pair(width, 1)
    if height is not None:
        p["height"] = pair(height, 1)
    return p


def sprite(name, index, x, y, anchor):
    return {"class": "ZTSpriteGraphic", "name": name, "index": index, "x": x, "y": y, "xScale": 1.0, "yScale": 1.0,
            "blend": 0xFFFFFF, "alpha": 1.0, "animationFPS": 0.0, "animationSpeedType": 0, "headPosition": 0.0,
            "rotation": 0.0, "flexProperties": element_flex(anchor)}


def text(name, x, y, anchor, words):
    return {"class": "ZTTextItem", "name": name, "index": -1, "x": x, "y": y, "xScale": 1.0, "yScale": 1.0,
            "rotation": 0.0, "blend": 0xFFFFFF, "alpha": 1.0, "xOrigin": 0.0, "yOrigin": 0.0, "origin": 0,
            "text": words, "alignment": 0, "charSpacing": 0.0, "lineSpacing": 0.0, "paragraphSpacing": 0.0,
            "frameW": 100.0, "frameH": 20.0, "wrap": False, "wrapMode": 0, "flexProperties": element_flex(anchor)}


INSTANCE = {"class": "ZTInstance", "name": "inst", "x": 1, "y": 2, "index": 0, "id": -1, "compiledIndex": -1,
            "scaleX": 1.0, "scaleY": 1.0, "imageSpeed": 1.0, "imageIndex": 2, "colour": -1, "rotation": 0.0,
            "compiledPreCreateIndex": -1, "flexProperties": element_flex(8, stretch_width=True)}
IMAGE_INDEX = 2  # the instance element's, which is also its instance's timeline position

# seq_box, 30 x 10 as its description gives it: measured by that size in the row, and stretched with its
# aspect kept into a 90 x 60 panel of a layer of its own, which fits it 90 x 30: scales 3 and 3.
SEQUENCE_SIZE = (30, 10)
STRETCH_BOX = (90, 60)
STRETCHED_SCALES = (3, 3)


def sequence_graphic(name, flex):
    return {"class": "ZTSequenceGraphic", "name": name, "index": 0, "x": 0, "y": 0, "xScale": 1.0, "yScale": 1.0,
            "blend": 0xFFFFFF, "alpha": 1.0, "animationFPS": 0.0, "animationSpeedType": 0, "headPosition": 0.0,
            "rotation": 0.0, "flexProperties": flex}


ROW = panel("row", [
    panel("pa", [sprite("el_a", 0, 0, 0, 0)]),
    panel("ps", [sequence_graphic("el_s", element_flex(0))]),
    panel("pb", [sprite("el_b", 1, 2, -1, 4)]),
    panel("pi", [INSTANCE], grow=1.0),
    panel("pt", [text("el_t", 0, 0, 1, " ")], width=40, height=12),
], width=200, style=container(direction=2, gap_column=4.0, padding_left=8.0, padding_top=6.0))
HUD = {"class": "ZTUILayer", "name": "HUD", "draw_space": 0, "visible": True,
       "children": [ROW, text("el_origin", 0, 0, 0, " ")],
       "flexProperties": container()}
LABEL = {"class": "ZTUILayer", "name": "Label", "draw_space": 1, "visible": True,
         "children": [text("el_label", -5, -5, 8, " ")], "flexProperties": container()}
STRETCH = {"class": "ZTUILayer", "name": "Stretch", "draw_space": 0, "visible": True,
           "children": [panel("pst", [sequence_graphic("el_st", dict(element_flex(0), stretchWidth=True,
                                                                     stretchHeight=True, keepAspect=True))],
                              width=STRETCH_BOX[0], height=STRETCH_BOX[1])],
           "flexProperties": container()}

# The same tree for the oracle: leaf panels measure their element (sprites their size, the instance without
# a sprite nothing); the text's panel has a fixed size.
ORACLE_TREE = {"width": 640, "height": 480, "root": {"name": "root", "style": {"flexDirection": 0, "alignItems": 1},
    "children": [{"name": "row", "style": {"flexDirection": 2, "alignItems": 1, "width": 200, "gapColumn": 4,
                                           "paddingLeft": 8, "paddingTop": 6},
                  "children": [{"name": "pa", "measure": [16, 16]}, {"name": "pb", "measure": [24, 8]},
                               {"name": "pi", "style": {"flexGrow": 1}, "measure": [0, 0]},
                               {"name": "pt", "style": {"width": 40, "height": 12}}]}]}}


def anchor_point(box, anchor):
    left, top, width, height = box
    right, bottom = left + width, top + height
    column, row = anchor % 3, anchor // 3
    x = left if column == 0 else (right - left + 1) * 0.5 + left if column == 1 else right
    y = top if row == 0 else (bottom - top + 1) * 0.5 + top if row == 1 else bottom
    return x, y


def print_position(e, kind, label, layer, key):
    """Prints the x and y of the layer's element of that kind named key."""
    e.call(f"layer_{kind}_get_id", layer, key, into="%c")
    for axis in ("x", "y"):
        e.call(f"layer_{kind}_get_{axis}", "%c")
        e.print_value(f"{label} {axis}")


def probe(name, next_room):
    e = create_event(name, ends=next_room is None)
    for label, key in (("a", "el_a"), ("b", "el_b")):
        print_position(e, "sprite", label, "HUD", key)
    e.get("%global", "obj_ui", into="%b")
    e.call("instance_find", "%b", 0, into="%c")
    for label, key in (("x", "x"), ("y", "y"), ("timeline", "timeline_position")):
        e.get("%c", key, into="%s")
        e.print_value("instance " + label, "%s")
    for label, layer, key in (("origin", "HUD", "el_origin"), ("text", "HUD", "el_t"), ("label", "Label", "el_label")):
        print_position(e, "text", label, layer, key)
    e.call("layer_get_all_elements", "Stretch", into="%c")
    e.call("array_get", "%c", 0, into="%c")
    for axis in ("x", "y"):
        e.call("layer_sequence_get_%sscale" % axis, "%c")
        e.print_value("stretched %sscale" % axis)
    if next_room is not None:
        e.get("%global", next_room, into="%b")
        e.call("room_goto", "%b")
    return e


def main():
    tessalune, ztpack, yoga_layout = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as folder:
        tree_file = os.path.join(folder, "tree.json")
        # This test's row also holds the sequence's panel, after the first sprite's.
        tree = copy.deepcopy(ORACLE_TREE)
        tree["root"]["children"][0]["children"].insert(1, {"name": "ps", "measure": list(SEQUENCE_SIZE)})
        with open(tree_file, "w") as f:
            json.dump(tree, f)
        oracle = subprocess.run(["node", os.path.join(here, "hud_oracle.mjs"), yoga_layout, tree_file],
                                capture_output=True, text=True)
        check("oracle ran", oracle.returncode == 0, oracle.stderr)
        boxes = json.loads(oracle.stdout) if oracle.returncode == 0 else {}

        expected_points = {}
        if boxes:
            for label, panel_name, anchor, dx, dy in (("a", "pa", 0, 0, 0), ("b", "pb", 4, 2, -1),
                                                      ("instance", "pi", 8, 1, 2), ("text", "pt", 1, 0, 0)):
                x, y = anchor_point(boxes[panel_name], anchor)
                expected_points[label] = (x + dx, y + dy)
            # The label's box is the view-space root: the first room, 320 x 240, views off.
            x, y = anchor_point((0, 0, 320, 240), 8)
            expected_points["label"] = (x - 5, y - 5)

        def expected_lines(origin):
            """The HUD's points moved by the screen rectangle's corner (the window's extent in GUI coordinates,
            which the headless display decides), printed by the element anchored at the root's top left."""
            lines = []
            for label in ("a", "b", "instance", "origin", "text", "label"):
                if label == "origin":
                    x, y = origin
                elif label == "label":
                    x, y = expected_points.get(label, (None, None))
                else:
                    x, y = expected_points.get(label, (None, None))
                    x, y = (x + origin[0], y + origin[1]) if x is not None else (None, None)
                lines.append("m: %s x %s" % (label, display(x)))
                lines.append("m: %s y %s" % (label, display(y)))
                if label == "instance":
                    lines.append("m: instance timeline %s" % display(IMAGE_INDEX))
            lines += ["m: stretched xscale %s" % display(STRETCHED_SCALES[0]),
                      "m: stretched yscale %s" % display(STRETCHED_SCALES[1])]
            return lines * 2

        module = probe("probe_one", "rm_two").text() + probe("probe_two", None).text()
        with open(os.path.join(folder, "ui.zasm"), "w") as f:
            f.write(module)
        for name, size in (("a.png", "16x16"), ("b.png", "24x8")):
            subprocess.run(["convert", "-size", size, "xc:#22AA44", "PNG32:" + os.path.join(folder, name)], check=True)
        project = {
            "name": "UI Layers Check",
            "scripts": [{"source": "ui.zasm"}],
            "sprites": [{"name": "spr_a", "frames": ["a.png"]}, {"name": "spr_b", "frames": ["b.png"]}],
            "objects": [{"name": "obj_ui"},
                        {"name": "obj_probe_one", "visible": False,
                         "events": [{"event": "ev_create", "function": "probe_one"}]},
                        {"name": "obj_probe_two", "visible": False,
                         "events": [{"event": "ev_create", "function": "probe_two"}]}],
            "rooms": [{"name": "rm_one", "width": 320, "height": 240,
                       "layers": [{"name": "Instances", "type": "instances",
                                   "instances": [{"object": "obj_probe_one", "x": 0, "y": 0}]}]},
                      {"name": "rm_two", "width": 400, "height": 300,
                       "layers": [{"name": "Instances", "type": "instances",
                                   "instances": [{"object": "obj_probe_two", "x": 0, "y": 0}]}]}],
            "sequences": [{"name": "seq_box", "data": {"length": 10, "width": SEQUENCE_SIZE[0],
                                                       "height": SEQUENCE_SIZE[1]}}],
            "ui_layers": [{"name": "ui_hud", "data": HUD}, {"name": "ui_label", "data": LABEL},
                          {"name": "ui_stretch", "data": STRETCH}],
        }
        wad = pack_project(ztpack, folder, project, "ui.wad")
        if wad:
            run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                                 timeout=120)
            output = run.stdout + run.stderr
            check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
            got = [line for line in output.splitlines() if line.startswith("m: ")]
            printed = dict(line[3:].rsplit(" ", 1) for line in got[:len(got) // 2])
            origin = (float(printed.get("origin x", "nan")), float(printed.get("origin y", "nan")))
            check("the screen rectangle's corner is whole and not inside the GUI area",
                  all(v == int(v) and v <= 0 for v in origin), str(origin))
            expected = expected_lines(origin)
            check("printed lines", got == expected, "got:\n" + "\n".join(got) + "\nwanted:\n" + "\n".join(expected))

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
