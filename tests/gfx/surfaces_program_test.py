#!/usr/bin/env python3
"""The program runs a packed game (scripts only) whose create event fills a surface from a buffer, copies
parts of it into a second surface (one part cut by the edge), reads texels back with surface_getpixel_ext,
draws a one-texel surface into a third through the surface target stack, round-trips a buffer through a
surface, saves the second surface as "out.png", records a GIF frame from a surface and tries the argument
checks and hostile sizes, printing each result through show_debug_message, then ends with game_end.

On lavapipe (headless, Vulkan) every printed line must match what Python works out, and the PNG in the save
area must equal the numpy image of the expected surface (ImageMagick compare -metric AE -fuzz 1%: 0). On the
Null back end and with --norendering the same game must reach its game_end.

usage: surfaces_program_test.py TESSALUNE ZTPACK"""
import base64
import os
import subprocess
import sys
import tempfile

import numpy

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import check, failures, one_object_project, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT = "Surfaces Check"

# Surface ids and buffer ids count from 0 in the order the script makes them (gif_open takes buffer 4).
S, T, U, RED, M, SHORT, R8 = 0, 1, 2, 3, 4, 5, 6
B_PIXELS, B_BACK, B_RED, B_SHORT, B_R8 = 0, 1, 2, 3, 5  # 4 is the GIF writer's


def texel(x, y):
    return [x * 60 + 10, y * 60 + 20, (x + y) * 20 + 5, 255 - x * 10 - y]


source = numpy.array([[texel(x, y) for x in range(4)] for y in range(4)], dtype=numpy.uint8)
pixels64 = base64.b64encode(source.tobytes()).decode()

# The second surface after the two copies: a 3x2 part from (1, 1) to (1, 2), then a 3x2 part from (0, 0) to
# (4, 4), of which only the two texels inside the 6x5 surface land.
expected = numpy.zeros((5, 6, 4), dtype=numpy.uint8)
expected[2:4, 1:4] = source[1:3, 1:4]
expected[4, 4:6] = source[0, 0:2]


# An r8unorm surface saves as red with alpha 255.
r8_values = numpy.arange(16, dtype=numpy.uint8).reshape(4, 4) * 16 + 3
r8_expected = numpy.zeros((4, 4, 4), dtype=numpy.uint8)
r8_expected[..., 0] = r8_values
r8_expected[..., 3] = 255


def word(rgba):
    r, g, b, a = (int(v) for v in rgba)
    return r | g << 8 | b << 16 | a << 24


p = create_event()
p.body.append("  pget %%r, %%global, %s" % p.const("name", '"application_surface"'))
p.print_value("application_surface before any room frame", expected=-17899859)
p.call("surface_create", 4, 4)
p.print_value("s", expected=S)
p.call("surface_create", 6, 5)
p.print_value("t", expected=T)
p.call("buffer_base64_decode", pixels64)
p.print_value("pixel buffer", expected=B_PIXELS)
p.call("buffer_set_surface", B_PIXELS, S, 0)
p.call("surface_copy_part", T, 1, 2, S, 1, 1, 3, 2)
p.call("surface_copy_part", T, 4, 4, S, 0, 0, 3, 2)
for x, y in ((0, 0), (1, 2), (3, 3), (2, 3), (4, 4), (5, 4), (5, 3), (0, 4)):
    p.call("surface_getpixel_ext", T, x, y)
    p.print_value("t(%d,%d)" % (x, y), expected=word(expected[y, x]))
p.call("surface_getpixel", S, 3, 0)
p.print_value("getpixel s(3,0)", expected=word(source[0, 3]) & 0xFFFFFF)
p.call("surface_save", T, "out.png")
p.call("surface_save", T, "../escaped.png")

# A buffer filled from the surface gives back the bytes that filled it.
p.call("buffer_create", 64, 0, 1)
p.print_value("back buffer", expected=B_BACK)
p.call("buffer_get_surface", B_BACK, S, 0)
p.call("buffer_tell", B_BACK)
p.print_value("cursor after the read", expected=64)
p.call("buffer_base64_encode", B_BACK, 0, 64)
p.print_value("round trip", expected=pixels64)

# The argument checks.
p.call("surface_create", 16, 16, 262)
p.print_value("u from format 262", expected=U)
p.call("surface_get_format", U)
p.print_value("format of u", expected=6)
p.call("surface_create", 16, 16, 11)
p.print_value("rgba4 refused", expected=-1)
p.caught("zero width", lambda p: p.call("surface_create", 0, 10), "message",
         expected="Can't create a surface with either a width or height with a value less than or equal to zero")
