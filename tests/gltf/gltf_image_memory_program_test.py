#!/usr/bin/env python3
"""A GLB whose material's base colour is an 8192 x 8192 PNG (compressed to well under a megabyte) is imported
holding the decoded image once: the program's peak resident memory, loading it, lies less than 1.25 times the
decoded size (256 MiB) above its peak loading the same model with a 1 x 1 PNG. Both runs print the texture's
size through the scene's material, so that the image is known to be made. Run with rendering off, each run
measured alone through wait4.

usage: gltf_image_memory_program_test.py TESSALUNE ZTPACK"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = map(os.path.abspath, sys.argv[1:3])
SIDE = 8192
DECODED = SIDE * SIDE * 4


def png(side):
    """An opaque grey RGBA PNG, compressed a row at a time so that the whole image is never held here."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    squeeze = zlib.compressobj(9)
    row = b"\0" + b"\x80\x80\x80\xff" * side
    data = b"".join(squeeze.compress(row) for _ in range(side)) + squeeze.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def glb(image):
    """One triangle whose material's base colour texture is the PNG, stored in the binary chunk."""
    triangle = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    binary = triangle + image + b"\0" * (-len(image) % 4)
    document = {
        "asset": {"version": "2.0"},
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": len(image)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}],
        "images": [{"bufferView": 1, "mimeType": "image/png"}],
        "textures": [{"source": 0}],
        "materials": [{"name": "Skin", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
        "nodes": [{"name": "Tri", "mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0,
    }
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    return (struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + 8 + len(binary)) +
            struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary)


def run(folder, name, model):
    """Packs a game that loads the model and prints its texture's width; answers (output, peak KiB)."""
    game = os.path.join(folder, name)
    os.makedirs(os.path.join(game, "assets"))
    with open(os.path.join(game, "model.glb"), "wb") as f:
        f.write(model)
    s = ZtirFunction("on_load")
    scene = s.method(s.get("%global", "ZT3D_Scene"), "loadGltf", "model.glb")
    material = s.method(scene, "getMaterial", "Skin")
    texture = s.method(material, "getTexture", "zt_BaseTexture")
    s.show("width", s.call("texture_get_width", texture))
    s.call("game_end", 0)
    with open(os.path.join(game, "load.zasm"), "w") as f:
        f.write(s.text())
    project = {"name": name, "scripts": [{"source": "load.zasm"}],
               "objects": [{"name": "obj_load", "visible": False, "events": [{"event": "ev_create", "function": "on_load"}]}],
               "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                          "layers": [{"name": "Instances", "type": "instances",
                                      "instances": [{"object": "obj_load", "x": 0, "y": 0}]}]}],
               "included_files": [{"file": "model.glb"}]}
    packed, wad = run_ztpack(ztpack, game, project, os.path.join("assets", name + ".wad"))
    check(f"{name}: packed", packed.returncode == 0, packed.stdout + packed.stderr)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(game, "data"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen([tessalune, "--norendering", f"--wad={wad}"], stdout=out, stderr=subprocess.STDOUT,
                                 env=env, cwd=game)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        output = out.read().decode(errors="replace")
    check(f"{name}: exit code 0", child.returncode == 0, output[-2000:])
    check(f"{name}: no sanitizer report", "Sanitizer" not in output, output[-2000:])
    return output, usage.ru_maxrss


with tempfile.TemporaryDirectory() as folder:
    small_output, small_peak = run(folder, "small", glb(png(1)))
    big_output, big_peak = run(folder, "big", glb(png(SIDE)))
    check("small: texture width", "m: width 1" in small_output, small_output[-2000:])
    check("big: texture width", f"m: width {SIDE}" in big_output, big_output[-2000:])
    extra = (big_peak - small_peak) * 1024
    print(f"peak {small_peak // 1024} MiB with the 1 x 1 image, {big_peak // 1024} MiB with {SIDE} x {SIDE}: "
          f"{extra / DECODED:.2f} times the decoded {DECODED >> 20} MiB above it")
    check("the decoded image is held once", extra < 1.25 * DECODED, f"{extra >> 20} MiB more")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
