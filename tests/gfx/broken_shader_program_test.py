#!/usr/bin/env python3
"""A shader whose WGSL the device's compiler refuses, end to end. ztpack (packing unchecked: it is given no
graphics library) packs the tint program of data/shaders and a copy whose fragment stage names an identifier
that does not exist. On lavapipe the game's create event asks shader_is_compiled of both, then draws into a
surface: a white rectangle with the default shader on the left, one with the broken shader in the middle, one
with the tint program (tint blue) on the right. The broken shader's draw is skipped and the rest of the frame is
drawn: left white, middle the clear colour, right blue. The log names the shader, its stage and the compiler's
line, once, and the device reports no error.

usage: broken_shader_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
WHITE = 0xFFFFFF
# surface_getpixel_ext's words: alpha, blue, green, red from the top.
CLEAR, OPAQUE_WHITE, BLUE = 0xFF000000, 0xFFFFFFFF, 0xFFFF0000
shaders = os.path.join(here, "data", "shaders")
with open(os.path.join(shaders, "sh_tint.frag.wgsl")) as f:
    tint_fragment = f.read()
broken_fragment = tint_fragment.replace("return input.colour * _global.tint;", "return input.colour * no_such_tint;")
BROKEN_LINE = broken_fragment.splitlines().index("  return input.colour * no_such_tint;") + 1

p = create_event()
p.body.append("  pget %%b, %%global, %s" % p.const("name", '"sh_broken"'))
p.body.append("  pget %%c, %%global, %s" % p.const("name", '"sh_tint"'))
p.call("shader_is_compiled", "%b")
p.print_value("broken compiled", expected=False)
p.call("shader_is_compiled", "%c")
p.print_value("tint compiled", expected=True)
p.call("surface_create", 12, 4)
p.print_value("surface", expected=0)
p.call("surface_set_target", 0)
p.call("draw_clear", 0)
p.call("draw_rectangle_colour", 0, 0, 4, 4, WHITE, WHITE, WHITE, WHITE, False)
p.call("shader_set", "%b")
p.call("draw_rectangle_colour", 4, 0, 8, 4, WHITE, WHITE, WHITE, WHITE, False)
p.call("shader_set", "%c")
p.call("shader_get_uniform", "%c", "tint", into="%s")
p.call("shader_set_uniform_f", "%s", 0, 0, 1, 1)
p.call("draw_rectangle_colour", 8, 0, 12, 4, WHITE, WHITE, WHITE, WHITE, False)
p.call("shader_reset")
p.call("surface_reset_target")
for label, x, want in (("default shader's draw", 1, OPAQUE_WHITE), ("broken shader's draw", 6, CLEAR),
                       ("tint shader's draw", 10, BLUE)):
    p.call("surface_getpixel_ext", 0, x, 2)
    p.print_value(label, expected=want)

require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    shutil.copy(os.path.join(shaders, "sh_tint.vert.wgsl"), folder)
    shutil.copy(os.path.join(shaders, "sh_tint.frag.wgsl"), folder)
    with open(os.path.join(folder, "broken.frag.wgsl"), "w") as f:
        f.write(broken_fragment)
    with open(os.path.join(folder, "broken.zasm"), "w") as f:
        f.write(p.text())
    project = {
        "name": "Broken Shader Check",
        "scripts": [{"source": "broken.zasm"}],
        "shaders": [{"name": "sh_tint", "vertex": "sh_tint.vert.wgsl", "fragment": "sh_tint.frag.wgsl"},
                    {"name": "sh_broken", "vertex": "sh_tint.vert.wgsl", "fragment": "broken.frag.wgsl"}],
        "objects": [{"name": "obj_check", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_check", "x": 0, "y": 0}]}]}],
    }
    unchecked = dict(os.environ, ZT_WEBGPU_LIBRARY=os.path.join(folder, "no-graphics-library.so"))
    packed, wad = run_ztpack(ztpack, folder, project, "broken.wad", env=unchecked)
    check("packed", packed.returncode == 0, packed.stderr)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "saves"), SDL_VIDEODRIVER="dummy")
    env.pop("ZT_WEBGPU_LIBRARY", None)
    run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + wad], cwd=folder,
                         env=env, capture_output=True, text=True, timeout=300)
    output = run.stdout + run.stderr
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
    check("no device error", "UNCAPTURED" not in output and "validation" not in output.lower(), output[-3000:])
    reports = [line for line in output.splitlines() if "does not compile" in line]
    check("one line names the shader, stage and line",
          len(reports) == 1 and ("Shader 'sh_broken' does not compile: fragment stage, line %d:" % BROKEN_LINE)
          in reports[0] and "no_such_tint" in reports[0], "\n".join(reports) or output[-3000:])
    check("printed lines", got == p.expected, "got:\n" + "\n".join(got) + "\nwanted:\n" + "\n".join(p.expected))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
