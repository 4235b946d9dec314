#!/usr/bin/env python3
"""A packed 160 x 120 game with the HUD of the UI layer tests (a row panel with two sprites, an instance and a
text) builds a flex panel of two sprites from the JSON text of a node description, inserts it under the HUD's
root node (layer_get_flexpanel_node), and prints the panel's struct through json_stringify and the box of
every named node (relative false). A controller ends the game at its tenth step.

The printed lines must equal, value for value and key for key, what flexpanel_oracle.mjs prints when it
builds the same trees with yoga-layout@3.2.1 under node (the element structs' "elementId", a room element id
the oracle cannot know, must only be a real id; yoga-layout's nodes do not expose "hadOverflow" and the
layout direction, which must be false and 1). Then the same game is drawn on lavapipe, and the back buffer
after frame 3 must equal the picture Pillow draws of the four sprites at the oracle's boxes.

usage: flexpanel_program_test.py TESSALUNE ZTPACK YOGA_LAYOUT_DIR"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, here)
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402
import ui_layer_program_test as hud  # noqa: E402  (its tree builders; run as a module it plays nothing)

tessalune, ztpack, yoga_layout = sys.argv[1], sys.argv[2], sys.argv[3]
W, H, FRAME = 160, 120, 3
RED, BLUE = (255, 0, 0), (0, 0, 255)
SPRITES = [(16, 16), (24, 8)]

# A 60-point row of two sprite panels under 4 points of padding with a gap of 3, aligned to the row's end (the
# second one's top margin a percentage of the row's width); the
# second sprite anchored at its box's bottom right and moved back by its own size.
DESCRIPTION = {
    "name": "bar", "flexDirection": "row", "alignItems": "flex-end", "padding": 4, "gap": 3, "width": 60,
    "nodes": [
        {"name": "s1", "width": 16, "height": 16, "layerElements": [{"type": "Sprite", "spriteIndex": 0}]},
        {"name": "s2", "width": 24, "height": 8, "marginTop": "10%",
         "layerElements": [{"type": "Sprite", "spriteIndex": 1, "flexAnchor": "BottomRight",
                            "spriteOffsetX": -24, "spriteOffsetY": -8}]},
    ],
}
# The HUD of the picture test: its row alone under the root, the blue sprite moved by (2, 3).
ROW = hud.panel("row", [
    hud.panel("pa", [hud.sprite("el_a", 0, 0, 0, 0)]),
    hud.panel("pb", [hud.sprite("el_b", 1, 2, 3, 0)]),
    hud.panel("pi", [hud.INSTANCE], grow=1.0),
    hud.panel("pt", [hud.text("el_t", 0, 0, 1, " ")], width=40, height=12),
], width=200, style=hud.container(direction=2, gap_column=4.0, padding_left=8.0, padding_top=6.0))
HUD = {"class": "ZTUILayer", "name": "HUD", "draw_space": 0, "visible": True, "children": [ROW],
       "flexProperties": hud.container()}
NAMES = ["row", "pa", "pb", "pi", "pt", "bar", "s1", "s2"]
INSERT_INDEX = 1


def build_event():
    e = create_event("controller_create", ends=False)
    e.call("flexpanel_create_node", json.dumps(DESCRIPTION), into="%b")
    e.call("layer_get_flexpanel_node", "HUD", into="%c")
    e.call("flexpanel_node_insert_child", "%c", "%b", INSERT_INDEX)
    e.call("flexpanel_node_get_struct", "%b", into="%s")
    e.call("json_stringify", "%s", into="%s")
    e.print_value("struct", "%s")
    for name in NAMES:
        e.call("flexpanel_node_get_child", "%c", name, into="%s")
        e.call("flexpanel_node_layout_get_position", "%s", False, into="%s")
        e.call("json_stringify", "%s", into="%s")
        e.print_value("pos " + name, "%s")
    e.load("%c", 0)
    e.set("%global", "steps", "%c")
    return e.text()


STEP = """
.function controller_step ztl
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %n
.const #steps name "steps"
.const #one real 1.0
.const #last_step real 10.0
.const #exit_code int32 0
.const #game_end link "game_end"
.block @count
  pget %steps, %global, #steps
  ldc %n, #one
  add %steps, %steps, %n
  pset %steps, %global, #steps
  ldc %n, #last_step
  eq %steps, %n
  bf @done
.block @finish
  ldc %n, #exit_code
  static_call %n, #game_end, %self, %n
.block @done
  retv