p.call("surface_resize", U, 8192, 1)
p.call("surface_get_width", U)
p.print_value("resized width", expected=8192)
for args in ((U, 8193, 1), (U, 0, 1)):
    p.caught("resize %s" % (args,), lambda p: p.call("surface_resize", *list(args)), "message",
             expected="Invalid surface dimensions")
p.caught("resize the application surface", lambda p: p.call("surface_resize", -17899859, 8193, 1), "message",
         expected="Invalid surface dimensions")
p.caught("resize a missing surface", lambda p: p.call("surface_resize", 99, 8, 8), "message",
         expected="Surface does not exist")
p.call("surface_free", None)
p.call("surface_free", -1)
p.call("surface_exists", U)
p.print_value("u still there", expected=True)
p.call("surface_exists", None)
p.print_value("exists undefined", expected=False)
p.call("surface_getpixel", U, 0, 0)
p.print_value("fresh texel", expected=0)
p.call("surface_getpixel", S, 10, 10)
p.print_value("outside", expected=0xFFFFFF)
p.call("surface_getpixel_ext", S, -1, 0)
p.print_value("outside ext", expected=-1)
p.caught("missing getpixel", lambda p: p.call("surface_getpixel", 99, 0, 0), "message",
         expected="Trying to set a surface target that does not exist.")
p.caught("reset with nothing set", lambda p: p.call("surface_reset_target"), "message",
         expected="Unbalanced surface stack. You are trying to pop a surface that has not been set.")
p.caught("draw missing", lambda p: p.call("draw_surface", 99, 0, 0), "message",
         expected="Trying to use non-existing surface.")
p.caught("illegal buffer", lambda p: p.call("buffer_set_surface", 77, S, 0), "message",
         expected="Illegal Buffer Index 77")
p.caught("buffer of a missing surface", lambda p: p.call("buffer_get_surface", B_PIXELS, 99, 0), "message",
         expected="surface does not exist 99")
p.call("application_get_position", into="%b")
p.call("array_length", "%b")
p.print_value("position length", expected=4)

# A one-texel red surface drawn at (0, 0) of a 2x2 target lands on its first texel only.
p.call("surface_create", 1, 1)
p.print_value("red", expected=RED)
p.call("buffer_base64_decode", base64.b64encode(bytes([255, 0, 0, 255])).decode())
p.print_value("red buffer", expected=B_RED)
p.call("buffer_set_surface", B_RED, RED, 0)
p.call("surface_create", 2, 2)
p.print_value("m", expected=M)
p.call("surface_set_target", M)
p.print_value("set target", expected=True)
p.call("surface_get_target")
p.print_value("target", expected=M)
p.call("draw_surface", RED, 0, 0)
p.call("surface_reset_target")
p.print_value("reset", expected=True)
p.call("surface_get_target")
p.print_value("target after reset", expected=-1)
p.call("surface_getpixel_ext", M, 0, 0)
p.print_value("m(0,0)", expected=0xFF0000FF)
p.call("surface_getpixel_ext", M, 1, 0)
p.print_value("m(1,0)", expected=0)
p.call("surface_getpixel_ext", M, 0, 1)
p.print_value("m(0,1)", expected=0)

# A buffer one byte short of the surface writes nothing.
p.call("surface_create", 4, 4)
p.print_value("short", expected=SHORT)
p.call("buffer_base64_decode", base64.b64encode(source.tobytes()[:63]).decode())
p.print_value("short buffer", expected=B_SHORT)
p.call("buffer_set_surface", B_SHORT, SHORT, 0)
p.call("surface_getpixel_ext", SHORT, 0, 0)
p.print_value("short write left it clear", expected=0)
p.call("buffer_set_surface", B_PIXELS, SHORT, -4)
p.call("surface_getpixel_ext", SHORT, 0, 0)
p.print_value("negative offset left it clear", expected=0)

# The GIF writer reads frames from surfaces: one from s on the fixed palette, none from an r8 surface.
p.call("gif_open", 4, 4)
p.print_value("gif", expected=0)
p.call("gif_add_surface", 0, S, 10, 0, 0, 0)
p.print_value("frame added", expected=0)
p.call("surface_create", 4, 4, 12)
p.print_value("r8", expected=R8)
p.call("gif_add_surface", 0, R8, 10, 0, 0, 0)
p.print_value("r8 frame refused", expected=-1)
p.call("buffer_base64_decode", base64.b64encode(r8_values.tobytes()).decode())
p.print_value("r8 buffer", expected=B_R8)
p.call("buffer_set_surface", B_R8, R8, 0)
p.call("surface_getpixel_ext", R8, 1, 2)
p.print_value("r8(1,2)", expected=int(r8_values[2, 1]))
p.call("surface_save", R8, "r8.png")
p.call("gif_save", 0, "anim.gif")
p.print_value("gif saved", expected=0)

