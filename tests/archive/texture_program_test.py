#!/usr/bin/env python3
"""A ZTIR build function writes texture pages through the wad_* builtins, given its wad object by a test host;
the archive is read back with the struct module and its pages compared with ImageMagick against the source
images; the program loads it, and a probe build of the program reports what the texture hooks left."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402
from build_module import build_function  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztasm, host, probe = sys.argv[1:5]


def tool(name):
    """ImageMagick's own program, not a wrapper earlier on the path."""
    return f"/usr/bin/{name}" if os.path.exists(f"/usr/bin/{name}") else shutil.which(name)


def magick(name, *args):
    return subprocess.run([tool(name), *args], capture_output=True, text=True, check=True)


def image_description(name, path_register):
    return {"name": name, "data": {"fullpath": path_register, "separateTexturePage": False,
                                   "separateTextureGroup": False}}


build = build_function("build", ["wad", "fallback", "disk", "world", "cache", "assets"])
build.call("wad_initialise_texture_groups", "%wad", [
    {"name": "Default", "data": {"compressFormat": "png", "directory": "", "loadType": 0, "mipsToGenerate": 0,
                                 "resources": []}},
    {"name": "__QX__world", "data": {"compressFormat": "qoi", "directory": "tex", "loadType": 1,
                                     "mipsToGenerate": 2, "resources": ["world_a"]}}], into="%r")
build.call("wad_write_embedded_images", "%wad", [image_description("fallbacktexture", "%fallback"),
                                                 image_description("pt_shape_disk", "%disk"),
                                                 image_description("world_a", "%world")], into="%r")
build.call("wad_compile_texture_pages", "%wad", "%cache", "%assets", into="%r")
build.call("wad_write_texture_pages", "%wad", into="%r")
build.call("wad_write_textures", "%wad", into="%r")
build.call("wad_write_texture_groups", "%wad", [], into="%r")
build.call("wad_write_resource_tags", "%wad", [{"data": {"type": 1, "value": 0, "tags": ["ui"]}}], into="%r")
build.call("wad_write_extensions", "%wad", [], into="%r")
# Texture pages asked for before the texture groups exist.
early = build_function("early", ["wad"])
early.call("wad_write_textures", "%wad", into="%r")


def chunks(data):
    found, pos = {}, 8
    while pos < len(data) and data[pos] == 0:
        pos += 1
    while pos + 8 <= len(data):
        ident, size = data[pos:pos + 4].decode("ascii"), struct.unpack_from("<i", data, pos + 4)[0]
        found.setdefault(ident, (pos + 8, size))
        pos += 8 + size
    return found


def word(data, pos):
    return struct.unpack_from("<i", data, pos)[0]


def string(data, ref):
    length = word(data, ref)
    return data[ref + 4:ref + 4 + length].decode()


def same_pixels(a, ax, ay, b, bx, by, w, h, folder):
    """ImageMagick's count of differing pixels between two w x h regions."""
    magick("convert", a, "-crop", f"{w}x{h}+{ax}+{ay}", "+repage", os.path.join(folder, "a.png"))
    magick("convert", b, "-crop", f"{w}x{h}+{bx}+{by}", "+repage", os.path.join(folder, "b.png"))
    return pixels_differing(os.path.join(folder, "a.png"), os.path.join(folder, "b.png"), fuzz=None)