"""


def pairs(text):
    """The JSON value with every object as its list of (key, value) pairs, in order."""
    return json.loads(text, object_pairs_hook=list)


def without_element_ids(value, ids):
    if isinstance(value, list):
        if all(isinstance(p, tuple) and len(p) == 2 and isinstance(p[0], str) for p in value) and value:
            out = []
            for key, v in value:
                if key == "elementId":
                    ids.append(v)
                    v = "(room element)"
                out.append((key, without_element_ids(v, ids)))
            return out
        return [without_element_ids(v, ids) for v in value]
    return value


with tempfile.TemporaryDirectory() as work:
    oracle_input = os.path.join(work, "input.json")
    with open(oracle_input, "w") as f:
        json.dump({"width": W, "height": H, "hud": hud.ORACLE_TREE["root"], "insert_index": INSERT_INDEX,
                   "description": DESCRIPTION, "sprites": SPRITES, "names": NAMES}, f)
    oracle = subprocess.run(["node", os.path.join(here, "flexpanel_oracle.mjs"), yoga_layout, oracle_input],
                            capture_output=True, text=True)
    check("oracle ran", oracle.returncode == 0, oracle.stderr)
    wanted = [line for line in oracle.stdout.splitlines() if line.startswith("m: ")]

    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(build_event() + STEP)
    for name, size, colour in (("a.png", "16x16", "#FF0000"), ("b.png", "24x8", "#0000FF")):
        subprocess.run(["convert", "-size", size, "xc:" + colour, "PNG32:" + os.path.join(work, name)], check=True)
    project = {
        "name": "Flex Panel Check", "width": W, "height": H,
        "scripts": [{"source": "game.zasm"}],
        "sprites": [{"name": "spr_a", "frames": ["a.png"]}, {"name": "spr_b", "frames": ["b.png"]}],
        "objects": [{"name": "obj_ui"},
                    {"name": "obj_game", "visible": False,
                     "events": [{"event": "ev_create", "function": "controller_create"},
                                {"event": "ev_step", "function": "controller_step"}]}],
        "rooms": [{"name": "rm_main", "width": W, "height": H,
                   "layers": [{"name": "Game", "type": "instances", "depth": 0,
                               "instances": [{"object": "obj_game", "x": 0, "y": 0}]},
                              {"name": "Back", "type": "background", "depth": 1000, "colour": "0xFF000000"}]}],
        "ui_layers": [{"name": "ui_hud", "data": HUD}],
    }
    wad = pack_project(ztpack, work, project, "flexpanel.wad")
    boxes = {}
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-3000:]}")
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("as many lines as the oracle", len(got) == len(wanted) and wanted, "got:\n" + "\n".join(got))
        for ours, theirs in zip(got, wanted):
            label = ours.split(" {")[0]
            check(f"{label} label", label == theirs.split(" {")[0], f"{ours}\n{theirs}")
            ids = []
            our_value = without_element_ids(pairs(ours[len(label) + 1:]), ids)
            their_value = pairs(theirs[len(label) + 1:])
            if label.startswith("m: pos"):
                extra = [p for p in our_value if p[0] in ("hadOverflow", "direction")]
                check(f"{label} overflow and direction", extra == [("hadOverflow", False), ("direction", 1)],
                      str(extra))
                our_value = [p for p in our_value if p[0] not in ("hadOverflow", "direction")]
                boxes[label[len("m: pos "):]] = dict(our_value)
            check(f"{label} equals the oracle's", our_value == their_value, f"ours:   {ours}\noracle: {theirs}")
            check(f"{label} element ids are the room's", all(isinstance(i, float) and i >= 0 for i in ids), str(ids))

    if wad and len(boxes) == len(NAMES):
        from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
        from support.frame_compare import pixels_differing  # noqa: E402
        from PIL import Image, ImageDraw  # noqa: E402
        require_lavapipe()
        run, output, captured = capture_frame(tessalune, wad, work, FRAME)
        check("picture game exits with 0", run.returncode == 0, output[-3000:])
        check("no device errors", not device_errors(output), output[-3000:])
        if os.path.isfile(captured):
            picture = Image.new("RGB", (W, H), (0, 0, 0))
            draw = ImageDraw.Draw(picture)
            # The row's sprites (anchored top left, the blue one moved by (2, 3)) and the panel's: the red one
            # at its box's corner, the blue one at its box's bottom right less its size.
            for name, (w, h), (dx, dy), colour in (("pa", SPRITES[0], (0, 0), RED), ("pb", SPRITES[1], (2, 3), BLUE),
                                                   ("s1", SPRITES[0], (0, 0), RED)):
                left, top = boxes[name]["left"] + dx, boxes[name]["top"] + dy
                draw.rectangle([left, top, left + w - 1, top + h - 1], fill=colour)
            s2 = boxes["s2"]
            left, top = s2["left"] + s2["width"] - 24, s2["top"] + s2["height"] - 8
            draw.rectangle([left, top, left + 23, top + 7], fill=BLUE)
            expected = os.path.join(work, "expected.png")
            picture.save(expected)
            differing = pixels_differing(captured, expected, "-alpha", "off")
            check("the frame equals Pillow's", differing == "0", differing + " pixels differ")
        else:
            check("frame captured", False, output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
