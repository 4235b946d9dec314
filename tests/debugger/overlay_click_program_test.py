#!/usr/bin/env python3
"""A packed game in a window on a private X server shows the debug view "Tuning" at (40, 60), 300 x 200, with a
checkbox bound to its instance's variable flag (false), and prints each step the variable and whether the
overlay has the mouse. xdotool moves the pointer over the view (the overlay must then say it has the mouse), and
clicks along the checkbox's row until the game prints the variable true: a user ticks a box of a debug view
with the mouse, and the game sees the value it holds.

usage: overlay_click_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import (OutputLines, check, failures, find_window, run_ztpack, start_xvfb,  # noqa: E402
                            stop_process)
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = (os.path.abspath(path) for path in sys.argv[1:3])
for tool in ("Xvfb", "xdotool"):
    if shutil.which(tool) is None:
        print(f"SKIP: {tool} is not installed")
        sys.exit(77)

VIEW = (40, 60, 300, 200)
create = ZtirFunction("tuning_create")
create.set("%self", "flag", False)
create.call("dbg_view", "Tuning", True, *VIEW)
create.call("dbg_section", "Values")
create.call("dbg_checkbox", create.call("ref_create", "%self", "flag"))
step = ZtirFunction("tuning_step")
step.show("flag", step.get("%self", "flag"), "over", step.call("is_mouse_over_debug_overlay"))

project = {
    "name": "Overlay Click",
    "width": 480,
    "height": 320,
    "scripts": [{"source": "tuning.zasm"}],
    "objects": [{"name": "obj_tuning", "visible": False,
                 "events": [{"event": "ev_create", "function": "tuning_create"},
                            {"event": "ev_step", "function": "tuning_step"}]}],
    "rooms": [{"name": "rm_tuning", "width": 480, "height": 320,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_tuning", "x": 0, "y": 0}]}]}],
}

server, display = start_xvfb()
if server is None:
    print("SKIP: no X server")
    sys.exit(77)
try:
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        env["XDG_DATA_HOME"] = folder
        with open(os.path.join(folder, "tuning.zasm"), "w") as f:
            f.write(create.text() + "\n" + step.text())
        packed, wad = run_ztpack(ztpack, folder, project, "tuning.wad")
        check("the game packs", packed.returncode == 0, packed.stderr)
        game = subprocess.Popen([tessalune, f"--wad={wad}"], cwd=folder, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        output = OutputLines(game.stdout)
        printed = output.printed
        window = find_window(game, env)
        check("the game window appeared", window is not None, output.text(3000))

        def xdotool(*command):
            subprocess.run(["xdotool", *command], env=env, capture_output=True, text=True)

        if window is not None:
            xdotool("windowmap", "--sync", window, "windowfocus", "--sync", window)
            check("the game steps", printed("m: flag 0 over 0", 60), output.text(3000))
            x, y, w, h = VIEW
            xdotool("mousemove", "--window", window, str(x + w // 2), str(y + h - 20))
            check("the overlay has the mouse over the view", printed("m: flag 0 over 1", 10), output.text(2000))
            ticked = False
            # The checkbox sits in the value column of the section's first row, below its header.
            for row_y in range(y + 45, y + 90, 6):
                for col_x in range(x + w // 2, x + w - 8, 8):
                    xdotool("mousemove", "--window", window, str(col_x), str(row_y))
                    time.sleep(0.05)
                    xdotool("click", "1")
                    if printed("m: flag 1", 0.5):
                        ticked = True
                        break
                if ticked:
                    break
            check("a click on the checkbox set the variable", ticked, output.text(2000))
        stop_process(game)
finally:
    server.terminate()
    server.wait()

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
