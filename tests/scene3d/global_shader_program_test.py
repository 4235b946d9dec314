#!/usr/bin/env python3
"""Global shader values and texture sampler settings on the GPU, end to end, on lavapipe (headless, Vulkan).
ztpack packs two programs: sh_global_tint multiplies the vertex colour by the global "u_tint"; sh_global_lut
draws the global texture "u_lut" sampled at (u_at, 0.5). The create event

- draws a white rectangle with sh_global_tint before "u_tint" exists (black), then sets it through
  ZT3D_Shader while the program stays bound and draws again (red), then sets it to green for the right half:
  a global reaches a program that was already bound, and each change reaches the next draw only;
- makes a 2 x 1 lookup surface (black, white), binds its texture as "u_lut" and draws four strips with
  sh_global_lut, changing the texture's own filter and wrap through ZT3D_Texture before each: linear at
  u 0.4 blends the two texels, point filtering takes the black one, clamping at u 1.25 gives the white edge
  and repeating wraps to the black texel.

Last, a script catches the errors of a texture id with no texture and of values that are no array.
The expected values come from the sampling rules worked by hand below, not from the runtime.

usage: global_shader_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import COLOUR_VERTEX_STAGE, check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
WHITE = 0xFFFFFF


def linear(u, texels):
    """A linear sample of a row of texels at u, wrapping: the texel centres sit at (i + 0.5) / n."""
    n = len(texels)
    x = u * n - 0.5
    i = int(x // 1)
    f = x - i
    return texels[i % n] * (1 - f) + texels[(i + 1) % n] * f


def clamped_linear(u, texels):
    n = len(texels)
    x = min(max(u * n - 0.5, 0.0), n - 1.0)
    i = min(int(x), n - 2)
    f = x - i
    return texels[i] * (1 - f) + texels[i + 1] * f


def point(u, texels):
    n = len(texels)
    return texels[min(int(u * n), n - 1)]


LUT = [0, 255]
# (label, what to change first, u, the red channel the rule gives)
strips = [
    ("linear repeat", [], 0.4, linear(0.4, LUT)),
    ("point", [("setFilter", False)], 0.4, point(0.4, LUT)),
    ("linear clamp", [("setFilter", True), ("setRepeat", False)], 1.25, clamped_linear(1.25, LUT)),
    ("linear repeat again", [("setRepeat", True)], 1.25, linear(1.25, LUT)),
]

f = ZtirFunction("on_create")
shader = f.get("%global", "ZT3D_Shader")
texture = f.get("%global", "ZT3D_Texture")

# The tint program.
tinted = f.call("surface_create", 8, 4)
f.call("surface_set_target", tinted)
f.call("draw_clear_alpha", 0, 0.0)
f.call("shader_set", "@sh_global_tint")
f.call("draw_rectangle_colour", 0, 0, 4, 4, WHITE, WHITE, WHITE, WHITE, False)
f.method(shader, "setGlobalFloatArray", "u_tint", f.array(1.0, 0.0, 0.0, 1.0))
f.call("draw_rectangle_colour", 0, 0, 4, 4, WHITE, WHITE, WHITE, WHITE, False)
f.method(shader, "setGlobalFloatArray", "u_tint", f.array(0.0, 1.0, 0.0, 1.0))
f.call("draw_rectangle_colour", 4, 0, 8, 4, WHITE, WHITE, WHITE, WHITE, False)
f.call("shader_reset")
f.call("surface_reset_target")
f.show("tint left", f.call("surface_getpixel_ext", tinted, 1, 2))
f.show("tint right", f.call("surface_getpixel_ext", tinted, 6, 2))

# The lookup texture: one black texel, one white.
lut = f.call("surface_create", 2, 1)
f.call("surface_set_target", lut)
f.call("draw_clear", 0)
f.call("draw_rectangle_colour", 1, -1, 3, 2, WHITE, WHITE, WHITE, WHITE, False)
f.call("surface_reset_target")
f.show("lut 0", f.call("surface_getpixel_ext", lut, 0, 0))
f.show("lut 1", f.call("surface_getpixel_ext", lut, 1, 0))
lut_texture = f.call("surface_get_texture", lut)

sampled = f.call("surface_create", 8, 4)
f.call("surface_set_target", sampled)
f.call("draw_clear", 0)
f.call("shader_set", "@sh_global_lut")
for k, (label, changes, u, _) in enumerate(strips):
    for setter, value in changes:
        f.method(texture, setter, lut_texture, value)
    # The texture's settings reach the slot when the global texture table is stored to again.
    f.method(shader, "setGlobalTexture", "u_lut", lut_texture)
    f.method(shader, "setGlobalFloat", "u_at", u)
    f.call("draw_rectangle_colour", 2 * k, 0, 2 * k + 2, 4, WHITE, WHITE, WHITE, WHITE, False)
f.call("shader_reset")
f.call("surface_reset_target")
for k, (label, _, _, _) in enumerate(strips):
    f.show(label, f.call("surface_getpixel_ext", sampled, 2 * k + 1, 2))
f.caught("no texture", lambda s: s.method(texture, "getFilter", -1), "message")
f.caught("no values", lambda s: s.method(shader, "setGlobalFloatArray", "u_at", 3), "message" if False else None)
f.call("game_end", 0)

require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    shutil.copy(COLOUR_VERTEX_STAGE, os.path.join(folder, "sh_globals.vert.wgsl"))
    for name in ("sh_global_tint.frag.wgsl", "sh_global_lut.frag.wgsl"):
        shutil.copy(os.path.join(here, "data", name), folder)
    with open(os.path.join(folder, "globals.zasm"), "w") as out:
        out.write(f.text())
    project = {
        "name": "Global Shader Values",
        "scripts": [{"source": "globals.zasm"}],
        "shaders": [{"name": "sh_global_tint", "vertex": "sh_globals.vert.wgsl", "fragment": "sh_global_tint.frag.wgsl"},
                    {"name": "sh_global_lut", "vertex": "sh_globals.vert.wgsl", "fragment": "sh_global_lut.frag.wgsl"}],
        "objects": [{"name": "obj_check", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_check", "x": 0, "y": 0}]}]}],
    }
    wad = pack_project(ztpack, folder, project, "globals.wad")
    if wad is not None:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "saves"), SDL_VIDEODRIVER="dummy",
                   SDL_AUDIODRIVER="dummy")
        run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + wad],
                             cwd=folder, env=env, capture_output=True, text=True, timeout=300)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
        check("no device error", "Uncaptured" not in output and "validation" not in output.lower(), output[-3000:])
        check("no sanitizer report", "Sanitizer" not in output, output[-3000:])
        shown, errors = {}, {}
        for line in output.splitlines():
            caught = next((label for label in ("no texture", "no values") if line.startswith(f"m: {label} ")), None)
            if caught is not None:
                errors[caught] = line[len(f"m: {caught} "):]
            elif line.startswith("m: "):
                label, _, value = line[3:].rpartition(" ")
                shown[label] = int(float(value))
        # surface_getpixel_ext's word: alpha, blue, green, red from the top byte down.
        rgb = {label: (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF) for label, v in shown.items()}
        check("tint left", rgb.get("tint left") == (255, 0, 0), f"got {rgb.get('tint left')}")
        check("tint right", rgb.get("tint right") == (0, 255, 0), f"got {rgb.get('tint right')}")
        check("lookup texels", (rgb.get("lut 0"), rgb.get("lut 1")) == ((0, 0, 0), (255, 255, 255)),
              f"got {rgb.get('lut 0')} {rgb.get('lut 1')}")
        for label, _, _, want in strips:
            got = rgb.get(label)
            # A filtering unit's weights have a few bits: a blend may land one or two steps off.
            check(label, got is not None and all(abs(c - want) <= 2 for c in got), f"got {got}, want {want:.1f}")
        check("no texture", errors.get("no texture") == "Texture with ID -1 not found!", f"got {errors.get('no texture')}")
        check("no values", errors.get("no values", "").startswith(
            "argument 'values' was invalid in call to 'setGlobalFloatArray'"), f"got {errors.get('no values')}")
        check("line count", len(shown) == 8, output[-3000:])
        print("red channels:", ", ".join(f"{label} {rgb[label][0]}" for label in rgb))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
