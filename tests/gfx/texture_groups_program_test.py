#!/usr/bin/env python3
"""Texture groups through ztpack and the program: a project with an embedded "fallbacktexture", a sprite on
the default group and one on a dynamic group ("levels", directory "pages"). ztpack writes the dynamic page
beside the archive as pages/levels_0.png; the program, headless for one frame, logs that it loads the
fallback texture and exits 0. Without the embedded image it logs that it failed to. A default page damaged
inside the archive costs one error line naming its texture, and the game still runs.

usage: texture_groups_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
env = dict(os.environ, ZT_WEBGPU_LIBRARY=os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so"),
           SDL_AUDIODRIVER="dummy")


def magick(*args):
    subprocess.run(["convert", *args], check=True, capture_output=True)


def pack(work, with_fallback):
    project = {
        "name": "texture_groups",
        "texture_groups": [{"name": "levels", "loadType": 1, "directory": "pages"}],
        "sprites": [{"name": "spr_near", "frames": ["near.png"]},
                    {"name": "spr_far", "frames": ["far.png"], "texture_group": "levels"}],
        "rooms": [{"name": "rm_only", "width": 64, "height": 64}],
    }
    if with_fallback:
        project["embedded_images"] = {"fallbacktexture": "fb.png"}
    os.makedirs(os.path.join(work, "assets"), exist_ok=True)
    return pack_project(ztpack, work, project, os.path.join("assets", "game.wad"), "--cache",
                        os.path.join(work, "cache"), name=f"packs (fallback {with_fallback})")


def run(work, wad):
    return subprocess.run([tessalune, "--headless", "--noloop", "--wad=" + wad], cwd=work, env=env,
                          capture_output=True, text=True, timeout=120)


with tempfile.TemporaryDirectory() as work:
    magick("-size", "8x8", "xc:#ff0000", os.path.join(work, "near.png"))
    magick("-size", "16x8", "xc:#00ff00", os.path.join(work, "far.png"))
    magick("-size", "4x4", "xc:#ff00ff", os.path.join(work, "fb.png"))

    wad = pack(work, True)
    if wad:
        page = os.path.join(work, "assets", "pages", "levels_0.png")
        check("the dynamic page is written where the runtime reads it", os.path.isfile(page),
              str(sorted(os.listdir(os.path.join(work, "assets")))))
        r = run(work, wad)
        check("runs with the fallback texture", r.returncode == 0, r.stderr[-2000:])
        check("logs the fallback texture", "Loading fallback texture from WAD" in r.stderr, r.stderr[-2000:])
        check("no error line", "rror" not in r.stderr, r.stderr[-2000:])

        # A default page damaged inside the archive: one line naming the texture, the game runs on.
        data = bytearray(open(wad, "rb").read())
        png = data.find(b"\x89PNG\r\n\x1a\n")
        check("the archive holds a PNG page", png > 0)
        idat = data.find(b"IDAT", png)
        data[idat + 4:idat + 24] = b"\xff" * 20
        damaged = os.path.join(work, "assets", "damaged.wad")
        open(damaged, "wb").write(bytes(data))
        r = run(work, damaged)
        lines = [line for line in r.stderr.splitlines() if "does not decode" in line]
        check("damaged page: the game still runs", r.returncode == 0, r.stderr[-2000:])
        check("damaged page: one line naming its texture",
              len(lines) == 1 and lines[0].startswith("Texture "), r.stderr[-2000:])

    wad = pack(work, False)
    if wad:
        r = run(work, wad)
        check("runs without the fallback texture", r.returncode == 0, r.stderr[-2000:])
        check("logs the missing fallback texture after looking for it",
              "Loading fallback texture from WAD\nFailed to load fallback texture\n" in r.stderr, r.stderr[-2000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
