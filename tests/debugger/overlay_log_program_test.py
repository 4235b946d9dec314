#!/usr/bin/env python3
"""A packed game in a window on a private X server, drawn on lavapipe, opens the overlay with a hidden view of its
own and logs a short line and then a long one. xdotool clicks "Debug" in the menu bar, then "Log": the screen,
read back with ImageMagick's import, shows the "Log" window at (40, 20) where there was none, and its last two
text rows are as wide as the game's last two log lines in the overlay's fixed-width 7-pixel font: a user sees
the game's log over the game.

usage: overlay_log_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import (OutputLines, check, failures, find_window, run_ztpack, start_xvfb,  # noqa: E402
                            stop_process, x_accepts_clients)
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = (os.path.abspath(path) for path in sys.argv[1:3])
for tool in ("Xvfb", "xdotool", "import", "convert"):
    if shutil.which(tool) is None:
        print(f"SKIP: {tool} is not installed")
        sys.exit(77)
require_lavapipe()

W, H = 640, 480
WINDOW_COLOUR = (0x20, 0x30, 0x50)
LOG_WINDOW = (40, 20, 500, 450)  # where the log view opens the first time
TITLE_ROWS = 19 + 8  # the title bar (13-pixel text, 3 pixels of padding above and below) and the window padding
GLYPH = 7  # the overlay font's advance
SHORT = "m: short"
LONG = "m: the game's last line, long enough to measure"

create = ZtirFunction("logger_create")
create.call("dbg_view", "Game", False)  # opens the overlay with nothing in it shown
create.call("show_debug_message", SHORT)
create.call("show_debug_message", LONG)

project = {
    "name": "Overlay Log",
    "width": W,
    "height": H,
    "scripts": [{"source": "logger.zasm"}],
    "options": {"framework": {"windowColour": WINDOW_COLOUR[0] | WINDOW_COLOUR[1] << 8 | WINDOW_COLOUR[2] << 16}},
    "objects": [{"name": "obj_logger", "visible": False,
                 "events": [{"event": "ev_create", "function": "logger_create"}]}],
    "rooms": [{"name": "rm_log", "width": W, "height": H,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_logger", "x": 0, "y": 0}]},
                          {"name": "Fill", "type": "background", "depth": 100, "sprite": -1, "htiled": True,
                           "vtiled": True, "colour": "0xFF%02X%02X%02X" % WINDOW_COLOUR[::-1]}]}],
}


def text_rows(pixels):
    """The bands of rows holding bright (text) pixels inside the log window below its title, each as (first row,
    last row, leftmost column, rightmost column) in screen pixels."""
    x, y, w, h = LOG_WINDOW
    top = y + TITLE_ROWS
    region = pixels[top:min(y + h, H), x:min(x + w, W)]
    bright = np.all(region > 150, axis=2)
    rows = np.flatnonzero(bright.any(axis=1))
    bands = []
    for r in rows:
        if bands and r == bands[-1][1] + 1:
            bands[-1][1] = r
        else:
            bands.append([r, r])
    out = []
    for first, last in bands:
        columns = np.flatnonzero(bright[first:last + 1].any(axis=0))
        out.append((top + first, top + last, x + columns[0], x + columns[-1]))
    return out


server, display = start_xvfb("800x600x24")
if server is None:
    print("SKIP: no X server")
    sys.exit(77)
try:
    check("the X server answers", x_accepts_clients(display))
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        env["XDG_DATA_HOME"] = folder
        with open(os.path.join(folder, "logger.zasm"), "w") as f:
            f.write(create.text())
        packed, wad = run_ztpack(ztpack, folder, project, "logger.wad")
        check("the game packs", packed.returncode == 0, packed.stderr)
        game = subprocess.Popen([tessalune, "--prefer-render-backend=vulkan", f"--wad={wad}"], cwd=folder, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        output = OutputLines(game.stdout)
        check("the game logs its lines", output.printed(LONG, timeout=120), output.text(3000))

        window = find_window(game, env)
        check("the game window appeared", window is not None, output.text(3000))

        def xdotool(*command):
            subprocess.run(["xdotool", *command], env=env, capture_output=True, text=True)

        def shot():
            path = os.path.join(folder, "shot.png")
            taken = subprocess.run(["import", "-window", window, path], env=env, capture_output=True)
            if taken.returncode != 0:
                return None
            raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
            return np.frombuffer(raw, dtype=np.uint8).reshape(H, W, 3) if len(raw) == W * H * 3 else None

        def poll(condition, seconds):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline and game.poll() is None:
                current = shot()
                if current is not None and condition(current):
                    return current
                time.sleep(0.1)
            return None

        if window is not None:
            xdotool("windowmap", "--sync", window, "windowfocus", "--sync", window)
            x, y, w, h = LOG_WINDOW
            below_menu = (slice(24, H), slice(0, W))
            # Before the clicks: the menu bar over the game's colour, and no window.
            plain = poll(lambda p: np.all(p[below_menu] == WINDOW_COLOUR) and not np.all(p[:16] == WINDOW_COLOUR), 60)
            check("the overlay shows its menu bar and nothing else", plain is not None)
            # "Debug" is the first menu of the bar; "Log" the second item of its list.
            xdotool("mousemove", "--window", window, "20", "10")
            time.sleep(0.2)
            xdotool("click", "1")
            menu = poll(lambda p: not np.all(p[24:60, 8:80] == WINDOW_COLOUR), 10)
            check("the Debug menu opens", menu is not None)
            xdotool("mousemove", "--window", window, "30", "50")
            time.sleep(0.2)
            xdotool("click", "1")
            # Away from the window, so no hover changes what is read.
            xdotool("mousemove", "--window", window, str(W - 5), str(H - 5))
            opened = poll(lambda p: len(text_rows(p)) >= 2 and
                          not np.any(np.all(p[y + 2:y + h - 2, x + 2:min(x + w, W) - 2] == WINDOW_COLOUR, axis=2)), 20)
            check("the Log window covers its place", opened is not None)
            if opened is not None:
                rows = text_rows(opened)
                left = x + 8  # the window's padding
                widths = [(r[3] - left + 1) for r in rows]
                detail = f"rows {rows}, widths {widths}"
                # A glyph's ink ends a pixel or two before its advance.
                for label, text, got in (("last", LONG, widths[-1]), ("second last", SHORT, widths[-2])):
                    check(f"the {label} row is as wide as the line {text!r}",
                          GLYPH * len(text) - 4 <= got <= GLYPH * len(text), detail)
                check("the text starts at the window's padding", all(abs(r[2] - left) <= 1 for r in rows[-2:]), detail)
        stop_process(game)
finally:
    server.terminate()
    server.wait()

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
