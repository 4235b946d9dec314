#!/usr/bin/env python3
"""A packed game builds the debug view "Tuning" at (40, 60), 300 x 200, with a checkbox, a slider, a drop-down
and a sprite bound to its instance's variables, and asks the overlay which views, sections and controls exist
as it sets, deletes and makes them; its printed answers must be those worked out by hand below. Played on
lavapipe (--headless --prefer-render-backend=vulkan), the screen captured after frame 5 of a game that draws
nothing but its window colour (a background layer of that colour) must differ from that colour everywhere inside the view's rectangle, and equal
it everywhere outside it below the menu bar's row.

usage: overlay_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from program_checks import check, failures, run_ztpack, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

W, H = 480, 320
WINDOW_COLOUR = (0x60, 0x40, 0x20)  # red, green, blue
VIEW = (40, 60, 300, 200)
MENU_ROWS = 24  # the main menu bar is one line of 13-pixel text with 3 pixels of padding above and below

create = ZtirFunction("tuning_create")
create.set("%self", "steps", 0)
create.set("%self", "flag", True)
create.set("%self", "speed", 2.5)
create.set("%self", "mode", 11)
create.set("%self", "spr", "@spr_gem")
create.set("%self", "img", 7)
view = create.call("dbg_view", "Tuning", True, *VIEW)
box = create.call("dbg_checkbox", create.call("ref_create", "%self", "flag"))
create.call("dbg_slider", create.call("ref_create", "%self", "speed"), 0.0, 10.0)
create.call("dbg_drop_down", create.call("ref_create", "%self", "mode"), "low:10,mid,high:50")
create.call("dbg_sprite", create.call("ref_create", "%self", "spr"), create.call("ref_create", "%self", "img"))
# The answers, each worked out from the registry's rules: handles are found by identity in their own lists.
create.show("view exists", create.call("dbg_view_exists", view))
create.show("a view is no section", create.call("dbg_section_exists", view))
create.show("checkbox exists", create.call("dbg_control_exists", box))
create.show("a view is no control", create.call("dbg_control_exists", view))
create.show("set view", create.call("dbg_set_view", view))
create.show("a checkbox is no section", create.call("dbg_set_section", box))
temp = create.call("dbg_view", "Temp", False)
create.show("temp exists", create.call("dbg_view_exists", temp))
create.call("dbg_view_delete", temp)
create.show("temp after delete", create.call("dbg_view_exists", temp))
create.show("set deleted view", create.call("dbg_set_view", temp))
create.show("set view again", create.call("dbg_set_view", view))
extra = create.call("dbg_checkbox", create.call("ref_create", "%self", "other"))
create.show("extra exists", create.call("dbg_control_exists", extra))
create.show("delete extra", create.call("dbg_control_delete", extra))
create.show("extra after delete", create.call("dbg_control_exists", extra))
create.show("delete extra again", create.call("dbg_control_delete", extra))
create.show("checkbox still exists", create.call("dbg_control_exists", box))
EXPECTED = [
    "m: view exists 1", "m: a view is no section 0", "m: checkbox exists 1", "m: a view is no control 0",
    "m: set view 1", "m: a checkbox is no section 0", "m: temp exists 1", "m: temp after delete 0",
    "m: set deleted view 0", "m: set view again 1", "m: extra exists 1", "m: delete extra 1",
    "m: extra after delete 0", "m: delete extra again 0", "m: checkbox still exists 1",
]

project = {
    "name": "Overlay Tuning",
    "width": W,
    "height": H,
    "scripts": [{"source": "tuning.zasm"}],
    "options": {"framework": {"windowColour": WINDOW_COLOUR[0] | WINDOW_COLOUR[1] << 8 | WINDOW_COLOUR[2] << 16}},
    "sprites": [{"name": "spr_gem", "frames": ["gem0.png", "gem1.png", "gem2.png", "gem3.png"]}],
    "objects": [{"name": "obj_tuning", "visible": False,
                 "events": [{"event": "ev_create", "function": "tuning_create"},
                            {"event": "ev_step", "function": "tuning_step"}]}],
    "rooms": [{"name": "rm_tuning", "width": W, "height": H,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_tuning", "x": 0, "y": 0}]},
                          {"name": "Fill", "type": "background", "depth": 100, "sprite": -1, "htiled": True,
                           "vtiled": True, "colour": "0xFF%02X%02X%02X" % WINDOW_COLOUR[::-1]}]}],
}

with tempfile.TemporaryDirectory() as work:
    for k in range(4):
        Image.new("RGBA", (16, 16), (60 * k, 255 - 60 * k, 128, 255)).save(os.path.join(work, "gem%d.png" % k))
    with open(os.path.join(work, "tuning.zasm"), "w") as f:
        f.write(create.text() + "\n" + step_counter("tuning_step", 8, 0))
    packed, wad = run_ztpack(ztpack, work, project, "tuning.wad")
    check("the game packs", packed.returncode == 0, packed.stderr)

    # Without a device the overlay's state and answers are the same.
    env = dict(os.environ, XDG_DATA_HOME=work, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    for args in (["--norendering"], ["--headless"]):
        run = subprocess.run([tessalune, *args, "--wad=" + wad], cwd=work, env=env, capture_output=True, text=True,
                             timeout=300)
        output = run.stdout + run.stderr
        check(f"{args} exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check(f"{args} answers", got == EXPECTED, "\n".join(got))

    require_lavapipe()
    run, output, _ = capture_frame(tessalune, wad, work, 5)
    screen = os.path.join(work, "out", "43981_5.png")
    check("exit code 0 on lavapipe", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
    check("no device errors", not device_errors(output), output[-3000:])
    check("frame 5 is captured", os.path.exists(screen), output[-3000:])
    if os.path.exists(screen):
        pixels = np.asarray(Image.open(screen).convert("RGB")).astype(int)
        check("the screen is the window's size", pixels.shape[:2] == (H, W), str(pixels.shape))
        same = np.all(pixels == np.array(WINDOW_COLOUR), axis=2)
        x, y, w, h = VIEW
        inside = np.zeros((H, W), bool)
        inside[y:y + h, x:x + w] = True
        below_menu = np.zeros((H, W), bool)
        below_menu[MENU_ROWS:, :] = True
        check("every pixel of the view differs from the window colour", not same[inside].any(),
              "%d of %d equal it" % (same[inside].sum(), inside.sum()))
        outside = below_menu & ~inside
        check("every pixel outside the view, below the menu bar, is the window colour", same[outside].all(),
              "%d of %d differ, first at %s" % ((~same[outside]).sum(), outside.sum(),
                                                 np.argwhere(outside & ~same)[:3].tolist()))
        check("the menu bar is drawn", not same[:MENU_ROWS - 5, :].all(), "")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
