#!/usr/bin/env python3
"""What an empty frame costs the targets, end to end on lavapipe: the sprite-field game
(tests/gfx/data/sprite_field) drawing no sprite, with a background layer of one opaque colour added, packed by
ztpack. The runtime logs, for each frame ZT_CAPTURE_FRAMES names, how often it touched whole targets; an empty
frame must draw no pass and clear once: the application surface's clear to the background colour (in place of
the layer's quad); the back buffer's clear waits while the application surface is the target, and the copy of
the application surface over the whole back buffer takes the place of its colour part (its depth and stencil
part stays pending: nothing reads them); then the back buffer is copied into the present target. The captured
back buffer and presented image are the background colour throughout.

In a window on a private X server the present copies the back buffer into the swap-chain image where the
surface allows it; either way the window shows the background colour, as a screenshot of the X screen
(ImageMagick's import) reads it.

usage: empty_frame_program_test.py TESSALUNE ZTPACK"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import check, failures, pack_project, start_xvfb  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
require_lavapipe()

import numpy  # noqa: E402
from PIL import Image  # noqa: E402

FRAME = 30
# The layer's colour word (alpha, blue, green, red from the top byte down) and the pixel it gives.
COLOUR_WORD = "0xFF2070C0"
RGB = (0xC0, 0x70, 0x20)
COUNTS = re.compile(r"Frame (\d+): (\d+) drawing passes, (\d+) clear-only passes, (\d+) texture copies, (\d+) clears "
                    r"in place of quads, (\d+) repeated clears left out")


def pack(work):
    game = os.path.join(work, "game")
    shutil.copytree(os.path.join(here, "data", "sprite_field"), game)
    with open(os.path.join(game, "project.json")) as f:
        project = json.loads(re.sub(r"^\s*//.*$", "", f.read(), flags=re.M))
    project["rooms"][0]["layers"].append({"name": "Back", "type": "background", "depth": 100, "colour": COLOUR_WORD})
    return pack_project(ztpack, game, project, os.path.join(work, "empty.wad"), name="the game packs")


def start(wad, work, args, env_extra, steps):
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", ZT_CAPTURE_FRAMES="%s:%d" % (os.path.join(work, "frames"), FRAME))
    env.update(env_extra)
    return subprocess.Popen([tessalune, *args, "--prefer-render-backend=vulkan", "--wad=" + wad, "--", str(steps), "0"],
                            cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def one_colour(path):
    pixels = numpy.asarray(Image.open(path).convert("RGB")).reshape(-1, 3)
    return bool((pixels == RGB).all())


with tempfile.TemporaryDirectory() as work:
    wad = pack(work)
    if wad is not None:
        headless = start(wad, work, ["--headless"], {}, FRAME + 10)
        output, _ = headless.communicate(timeout=600)
        check("headless: exit code 0", headless.returncode == 0, "exit %d\n%s" % (headless.returncode, output[-2000:]))
        check("headless: a Vulkan adapter", "(Vulkan)" in output, output[-2000:])
        counts = [tuple(map(int, m)) for m in COUNTS.findall(output)]
        check("headless: the frame's counts are logged", len(counts) == 1, output[-2000:])
        if counts:
            print("headless frame %d: %d drawing passes, %d clear-only passes, %d copies, %d clears in place of quads, "
                  "%d repeated clears left out" % counts[0])
            # The frame before cleared the application surface to the same values and nothing wrote it since.
            check("headless: no drawing pass, two copies, the layer's quad a clear that repeats the last one",
                  counts[0][1:] == (0, 0, 2, 1, 1), str(counts[0]))
        for target in ("43982", "43981"):
            path = os.path.join(work, "frames", "%s_%d.png" % (target, FRAME))
            check("headless: target %s captured" % target, os.path.exists(path))
            if os.path.exists(path):
                check("headless: target %s is the background colour throughout" % target, one_colour(path))

        server, display = start_xvfb("1024x768x24")
        check("a private X server starts", server is not None)
        if server is not None:
            # The window runs until the screenshot is taken.
            window = start(wad, work, [], {"DISPLAY": display, "SDL_VIDEODRIVER": "x11"}, 100000)
            try:
                lines = []
                deadline = time.monotonic() + 300
                while time.monotonic() < deadline:
                    line = window.stdout.readline()
                    if not line:
                        break
                    lines.append(line)
                    if COUNTS.search(line):
                        break
                counts = [tuple(map(int, m)) for m in COUNTS.findall("".join(lines))]
                check("window: the frame's counts are logged", len(counts) == 1, "".join(lines)[-2000:])
                if counts:
                    print("window frame %d: %d drawing passes, %d clear-only passes, %d copies, %d clears in place "
                          "of quads, %d repeated clears left out" % counts[0])
                    check("window: no pass draws, the clear a repeat", (counts[0][1:3], counts[0][5]) == ((0, 0), 1),
                          str(counts[0]))
                # Frames go on being presented meanwhile; the screen shows the last once one has been presented,
                # which a loaded machine may take a while to do: read it until it does, up to a minute.
                shot = os.path.join(work, "screen.png")
                shown = None
                deadline = time.monotonic() + 60
                while True:
                    taken = subprocess.run(["import", "-display", display, "-window", "root", shot],
                                           capture_output=True, text=True, timeout=60)
                    if taken.returncode == 0:
                        screen = numpy.asarray(Image.open(shot).convert("RGB"))
                        shown = int((screen == RGB).all(axis=2).sum())
                    if shown == 640 * 480 or time.monotonic() > deadline or window.poll() is not None:
                        break
                    time.sleep(0.2)
                check("window: the screen is read", taken.returncode == 0, taken.stderr)
                if shown is not None:
                    print("window: %d pixels of the background colour on the screen" % shown)
                    check("window: the game's 640 x 480 pixels show the background colour", shown == 640 * 480,
                          "%d pixels" % shown)
            finally:
                window.kill()
                window.communicate()
                server.kill()
                server.wait()

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
