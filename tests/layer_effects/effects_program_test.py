#!/usr/bin/env python3
"""Layer filters and script effects through the real program. A packed game has a shader resource
filter_invert_shader (data/, WGSL) that inverts colour by its g_Strength uniform, an effect definition
filter_invert (a filter, g_Strength defaulting to 1, and a spare parameter whose default is no number, which
counts as 0 with a line naming it) and a room whose red background layer carries the effect
filter_invert in its "effect" field. On lavapipe the back buffer after frame 2 must equal numpy's picture of the
inverted background: cyan over the whole frame.

The instances layer of the same room carries the script effect effect_trace, which no definition names: its
global constructor (a ZTIR function) gives the host step, layer_begin, layer_end and room_start methods that
print their calls. Under --norendering the room start and one step per room step are printed; in the drawn run
layer_begin and layer_end bracket every Draw pass of the layer, with its id.

usage: effects_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, pack_project, step_counter  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

W, H = 64, 48
RED = 0xFF0000FF  # a background colour word: alpha, blue, green, red from the top
STEPS = 5
GAME_LAYER_ID = 7


def method(name, label, with_layer):
    """A host method that prints "m: <label>", followed by the layer id it is given when with_layer."""
    text = f"m: {label}" + (" {0}" if with_layer else "")
    lines = [f".function {name} ztl", ".reg %self", ".reg %other", ".reg %global", ".temp %a", ".temp %s",
             ".temp %t", f'.const #text string "{text}"', '.const #show link "show_debug_message"', ".block",
             "  ldc %s, #text"]
    if with_layer:
        lines += ["  arginit %a, 0", "  static_call %t, #show, %self, %s, %a"]
    else:
        lines += ["  static_call %t, #show, %self, %s"]
    return "\n".join(lines + ["  retv", ""])


def constructor():
    """effect_trace: a constructor whose object takes the four methods from the globals of their functions."""
    methods = {"step": "trace_step", "layer_begin": "trace_layer_begin", "layer_end": "trace_layer_end",
               "room_start": "trace_room_start"}
    lines = [".function effect_trace ztl constructor", ".reg %self", ".reg %other", ".reg %global", ".temp %f"]
    for i, (key, function) in enumerate(methods.items()):
        lines += [f'.const #g{i} name "{function}"', f'.const #k{i} name "{key}"']
    lines.append(".block")
    for i in range(len(methods)):
        lines += [f"  pget %f, %global, #g{i}", f"  pset %f, %self, #k{i}"]
    return "\n".join(lines + ["  retv", ""])


def game_text():
    create = "\n".join([".function on_create ztl", ".reg %self", ".reg %other", ".reg %global", ".temp %z",
                        '.const #steps name "steps"', ".const #zero int32 0", ".block", "  ldc %z, #zero",
                        "  pset %z, %self, #steps", "  retv", ""])
    return "\n".join([create, step_counter("on_step", STEPS, 0), constructor(), method("on_begin_step", "tick", False),
                      method("trace_step", "step", False), method("trace_room_start", "room_start", False),
                      method("trace_layer_begin", "layer_begin", True),
                      method("trace_layer_end", "layer_end", True)])


def project():
    # A default that is no number counts as 0 with a line: the game still loads.
    invert = {"type": "filter", "displayname": "Invert",
              "parameters": [{"name": "g_Strength", "type": "float", "elements": 1, "default": 1.0},
                             {"name": "g_Spare", "type": "float", "elements": 1, "default": "full"}]}
    return {
        "name": "Layer Effects", "width": W, "height": H,
        "scripts": [{"source": "game.zasm"}],
        "shaders": [{"name": "filter_invert_shader", "vertex": "filter_invert_shader.vert.wgsl",
                     "fragment": "filter_invert_shader.frag.wgsl"}],
        "effects": [{"name": "filter_invert", "definition": invert}],
        "objects": [{"name": "obj_game", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"},
                                {"event": "ev_step_begin", "function": "on_begin_step"},
                                {"event": "ev_step", "function": "on_step"}]}],
        "rooms": [{"name": "rm_main", "width": W, "height": H,
                   "layers": [{"name": "Game", "id": GAME_LAYER_ID, "type": "instances", "depth": 0,
                               "instances": [{"object": "obj_game", "x": 0, "y": 0}],
                               "effect": {"type": "effect_trace"}},
                              {"name": "Back", "type": "background", "depth": 1000, "colour": RED,
                               "effect": {"type": "filter_invert", "enabled": True,
                                          "props": [{"type": "float", "name": "g_Strength", "value": 1}]}}]}],
    }


def expected_frame():
    red = np.zeros((H, W, 3), np.uint8)
    red[..., 0] = 255
    return 255 - red  # cyan


def messages(output):
    return [line[3:] for line in output.splitlines() if line.startswith("m: ")]


with tempfile.TemporaryDirectory() as work:
    for stage in ("vert", "frag"):
        shutil.copy(os.path.join(HERE, "data", f"filter_invert_shader.{stage}.wgsl"), work)
    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(game_text())
    wad = pack_project(ztpack, work, project(), "effects.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", "--wad=" + wad], cwd=work, capture_output=True, text=True,
                             timeout=120, env=dict(os.environ, XDG_DATA_HOME=work, SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        check("the script effect's game exits with 0", run.returncode == 0, output[-3000:])
        check("the default that is no number is named",
              'Parameter g_Spare of filter/effect filter_invert: default "full" is not a number, 0 is used' in output,
              output[-3000:])
        lines = messages(output)
        check("room_start comes first, once", lines[:1] == ["room_start"] and lines.count("room_start") == 1,
              str(lines))
        # Each room step's begin-step event prints "tick"; the effect step comes later in the same room step
        # (none in the last, whose step event ends the game).
        ticks = [line for line in lines if line in ("tick", "step")]
        check("the host steps once per room step", ticks == ["tick", "step"] * (STEPS - 1) + ["tick"], str(lines))

        require_lavapipe()
        run, output, captured = capture_frame(tessalune, wad, work, 2)
        check("the filtered game exits with 0", run.returncode == 0, output[-3000:])
        check("no device errors", not device_errors(output), output[-3000:])
        lines = messages(output)
        begins = [line for line in lines if line.startswith("layer_")]
        check("layer_begin and layer_end bracket the Draw passes of layer 7",
              len(begins) >= 2 and all(begins[i:i + 2] == [f"layer_begin {GAME_LAYER_ID}", f"layer_end {GAME_LAYER_ID}"]
                                       for i in range(0, len(begins), 2)), str(lines))
        if os.path.isfile(captured):
            expected = os.path.join(work, "expected.png")
            Image.fromarray(expected_frame(), "RGB").save(expected)
            differing = pixels_differing(captured, expected, "-alpha", "off", fuzz="1%")
            check("frame 2 is the inverted (cyan) background", differing == "0", differing + " pixels differ")
        else:
            check("frame captured", False, output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
