#!/usr/bin/env python3
"""A 4 x 4 marker sprite drawn at the origin of its pass lands on texel (0, 0) of the back buffer: a packed
64 x 64 game on lavapipe (--headless --prefer-render-backend=vulkan) draws it with draw_sprite from one
event (draw, draw-pre or draw-GUI), over a grey background layer, and the back buffer captured after frame 3
must be grey with the marker's 16 texels in its top-left corner, numpy's frame. With a view over (16, 16) of
a larger room the draw pass's origin is the view's corner, while draw-pre and GUI keep window coordinates.
The same frame comes from a background layer whose (run-time) sprite was deleted: it fills the view with its
colour.

usage: marker_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, step_counter, run_ztpack  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
require_lavapipe()

SIZE = 64
GREY, RED = (0x40, 0x40, 0x40), (255, 0, 0)

EVENTS = """
.function marker_create ztl
.reg %self
.reg %other
.reg %global
.temp %zero
.temp %r
.temp %surface
.temp %a
.temp %copy
.temp %layer
.temp %element
.const #zero int32 0
.const #steps name "steps"
.const #surface_off bool false
.const #enable link "application_surface_enable"
.const #blue real 1.0
.const #fill string "Fill"
.const #duplicate link "sprite_duplicate"
.const #layer_get_id link "layer_get_id"
.const #background_get_id link "layer_background_get_id"
.const #background_sprite link "layer_background_sprite"
.const #sprite_delete link "sprite_delete"
.block
  ldc %zero, #zero
  pset %zero, %self, #steps
{surface_off}{delete_fill_sprite}  retv

.function marker_draw ztl
.reg %self
.reg %other
.reg %global
.temp %r
.temp %a0
.temp %a1
.temp %a2
.temp %a3
.const #draw_sprite link "draw_sprite"
.const #sprite real 0.0
.const #frame real 0.0
.const #x real {x}
.const #y real {y}
.block
  ldc %a0, #sprite
  ldc %a1, #frame
  ldc %a2, #x
  ldc %a3, #y
  static_call %r, #draw_sprite, %self, %a0, %a1, %a2, %a3
  retv

""" + step_counter("marker_step", 6, 0)

# name, the event that draws the marker, the marker's position, the view's corner (None: views off). The
# draw-pre pass draws on the window before the application surface covers it (blending off), so its games
# turn the application surface off and leave out the background layer: the window colour is the grey.
CASES = [
    ("draw pass", "ev_draw", (0, 0), None),
    ("draw-pre pass", "ev_draw_pre", (0, 0), None),
    ("GUI pass", "ev_gui", (0, 0), None),
    ("draw pass through a view", "ev_draw", (16, 16), (16, 16)),
    ("draw-pre pass with a view", "ev_draw_pre", (0, 0), (16, 16)),
    ("GUI pass with a view", "ev_gui", (0, 0), (16, 16)),
    ("a deleted sprite's background fill", "ev_draw", (16, 16), (16, 16)),
]


# Turning the surface off in the create event; turning it on there (it already is) is left out: before the
# first frame that keeps the surface's starting size, 640 x 480, for when it is made.
SURFACE_OFF = """  ldc %surface, #surface_off
  static_call %r, #enable, %self, %surface
"""


# The background shows a copy of the blue sprite, tiled, which is then deleted: the layer fills the view with
# its colour instead.
DELETE_FILL_SPRITE = """  ldc %a, #blue
  static_call %copy, #duplicate, %self, %a
  ldc %a, #fill
  static_call %layer, #layer_get_id, %self, %a
  static_call %element, #background_get_id, %self, %layer
  static_call %r, #background_sprite, %self, %element, %copy
  static_call %r, #sprite_delete, %self, %copy
"""


def window_space(event):
    return event == "ev_draw_pre"


def deleted_fill(name):
    return name.startswith("a deleted sprite")


def project(name, event, view):
    side = SIZE if view is None else SIZE * 2
    room = {"name": "rm_marker", "width": side, "height": side,
            "layers": [
                {"name": "Instances", "type": "instances", "depth": 0,
                 "instances": [{"object": "obj_marker", "x": 0, "y": 0}]},
            ]}
    if not window_space(event):
        room["layers"].append({"name": "Fill", "type": "background", "depth": 100, "sprite": -1,
                               "htiled": True, "vtiled": True, "colour": "0xFF404040"})
    if view is not None:
        room["enableViews"] = True
        room["views"] = [{"visible": True, "xview": view[0], "yview": view[1], "wview": SIZE, "hview": SIZE,
                          "xport": 0, "yport": 0, "wport": SIZE, "hport": SIZE}]
    return {
        "name": "Marker",
        "width": SIZE,
        "height": SIZE,
        "options": {"framework": {"windowColour": 0x404040}},
        "scripts": [{"source": "marker.zasm"}],
        "sprites": [{"name": "spr_marker", "frames": ["marker.png"]}, {"name": "spr_blue", "frames": ["blue.png"]}],
        "objects": [{"name": "obj_marker", "events": [
            {"event": "ev_create", "function": "marker_create"},
            {"event": "ev_step", "function": "marker_step"},
            {"event": event, "function": "marker_draw"}]}],
        "rooms": [room],
    }


expected = np.zeros((SIZE, SIZE, 3), np.uint8)
expected[:, :] = GREY
expected[:4, :4] = RED

with tempfile.TemporaryDirectory() as work:
    Image.new("RGBA", (4, 4), RED + (255,)).save(os.path.join(work, "marker.png"))
    Image.new("RGBA", (8, 8), (0, 0, 255, 255)).save(os.path.join(work, "blue.png"))
    expected_path = os.path.join(work, "expected.png")
    Image.fromarray(expected, "RGB").save(expected_path)
    for index, (name, event, at, view) in enumerate(CASES):
        with open(os.path.join(work, "marker.zasm"), "w") as f:
            f.write(EVENTS.format(x=float(at[0]), y=float(at[1]), surface_off=SURFACE_OFF if window_space(event) else "",
                                  delete_fill_sprite=DELETE_FILL_SPRITE if deleted_fill(name) else ""))
        packed, wad = run_ztpack(ztpack, work, project(name, event, view), "marker%d.wad" % index)
        check(name + ": the game packs", packed.returncode == 0, packed.stderr)
        run, output, captured = capture_frame(tessalune, wad, work, 3, "out%d" % index)
        check(name + ": exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-2000:]))
        check(name + ": frame 3 is captured", os.path.exists(captured), output[-2000:])
        if not os.path.exists(captured):
            continue
        differing = pixels_differing(captured, expected_path)
        got = np.asarray(Image.open(captured).convert("RGB"))
        red = sorted({(x, y) for y, x in zip(*np.nonzero(np.all(got == RED, axis=2)))})[:3]
        check(name + ": the marker covers texels (0, 0) to (3, 3) only", differing == "0",
              "%s different pixels; first red texels %s" % (differing, red))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
