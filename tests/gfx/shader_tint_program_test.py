#!/usr/bin/env python3
"""A game's own shader on the GPU, end to end. ztpack packs the tint program of data/shaders in "shaders"; the
game's create event selects it with shader_set, sets its "tint" uniform to red, draws a white rectangle into
the left half of a surface, sets the uniform to green and draws the right half, then reads both halves back.
On lavapipe (headless, Vulkan) the left half must be exactly red and the right exactly green: the uniform is
the script's, and a change between two draws reaches the second one only.

usage: shader_tint_program_test.py TESSALUNE ZTPACK"""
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
RED, GREEN = 0xFF0000FF, 0xFF00FF00  # surface_getpixel_ext's words: alpha, blue, green, red from the top

p = create_event()
p.body.append("  pget %%b, %%global, %s" % p.const("name", '"sh_tint"'))
p.call("surface_create", 8, 4)
p.print_value("surface", expected=0)
p.call("surface_set_target", 0)
p.call("draw_clear", 0)
p.call("shader_set", "%b")
p.call("shader_get_uniform", "%b", "tint", into="%c")
p.call("shader_set_uniform_f", "%c", 1, 0, 0, 1)
p.call("draw_rectangle_colour", 0, 0, 4, 4, WHITE, WHITE, WHITE, WHITE, False)
p.call("shader_set_uniform_f", "%c", 0, 1, 0, 1)
p.call("draw_rectangle_colour", 4, 0, 8, 4, WHITE, WHITE, WHITE, WHITE, False)
p.call("shader_reset")
p.call("surface_reset_target")
for label, x, want in (("left", 1, RED), ("right", 6, GREEN)):
    p.call("surface_getpixel_ext", 0, x, 2)
    p.print_value(label, expected=want)

require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    for stage in ("vert", "frag"):
        shutil.copy(os.path.join(here, "data", "shaders", f"sh_tint.{stage}.wgsl"), folder)
    with open(os.path.join(folder, "tint.zasm"), "w") as f:
        f.write(p.text())
    project = {
        "name": "Shader Tint Check",
        "scripts": [{"source": "tint.zasm"}],
        "shaders": [{"name": "sh_tint", "vertex": "sh_tint.vert.wgsl", "fragment": "sh_tint.frag.wgsl"}],
        "objects": [{"name": "obj_check", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_check", "x": 0, "y": 0}]}]}],
    }
    packed, wad = run_ztpack(ztpack, folder, project, "tint.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "saves"), SDL_VIDEODRIVER="dummy")
    run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + wad], cwd=folder,
                         env=env, capture_output=True, text=True, timeout=300)
    output = run.stdout + run.stderr
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
    check("no device error", "Uncaptured" not in output and "validation" not in output.lower(), output[-3000:])
    for want, line in zip(p.expected, got):
        check(want, want == line, "got " + line)
    check("line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