# Hostile sizes: a refusal or a script error, never a crash.
p.call("surface_create", 1e10, 1)
p.print_value("1e10 wide", expected=-1)
p.caught("NaN wide", lambda p: p.call("surface_create", float("nan"), 1), "message",
         expected="Can't create a surface with either a width or height with a value less than or equal to zero")
p.call("surface_create", 65536, 1)
p.print_value("65536 wide", expected=-1)
p.call("surface_save_part", S, "huge.png", 0, 0, 65536, 65536)
p.call("buffer_get_surface", B_BACK, S, -8)
p.call("buffer_tell", B_BACK)
p.print_value("negative read offset starts at 0", expected=64)
p.call("application_surface_is_enabled")
p.print_value("application surface enabled", expected=True)
p.call("show_debug_message", "m: before the end")
p.expected.append("m: before the end")


def run(wad, folder, save_root, args):
    env = dict(os.environ, XDG_DATA_HOME=save_root, SDL_VIDEODRIVER="dummy")
    run = subprocess.run([tessalune] + args + ["--wad=" + wad], cwd=folder, env=env, capture_output=True,
                         text=True, timeout=300)
    output = run.stdout + run.stderr
    return run.returncode, output, [line for line in output.splitlines() if line.startswith("m: ")]


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "surfaces.zasm"), "w") as f:
        f.write(p.text())
    wad = pack_project(ztpack, folder, one_object_project(PROJECT, "surfaces.zasm", "obj_check", 64, 64),
                       "surfaces.wad")
    if wad:
        for label, args in (("Null", ["--headless"]), ("no rendering", ["--norendering"])):
            save_root = os.path.join(folder, label.replace(" ", "_"))
            code, output, got = run(wad, folder, save_root, args)
            check(label + ": exit code 0", code == 0, "exit %d\n%s" % (code, output[-3000:]))
            check(label + ": reaches the end", "m: before the end" in got, output[-3000:])
            check(label + ": no crash report", "AddressSanitizer" not in output and "runtime error" not in output,
                  output[-3000:])

        require_lavapipe()
        save_root = os.path.join(folder, "lavapipe")
        code, output, got = run(wad, folder, save_root, ["--headless", "--prefer-render-backend=vulkan"])
        check("lavapipe: exit code 0", code == 0, "exit %d\n%s" % (code, output[-3000:]))
        check("lavapipe: no device error", "Uncaptured" not in output and "validation" not in output.lower(),
              output[-3000:])
        for want, line in zip(p.expected, got):
            check(want, want == line, "got " + line)
        check("line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))

        check("../ refused", not os.path.exists(os.path.join(save_root, "escaped.png")) and
              not os.path.exists(os.path.join(folder, "escaped.png")), "escaped.png was written")
        gif = os.path.join(save_root, PROJECT, "anim.gif")
        check("anim.gif in the save area", os.path.isfile(gif), "")
        if os.path.isfile(gif):
            from PIL import Image
            with Image.open(gif) as image:
                check("anim.gif is a 4x4 GIF of one frame", image.format == "GIF" and image.size == (4, 4) and
                      getattr(image, "n_frames", 1) == 1, "%s %s" % (image.format, image.size))
        check("huge part not written", not os.path.exists(os.path.join(save_root, PROJECT, "huge.png")), "")
        for name, image in (("out.png", expected), ("r8.png", r8_expected)):
            saved = os.path.join(save_root, PROJECT, name)
            check(name + " in the save area", os.path.isfile(saved), str(os.listdir(save_root)))
            if not os.path.isfile(saved):
                continue
            # numpy's array as a PNG through ImageMagick's raw RGBA reader.
            wanted = os.path.join(folder, "expected_" + name)
            raw = os.path.join(folder, name + ".rgba")
            image.tofile(raw)
            size = "%dx%d" % (image.shape[1], image.shape[0])
            subprocess.run(["convert", "-size", size, "-depth", "8", "rgba:" + raw, wanted], check=True)
            differing = pixels_differing(saved, wanted)
            check(name + " equals the numpy image", differing == "0", differing)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