with tempfile.TemporaryDirectory() as root:
    sources = {
        "fallbacktexture": os.path.join(root, "fallback.png"),
        "pt_shape_disk": os.path.join(root, "disk.png"),
        "world_a": os.path.join(root, "world.png"),
    }
    magick("convert", "-size", "24x16", "gradient:red-blue", "PNG32:" + sources["fallbacktexture"])
    magick("convert", "-size", "32x32", "xc:none", "-fill", "#3366cc", "-draw", "rectangle 7,5 26,20",
           "PNG32:" + sources["pt_shape_disk"])
    magick("convert", "-size", "20x10", "gradient:green-yellow", "PNG32:" + sources["world_a"])
    module = program_checks.assemble(ztasm, root, "build", build.text() + early.text())
    out = os.path.join(root, "game.wad")
    r = subprocess.run([host, module, "build", out, sources["fallbacktexture"], sources["pt_shape_disk"],
                        sources["world_a"], os.path.join(root, "cache"), os.path.join(root, "assets")],
                       capture_output=True, text=True, timeout=120)
    check("build function writes the archive", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    r = subprocess.run([host, module, "early", os.path.join(root, "early.wad")], capture_output=True, text=True,
                       timeout=60)
    check("texture pages need texture groups", r.returncode == 1 and "no texture-page manager" in r.stderr,
          f"exit {r.returncode}: {r.stderr}")

    data = open(out, "rb").read()
    found = chunks(data)
    for ident in ("TPAG", "TXTR", "TGIN", "EMBI", "TAGS", "EXTN", "STRG"):
        check(f"chunk {ident} written", ident in found, str(sorted(found)))

    # TXTR: one page per group; the Default page stored on a 128-byte boundary, the world page beside it.
    payload, _ = found["TXTR"]
    check("TXTR starts on 128", (payload - 8) % 128 == 0, str(payload))
    pages = {}
    for i in range(word(data, payload)):
        record = word(data, payload + 4 + 4 * i)
        key, scale, mips, fmt, size, w, h, offset = struct.unpack_from("<Iiiiiiii", data, record)
        pages[key] = (fmt, size, w, h, offset, mips)
    check("two pages", len(pages) == 2, str(pages))
    stored = [k for k, p in pages.items() if p[4] != 0]
    beside = [k for k, p in pages.items() if p[4] == 0]
    check("one page stored, one beside", len(stored) == 1 and len(beside) == 1, str(pages))
    page_png = os.path.join(root, "page.png")
    if stored:
        fmt, size, w, h, offset, mips = pages[stored[0]]
        check("page data on 128", offset % 128 == 0 and fmt == 0, str(pages[stored[0]]))
        with open(page_png, "wb") as f:
            f.write(data[offset:offset + size])
        size_text = magick("identify", "-format", "%w %h", page_png).stdout
        check("stored page is a PNG of its record's size", size_text == f"{w} {h}", size_text)
    if beside:
        fmt, size, w, h, offset, mips = pages[beside[0]]
        check("page beside the archive keeps its size", fmt == 1 and size > 0 and mips == 2, str(pages[beside[0]]))

    # EMBI names lead to TPAG records whose rectangles on the page hold the source image.
    tpag, _ = found["TPAG"]
    entry_offsets = [word(data, tpag + 4 + 4 * k) for k in range(word(data, tpag))]
    embi, _ = found["EMBI"]
    entries = {}
    for k in range(word(data, embi)):
        record = word(data, embi + 4 + 4 * k)
        name, entry = string(data, word(data, record)), word(data, record + 4)
        check(f"{name} refers to a TPAG record", entry in entry_offsets, str(entry))
        entries[name] = struct.unpack_from("<10hI", data, entry)
    check("three embedded images", sorted(entries) == sorted(sources), str(entries))
    for name in ("fallbacktexture", "pt_shape_disk"):
        x, y, w, h, cx, cy, cw, ch, ow, oh, key = entries[name]
        check(f"{name} is on the stored page", stored and key == stored[0], str(entries[name]))
        check(f"{name} is not scaled", (w, h) == (cw, ch), str(entries[name]))
        if stored and key == stored[0]:
            diff = same_pixels(page_png, x, y, sources[name], cx, cy, w, h, root)
            check(f"{name} on its page matches its source", diff == "0", diff)
    # The disk's crop is the bounding box of its opaque pixels, as ImageMagick's trim finds it.
    x, y, w, h, cx, cy, cw, ch, ow, oh, key = entries["pt_shape_disk"]
    trim = magick("convert", sources["pt_shape_disk"], "-format", "%@", "info:").stdout
    check("disk cropped to its opaque box", trim == f"{cw}x{ch}+{cx}+{cy}" and (ow, oh) == (32, 32),
          f"{trim} vs {entries['pt_shape_disk']}")
    check("world image on the page beside", entries["world_a"][10] == (beside[0] if beside else None),
          str(entries["world_a"]))

    # The program loads the archive: every chunk has its reader and nothing fails.
    r = subprocess.run([tessalune, "--noloop", "--norendering", "--wad", out], capture_output=True, text=True,
                       timeout=60)
    check("program loads the archive", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    for ident in ("TPAG", "TXTR", "TGIN", "EMBI", "TAGS", "EXTN"):
        check(f"{ident} has a reader", f"no handler found for chunk with ID: {ident}" not in r.stderr, r.stderr)

    # The probe (headless, so uploads reach a device): the after-load hook indexed the textures into their
    # groups, the framework start made the built-in textures and uploaded them and the embedded images' page.
    env = dict(os.environ, ZT_WEBGPU_LIBRARY=os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so"))
    r = subprocess.run([probe, "--noloop", "--headless", "--wad", out], capture_output=True, text=True, timeout=60,
                       env=env)
    check("probe runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    lines = r.stdout.splitlines()
    if stored and beside:
        s, b = stored[0], beside[0]
        expected_after_load = [
            "group Default format png load 0 loaded 1 textures 1 categories 0",
            f"texture {s} {pages[s][2]}x{pages[s][3]} image 1 group 0 position 0 qx 0 flags 0",
            "group __QX__world format qoi load 1 loaded 0 textures 1 categories 1",
            f"texture {b} {pages[b][2]}x{pages[b][3]} image 0 group 1 position 0 qx 1 flags 0",
        ]
        check("after-load report", lines[:4] == expected_after_load, "\n".join(lines))
        for name, (x, y, w, h, cx, cy, cw, ch, ow, oh, key) in entries.items():
            line = f"embedded {name} key {key} at {x},{y} {w}x{h} crop {cx},{cy} {cw}x{ch} of {ow}x{oh}"
            check(f"{name} read back", line in lines, "\n".join(lines))
        check("built-in textures uploaded, their CPU copies freed",
              "default white 1x1 resident 1 image 0" in lines
              and "default normal 1x1 resident 1 image 0" in lines, "\n".join(lines))
        check("stored page resident, CPU copy freed", f"after start {s} image 0 resident 1" in lines, "\n".join(lines))
        check("page beside stays unloaded", f"after start {b} image 0 resident 0" in lines, "\n".join(lines))

if failures:
    print("\n".join(failures))
    sys.exit(1)
