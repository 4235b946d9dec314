#!/usr/bin/env python3
"""The program runs a packed game whose create event calls the window and display builtins and prints what
they answer through show_debug_message.

With rendering off there is no window: each builtin gives its no-window answer, and the settings kept by
the runtime itself (GUI size, timing method, window colour, size limits) still round-trip. On a private X
server (Xvfb, SDL's x11 driver) the same calls act on a real window: its size limits clamp the sizes it
is given, caption, colour and border round-trip, the monitor is the server's screen, and xdotool (an
oracle of our own choosing) reads the caption and position the window really has.

usage: window_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, start_xvfb, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
SCREEN = (1024, 768)
CAPTION = "Window Check \u2713"


def run(p, args, env):
    """Packs the program as a one-room game, runs it and checks its "m: " lines; returns the output."""
    project = {
        "name": "Window Check",
        "scripts": [{"source": "window.zasm"}],
        "objects": [{"name": "obj_window", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 640, "height": 480,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_window", "x": 0, "y": 0}]}]}],
    }
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "window.zasm"), "w", encoding="utf-8") as f:
            f.write(p.text())
        packed, wad = run_ztpack(ztpack, folder, project, "window.wad")
        check("packed", packed.returncode == 0, packed.stderr)
        if packed.returncode != 0:
            return ""
        env = dict(os.environ, XDG_DATA_HOME=folder, SDL_AUDIODRIVER="dummy", **env)
        result = subprocess.run([tessalune, *args, f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                                env=env)
    output = result.stdout + result.stderr
    check(f"{args} exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    for want, line in zip(p.expected, got):
        check(f"{args} {want}", want == line, "got " + line)
    check(f"{args} line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))
    return output


# Where the create event finally puts the window, as xdotool reports it.
RECTANGLE = ["30", "40", "320", "240"]


def window_rectangle(geometry):
    return [geometry.get(k) for k in ("X", "Y", "WIDTH", "HEIGHT")]


def x11_run(p, env):
    """Runs the lingering game on the X server until its window carries the caption the create event gave
    it; then asks xdotool what the window is, ends the game and checks its "m: " lines."""
    project = {
        "name": "Window Check",
        "scripts": [{"source": "window.zasm"}],
        "objects": [{"name": "obj_window", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 640, "height": 480,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_window", "x": 0, "y": 0}]}]}],
    }
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", **env)
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        env["XDG_DATA_HOME"] = folder
        with open(os.path.join(folder, "window.zasm"), "w", encoding="utf-8") as f:
            f.write(p.text())
        packed, wad = run_ztpack(ztpack, folder, project, "window.wad")
        check("packed", packed.returncode == 0, packed.stderr)
        if packed.returncode != 0:
            return
        log = open(os.path.join(folder, "output.txt"), "w+")
        game = subprocess.Popen([tessalune, f"--wad={wad}"], env=env, stdout=log, stderr=subprocess.STDOUT)
        # The create event sets the caption before its last rectangle, and the X server applies each request in
        # its own time: the window is read until it shows both (or the deadline passes), not once at the caption.
        name, geometry = None, {}
        deadline = time.time() + 60
        while time.time() < deadline and game.poll() is None and (name != CAPTION or
                                                                   window_rectangle(geometry) != RECTANGLE):
            found = subprocess.run(["xdotool", "search", "--pid", str(game.pid)], env=env, capture_output=True,
                                   text=True)
            for window in found.stdout.split():
                named = subprocess.run(["xdotool", "getwindowname", window], env=env, capture_output=True,
                                       text=True)
                if named.stdout.strip() == CAPTION:
                    name = CAPTION
                    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                                           capture_output=True, text=True)
                    geometry = dict(line.split("=", 1) for line in shape.stdout.split())
            time.sleep(0.05)
        still_running = game.poll() is None
        game.terminate()
        game.wait(timeout=30)
        log.seek(0)
        output = log.read()
        log.close()
    check("the game ran until it was ended", still_running, output)
    check("xdotool sees the caption", name == CAPTION, output)
    check("xdotool sees the rectangle", window_rectangle(geometry) == RECTANGLE, str(geometry))
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    for want, line in zip(p.expected, got):
        check(f"x11 {want}", want == line, "got " + line)
    check("x11 line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))


def settings_kept_by_the_runtime(p):
    """Calls whose answers do not depend on a window."""
    p.call("display_set_gui_size", 640.9, 480.2)
    p.call("display_get_gui_width")
    p.print_value("gui width", expected=640)
    p.call("display_get_gui_height")
    p.print_value("gui height", expected=480)
    p.call("display_set_timing_method", 1)
    p.call("display_set_timing_method", 2)
    p.call("display_get_timing_method")
    p.print_value("timing method after 1 then 2", expected=1)
    p.call("window_set_colour", 0x7F123456)
    p.call("window_get_color")
    p.print_value("window colour", expected=0x7F123456)
    p.call("display_reset", 6, False)
    p.call("display_get_orientation")
    p.print_value("orientation", expected=0)
    p.call("window_enable_borderless_fullscreen", True)
    p.call("window_get_borderless_fullscreen")
    p.print_value("borderless fullscreen", expected=True)
    p.call("window_set_sizeable", True)
    p.call("window_get_sizeable")
    p.print_value("sizeable", expected=False)


# ---- Rendering off: no window

p = create_event()
settings_kept_by_the_runtime(p)
for setter, value in (("window_set_min_width", -5), ("window_set_max_width", 100000), ("window_set_size", None),
                      ("window_set_caption", CAPTION), ("window_set_showborder", False), ("window_minimise", None),
                      ("window_restore", None), ("window_mouse_set", None), ("window_center", None)):
    p.call(setter, *[] if value is None and setter in ("window_minimise", "window_restore", "window_center")
           else [5, 5] if value is None else [value])
p.call("window_get_caption")
p.print_value("caption without a window", expected="")
for getter in ("window_get_x", "window_get_width", "window_get_height", "window_has_focus",
               "window_get_showborder", "window_get_fullscreen", "window_get_visible"):
    p.call(getter)
    p.print_value(getter + " without a window", expected=0)
for getter, want in (("display_get_dpi_x", 96), ("display_get_dpi_y", 96), ("display_get_frequency", 60),
                     ("display_get_width", 0)):
    p.call(getter)
    p.print_value(getter + " without a window", expected=want)
p.call("window_get_visible_rects", 0, 0, 10, 10, into="%b")
p.call("array_length", "%b")
p.print_value("no monitors without a video system", expected=0)
run(p, ["--norendering"], {"SDL_VIDEODRIVER": "dummy"})

# ---- A real window on a private X server

missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
if missing:
    sys.exit(f"{', '.join(missing)} not installed")

server, display = start_xvfb("%dx%dx24" % SCREEN)

try:
    q = create_event(ends=False)  # the game keeps running until the test ends it
    settings_kept_by_the_runtime(q)
    q.call("window_set_caption", CAPTION)
    q.call("window_get_caption")
    q.print_value("caption", expected=CAPTION)
    # Size limits, seen through the sizes the window then takes.
    q.call("window_set_min_width", 300)
    q.call("window_set_min_height", 200)
    q.call("window_set_size", 100, 100)
    q.call("window_get_width")
    q.print_value("width held at the minimum", expected=300)
    q.call("window_get_height")
    q.print_value("height held at the minimum", expected=200)
    q.call("window_set_min_width", -5)  # no minimum: 1
    q.call("window_set_size", 1, 250)
    q.call("window_get_width")
    q.print_value("width after the minimum was lifted", expected=1)
    q.call("window_set_max_width", 800)
    q.call("window_set_size", 1000, 250)
    q.call("window_get_width")
    q.print_value("width held at the maximum", expected=800)
    q.call("window_set_max_width", 100000)  # no maximum
    q.call("window_set_size", 2000, 250)
    q.call("window_get_width")
    q.print_value("width after the maximum was lifted", expected=2000)
    q.call("window_set_rectangle", 30, 40, 320, 240)
    q.call("window_get_x")
    q.print_value("x", expected=30)
    q.call("window_get_y")
    q.print_value("y", expected=40)
    for show in (False, True, False):
        q.call("window_set_showborder", show)
        q.call("window_get_showborder")
        q.print_value(f"border after {show}", expected=show)
    q.call("display_get_width")
    q.print_value("monitor width", expected=SCREEN[0])
    q.call("display_get_height")
    q.print_value("monitor height", expected=SCREEN[1])
    q.call("window_get_visible_rects", -100, -100, -50, -50, into="%b")
    q.show_array("rects off the screen", "%b", [0, 0, 0, 0, 0, 0, SCREEN[0], SCREEN[1]])
    q.call("window_get_visible_rects", 100, 100, 2000, 300, into="%b")
    q.show_array("rects across the edge", "%b", [100, 100, SCREEN[0], 300, 0, 0, SCREEN[0], SCREEN[1]])
    q.call("window_has_focus")
    q.print_value("no focus", expected=False)
    x11_run(q, {"DISPLAY": display, "SDL_VIDEODRIVER": "x11"})
finally:
    server.terminate()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d and %d lines" % (len(p.expected), len(q.expected)))
