#!/usr/bin/env python3
"""The program runs packed games whose create event calls the camera, clear, pixel-read, switch and
screen-capture and sprite-drawing builtins and prints what they answer through show_debug_message.

With rendering off: cameras made, configured, copied and destroyed (the view matrix against numpy's
left-handed look-at from z -16000), the refusals and their texts, the switches, the cursor sprite and the
clear refusal; screen_save_part writes a zeroed PNG of the clipped size into the save area and refuses a
path out of it. On lavapipe (headless, Vulkan; skipped without it): the create event clears the back buffer
red, draws a blue rectangle and a packed sprite scaled and stretched, reads pixels back and saves a part of
the screen, which must equal the numpy image of the same scene.

usage: display_program_test.py TESSALUNE ZTPACK"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT = "Display Check"


def look_at_lh(eye, at, up):
    """The left-handed view matrix for row vectors, in memory order."""
    eye, at, up = (np.array(v, dtype=np.float64) for v in (eye, at, up))
    z = (at - eye) / np.linalg.norm(at - eye)
    x = np.cross(up, z)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    m = np.identity(4)
    m[0:3, 0], m[0:3, 1], m[0:3, 2] = x, y, z
    m[3, 0:3] = [-x.dot(eye), -y.dot(eye), -z.dot(eye)]
    return [float(np.float32(v)) for v in m.flatten()]


def run(p, args, env_extra=None, sprites=None):
    """Packs the program as a one-room game and runs it; the printed "m: " lines and the save area."""
    project = {
        "name": PROJECT,
        "scripts": [{"source": "display.zasm"}],
        "objects": [{"name": "obj_display", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 640, "height": 480,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_display", "x": 0, "y": 0}]}]}],
    }
    folder = tempfile.mkdtemp()
    if sprites:
        project["sprites"] = []
        for name, colour, size in sprites:
            subprocess.run(["convert", "-size", size, "xc:" + colour, "-define", "png:color-type=6",
                            os.path.join(folder, name + ".png")], check=True)
            project["sprites"].append({"name": name, "frames": [name + ".png"]})
    with open(os.path.join(folder, "display.zasm"), "w") as f:
        f.write(p.text())
    packed, wad = run_ztpack(ztpack, folder, project, "display.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode != 0:
        return os.path.join(folder, PROJECT), packed.stderr
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **(env_extra or {}))
    result = subprocess.run([tessalune, *args, f"--wad={wad}"], capture_output=True, text=True, timeout=120, env=env)
    output = result.stdout + result.stderr
    check(f"{args} exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    for want, line in zip(p.expected, got):
        check(want, want == line, "got " + line)
    check(f"{args} line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))
    return os.path.join(folder, PROJECT), output


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return struct.unpack(">II", header[16:24])


# ---- Rendering off

p = create_event(temps=("v",))
p.call("camera_create_view", 0, 0, 640, 480, into="%b")
for getter, want in (("camera_get_view_speed_x", -1), ("camera_get_view_speed_y", -1),
                     ("camera_get_view_border_x", 0), ("camera_get_view_border_y", 0),
                     ("camera_get_view_angle", 0), ("camera_get_view_target", -15),
                     ("camera_get_view_width", 640), ("camera_get_begin_script", -1)):
    p.call(getter, "%b")
    p.print_value(getter, expected=want)
p.call("camera_get_view_mat", "%b", into="%c")
view = look_at_lh((320, 240, -16000), (320, 240, 0), (0, 1, 0))
p.show_array("view matrix", "%c", view)
p.call("array_create", 15, 0, into="%c")
p.caught("15 entries", lambda p: p.call("camera_set_view_mat", "%b", "%c"), "message",
         expected="must be 16 entries in array")
p.caught("a number as matrix", lambda p: p.call("camera_set_view_mat", "%b", 3), "message", expected="type error")
p.call("camera_set_view_mat", 77, 3)  # no camera 77: the matrix is not looked at
p.caught("script 5", lambda p: p.call("camera_set_begin_script", "%b", 5), "message",
         expected="camera_set_begin_script :: invalid script reference")
p.caught("copy onto itself", lambda p: p.call("camera_copy_transforms", "%b", "%b"), "message",
         expected="camera_copy_transforms() - source and destination cameras are the same")
p.caught("copy onto none", lambda p: p.call("camera_copy_transforms", 77, 78), "message",
         expected="camera_copy_transforms() - camera to copy to doesn't exist")
p.call("camera_create", into="%s")
p.call("camera_set_view_pos", "%s", 10, 20)
p.call("camera_set_view_size", "%s", 100, 50)
p.call("camera_copy_transforms", "%s", "%b")  # the rectangle comes from the source
p.call("camera_get_view_x", "%s")
p.print_value("copied x", expected=0)
p.call("camera_get_view_width", "%s")
p.print_value("copied width", expected=640)
p.call("camera_get_default")
p.print_value("default before", expected=-1)
p.call("camera_set_default", 77)
p.call("camera_get_default")
p.print_value("default unchecked", expected=77)
p.call("camera_apply", "%b")
p.call("camera_get_active")
p.print_value("the applied camera is active", expected=0)
p.call("camera_destroy", "%b")
p.call("camera_get_view_x", "%b")
p.print_value("destroyed camera x", expected=-1)
p.call("camera_destroy", -1)
p.call("draw_get_swf_aa_level")
p.print_value("swf aa level at start", expected=1)
for level, want in ((3, 1), (-1, 0), (0.25, 0.25)):
    p.call("draw_set_swf_aa_level", level)
    p.call("draw_get_swf_aa_level")
    p.print_value(f"swf aa level {level}", expected=want)
p.caught("clear_ext with col only", lambda p: p.call("draw_clear_ext", 0xFF), "message",
         expected="draw_clear_ext() - argument alpha must be specified if argument col is not undefined")
p.call("draw_clear_ext")
p.call("draw_clear_ext", 0xFF, 0.5, 1, 300)
cursor = p.const("name", '"cursor_sprite"')
p.body.append("  pget %%r, %%global, %s" % cursor)
p.print_value("cursor sprite at start", expected=-1)
# Setting -2 under a handler: the argument error of the setter, naming "v", thrown as its text.
p.load("%v", -2)
p.body += ["  try_enter 0", "  b @trycursor", ".block @trycursor handler @catchcursor",
           "  pset %%v, %%global, %s" % cursor, "  ldc %%r, %s" % p.const("string", '"no error"'),
           "  b @donecursor", ".block @catchcursor catch %r", "  try_restore 0", "  b @donecursor", ".block @donecursor"]
p.print_value("cursor sprite -2",
              expected="argument 'v' was invalid in call to 'SET_cursor_sprite': Error: value was not an asset ref")
p.load("%v", -1)
p.body.append("  pset %%v, %%global, %s" % cursor)
p.call("draw_getpixel", 5, 5)
p.print_value("a pixel with rendering off", expected=0)
p.caught("draw_sprite of -1", lambda p: p.call("draw_sprite", -1, 0, 0, 0), "message", expected="asset not found")
p.caught("draw_sprite of -2", lambda p: p.call("draw_sprite", -2, 0, 0, 0), None,
         expected="argument 'sprite' was invalid in call to 'draw_sprite': Error: value was not an asset ref")
p.caught("draw_sprite_stretched of 7", lambda p: p.call("draw_sprite_stretched", 7, 0, 0, 0, 4, 4), "message",
         expected="asset not found")
p.caught("draw_sprite_tiled of 7 in a room", lambda p: p.call("draw_sprite_tiled", 7, 0, 0, 0), "message",
         expected="asset not found")
p.call("draw_self")
p.call("screen_save_part", "part.png", -10, 0, 50, 50)
p.call("screen_save_part", "none.png", 5000, 0, 50, 50)
p.call("screen_save_part", "empty.png", 0, 0, 0, 50)
p.call("screen_save", "../outside.png")
save, output = run(p, ["--norendering"])
check("part saved", os.path.exists(os.path.join(save, "part.png")), str(os.listdir(save) if os.path.isdir(save) else save))
if os.path.exists(os.path.join(save, "part.png")):
    check("part is 40 x 50", png_size(os.path.join(save, "part.png")) == (40, 50),
          str(png_size(os.path.join(save, "part.png"))))
for name in ("none.png", "empty.png"):
    check(f"{name} not written", not os.path.exists(os.path.join(save, name)), name)
check("a path out of the save area is refused", not os.path.exists(os.path.join(save, "..", "outside.png")),
      output)

# ---- On lavapipe: the back buffer's pixels

if os.environ.get("ZT_LAVAPIPE") == "1":
    q = create_event()
    # Outside a draw event nothing has set up a view yet: a camera over the room does.
    q.call("camera_create_view", 0, 0, 640, 480, into="%b")
    q.call("camera_apply", "%b")
    q.call("draw_clear", 0x0000FF)  # red
    q.call("draw_set_colour", 0xFF0000)  # blue
    q.call("draw_rectangle", 10, 10, 19, 19, False)
    q.call("draw_getpixel", 15, 15)
    q.print_value("blue pixel", expected=0xFF0000)
    q.call("draw_getpixel_ext", 2, 2)
    q.print_value("red pixel with alpha", expected=0xFF0000FF - (1 << 32))
    q.call("draw_getpixel", 2, 2)
    q.print_value("red pixel", expected=0x0000FF)
    q.call("draw_getpixel", -5, 2)
    q.print_value("outside the back buffer", expected=0)
    q.call("draw_sprite_ext", 0, 0, 20, 4, 2, 2, 0, 0xFFFFFF, 1)  # the 4 x 4 green sprite at twice its size
    q.call("draw_sprite_stretched", 0, 0, 2, 24, 6, 3)
    q.call("screen_save_part", "shot.png", 0, 0, 32, 32)
    q.call("screen_save", "whole.png")
    save, output = run(q, ["--headless", "--prefer-render-backend=vulkan"],
                       {"ZT_WEBGPU_LIBRARY": os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so")},
                       sprites=[("spr_green", "#00ff00", "4x4")])
    shot = os.path.join(save, "shot.png")
    if os.path.exists(os.path.join(save, "whole.png")):
        check("the whole screen is the 640 x 480 back buffer", png_size(os.path.join(save, "whole.png")) == (640, 480),
              str(png_size(os.path.join(save, "whole.png"))))
    check("shot saved", os.path.exists(shot), output)
    if os.path.exists(shot):
        want = np.zeros((32, 32, 4), dtype=np.uint8)
        want[:, :] = (255, 0, 0, 255)
        want[10:19, 10:19] = (0, 0, 255, 255)  # pixel centres inside x, y 10 .. 19.01
        want[4:12, 20:28] = (0, 255, 0, 255)  # draw_sprite_ext: (20, 4), 8 x 8
        want[24:27, 2:8] = (0, 255, 0, 255)  # draw_sprite_stretched: (2, 24), 6 x 3
        reference = os.path.join(os.path.dirname(shot), "reference.rgba")
        want.tofile(reference)
        differing = pixels_differing("rgba:" + reference, shot, "-size", "32x32", "-depth", "8")
        check("shot equals numpy's scene", differing == "0", differing)
else:
    print("lavapipe part skipped (ZT_LAVAPIPE is not 1)")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
