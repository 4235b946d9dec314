#!/usr/bin/env python3
"""The program runs packed games whose create event builds vertex formats and buffers and prints what the
builtins answer through show_debug_message.

With rendering off: a buffer built, frozen and counted; the refusals of a negative size, a deleted handle
and a string as buffer; a buffer made from a byte buffer. Headless, run beside assets/tiles.png: a texture
group added from the file, its status, and a frozen textured buffer submitted with the group's page. On lavapipe (headless, Vulkan; skipped without
it): the same two-triangle square is submitted from an unfrozen buffer and, 32 pixels to the right, from a
frozen one; the saved screen part must equal Pillow's drawing of the two squares.

usage: vertex_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT = "Vertex Check"


def run(p, args, env_extra=None, assets=None):
    project = {
        "name": PROJECT,
        "scripts": [{"source": "vertex.zasm"}],
        "objects": [{"name": "obj_vertex", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 640, "height": 480,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_vertex", "x": 0, "y": 0}]}]}],
    }
    folder = tempfile.mkdtemp()
    for name, image in (assets or {}).items():
        os.makedirs(os.path.join(folder, "assets"), exist_ok=True)
        image.save(os.path.join(folder, "assets", name))
    with open(os.path.join(folder, "vertex.zasm"), "w") as f:
        f.write(p.text())
    # An archive in G/assets makes G the working directory, whose assets folder is the bundle.
    wad_name = os.path.join("assets" if assets else "", "vb.wad")
    os.makedirs(os.path.dirname(os.path.join(folder, wad_name)), exist_ok=True)
    packed, wad = run_ztpack(ztpack, folder, project, wad_name)
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode != 0:
        return os.path.join(folder, PROJECT), packed.stderr
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **(env_extra or {}))
    result = subprocess.run([tessalune, *args, f"--wad={wad}"], capture_output=True, text=True, timeout=120, env=env,
                            cwd=folder)
    output = result.stdout + result.stderr
    check(f"{args} exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    for want, line in zip(p.expected, got):
        check(want, want == line, "got " + line)
    check(f"{args} line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))
    return os.path.join(folder, PROJECT), output


def position_colour_format(p):
    p.call("vertex_format_begin")
    p.call("vertex_format_add_position")
    p.call("vertex_format_add_colour")
    p.call("vertex_format_end", into="%c")


def square(p, buffer, left, top, size, colour):
    """Two triangles covering [left, left + size) x [top, top + size)."""
    p.call("vertex_begin", buffer, "%c")
    right, bottom = left + size, top + size
    for x, y in ((left, top), (right, top), (right, bottom), (right, bottom), (left, bottom), (left, top)):
        p.call("vertex_position", buffer, x, y)
        p.call("vertex_colour", buffer, colour, 1)
    p.call("vertex_end", buffer)


# ---- Rendering off

p = create_event(temps=("v", "w"))
position_colour_format(p)
p.call("vertex_create_buffer", into="%b")
square(p, "%b", 0, 0, 10, 0xFFFFFF)
p.call("vertex_freeze", "%b")
p.print_value("freeze", expected=0)
p.call("vertex_get_number", "%b")
p.print_value("vertices", expected=6)
p.call("vertex_submit", "%b", 4, -1)
p.caught("frozen fan", lambda p: p.call("vertex_submit", "%b", 6, -1), "message", expected="Invalid primitive type!")
p.caught("negative size", lambda p: p.call("vertex_create_buffer_ext", -1), "message",
         expected="vertex_create_buffer_ext: size cannot be a negative number but -1 was given!")
p.call("vertex_delete_buffer", "%b")
p.call("vertex_buffer_exists", "%b")
p.print_value("deleted exists", expected=False)
p.caught("deleted handle", lambda p: p.call("vertex_get_number", "%b"), "message",
         expected="VERTEX BUILDER: Illegal vertex buffer specified.")
p.caught("string as buffer", lambda p: p.call("vertex_get_number", "vb"), "message", expected="type error")
p.call("buffer_create", 60, 1, 1, into="%v")
p.call("buffer_fill", "%v", 0, 5, 7, 60)  # buffer_u32 words
p.call("vertex_create_buffer_from_buffer", "%v", "%c", into="%w")
p.call("vertex_get_number", "%w")
p.print_value("from 60 bytes", expected=5)
p.call("vertex_get_buffer_size", "%w")
p.print_value("capacity", expected=256)
run(p, ["--norendering"])

# ---- Headless, beside assets/tiles.png: a texture group made from the file at run time, its page drawn
# through a frozen buffer of position, colour and texture coordinates

WEBGPU = {"ZT_WEBGPU_LIBRARY": os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so")}
tiles = Image.new("RGBA", (32, 16), (255, 0, 0, 255))
ImageDraw.Draw(tiles).rectangle((16, 0, 31, 15), fill=(0, 0, 255, 255))
r = create_event(temps=("v", "w"))
description = '{"sprites": {"spr_tiles": {"width": 16, "height": 16, "frames": [{"x": 16, "y": 0}]}}}'
r.call("texturegroup_add", "grp_tiles", "tiles.png", description)
r.call("texturegroup_exists", "grp_tiles")
r.print_value("group exists", expected=True)
r.call("texturegroup_get_status", "grp_tiles")
r.print_value("group status", expected=0)  # texturegroup_status_unloaded: nothing has asked for its page yet
r.call("texturegroup_get_status", "grp_missing")
r.print_value("missing group status", expected=-1)
r.call("asset_get_index", "spr_tiles", into="%v")
r.call("sprite_get_texture", "%v", 0, into="%w")
r.call("vertex_format_begin")
r.call("vertex_format_add_position")
r.call("vertex_format_add_colour")
r.call("vertex_format_add_texcoord")
r.call("vertex_format_end", into="%c")
r.call("vertex_create_buffer", into="%b")
r.call("vertex_begin", "%b", "%c")
for x, y in ((0, 0), (16, 0), (16, 16), (16, 16), (0, 16), (0, 0)):
    r.call("vertex_position", "%b", x, y)
    r.call("vertex_colour", "%b", 0xFFFFFF, 1)
    r.call("vertex_texcoord", "%b", x / 16, y / 16)
r.call("vertex_end", "%b")
r.call("vertex_freeze", "%b")
r.print_value("freeze", expected=0)
r.call("vertex_submit", "%b", 4, "%w")
r.call("vertex_get_number", "%b")
r.print_value("vertices", expected=6)
r.caught("group added twice", lambda p: p.call("texturegroup_add", "grp_tiles", "tiles.png", description), "message",
         expected="texturegroup_add :: Texture group with name 'grp_tiles' already exists")
r.caught("missing file", lambda p: p.call("texturegroup_add", "grp_other", "nowhere.png", description), "message",
         expected="texturegroup_add :: Unable to find texture 'nowhere.png'")
run(r, ["--headless"], WEBGPU, assets={"tiles.png": tiles})

# ---- On lavapipe: an unfrozen and a frozen square

if os.environ.get("ZT_LAVAPIPE") == "1":
    q = create_event(temps=("v", "w"))
    q.call("camera_create_view", 0, 0, 640, 480, into="%v")
    q.call("camera_apply", "%v")
    q.call("draw_clear", 0)
    position_colour_format(q)
    q.call("vertex_create_buffer_ext", 16, into="%b")  # grows while written
    square(q, "%b", 4, 6, 20, 0x00FF00)
    q.call("vertex_create_buffer", into="%w")
    square(q, "%w", 36, 6, 20, 0x00FF00)
    q.call("vertex_freeze", "%w")
    q.call("vertex_submit", "%b", 4, -1)
    q.call("vertex_submit", "%w", 4, -1)
    q.call("screen_save_part", "shot.png", 0, 0, 64, 32)
    save, output = run(q, ["--headless", "--prefer-render-backend=vulkan"], WEBGPU)
    shot = os.path.join(save, "shot.png")
    check("shot saved", os.path.exists(shot), output)
    if os.path.exists(shot):
        want = Image.new("RGBA", (64, 32), (0, 0, 0, 255))
        draw = ImageDraw.Draw(want)
        draw.rectangle((4, 6, 23, 25), fill=(0, 255, 0, 255))  # Pillow's rectangles include the far edge
        draw.rectangle((36, 6, 55, 25), fill=(0, 255, 0, 255))
        reference = os.path.join(os.path.dirname(shot), "reference.png")
        want.save(reference)
        differing = pixels_differing(reference, shot)
        check("the squares equal Pillow's", differing == "0", differing)
else:
    print("lavapipe part skipped (ZT_LAVAPIPE is not 1)")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
