#!/usr/bin/env python3
"""A long game's memory stays flat on lavapipe: the sprite-field game (tests/gfx/data/sprite_field), packed by
ztpack, draws 1,000 sprites a frame with draw_sprite as fast as the machine goes, for 1,501 steps. The runtime
logs its peak resident memory (the kernel's VmHWM) after frames 300 and 1,500 (ZT_PEAK_MEMORY_FRAMES); the
second may exceed the first by at most 10 %, headless and in a window on a private X server. Before frames
were held back for the queue, the driver's queue fell further behind every frame and the peak grew by about
half a megabyte a frame (316 MB after 300 frames, 932 MB after 1,500, Release build).

Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MB before reuse, which would grow the
peak by itself over the run; the quarantine is made small here, so the peak follows what the game holds.

usage: long_run_memory_program_test.py TESSALUNE ZTPACK"""
import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import check, failures, start_xvfb, pack_file  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
require_lavapipe()

EARLY, LATE = 300, 1500
# The game ends during the step after LATE, so frame LATE is drawn and submitted whole.
STEPS, SPRITES = LATE + 1, 1000
ALLOWED_GROWTH = 1.10


def peaks(output):
    found = {int(n): int(kib) for n, kib in re.findall(r"Peak memory after frame (\d+): (\d+) KiB", output)}
    return found.get(EARLY), found.get(LATE)


def start(wad, work, args, env_extra):
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", ZT_PEAK_MEMORY_FRAMES="%d,%d" % (EARLY, LATE))
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=8"
    env.update(env_extra)
    return subprocess.Popen([tessalune, *args, "--prefer-render-backend=vulkan", "--wad=" + wad, "--", str(STEPS),
                             str(SPRITES)], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)


def finish(name, game):
    output, _ = game.communicate(timeout=900)
    check(name + ": exit code 0", game.returncode == 0, "exit %d\n%s" % (game.returncode, output[-2000:]))
    check(name + ": a Vulkan adapter", "(Vulkan)" in output, output[-2000:])
    check(name + ": no device errors", "[UNCAPTURED" not in output and "[DEVICE LOST]" not in output,
          output[-2000:])
    early, late = peaks(output)
    check(name + ": both peaks are logged", early is not None and late is not None, output[-2000:])
    if early is not None and late is not None:
        print("%s: peak %d KiB after frame %d, %d KiB after frame %d (%.3f)" % (name, early, EARLY, late, LATE,
                                                                               late / early))
        check(name + ": the peak after frame %d is within 10 %% of the peak after frame %d" % (LATE, EARLY),
              late <= early * ALLOWED_GROWTH, "%d KiB against %d KiB" % (late, early))


# Both games run at once, each in a process of its own: the run takes half the time.
with tempfile.TemporaryDirectory() as work:
    wad = os.path.join(work, "field.wad")
    packed = pack_file(ztpack, os.path.join(here, "data", "sprite_field", "project.json"), wad)
    check("the game packs", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        server, display = start_xvfb()
        check("a private X server starts", server is not None)
        try:
            headless = start(wad, work, ["--headless"], {})
            window = None
            if server is not None:
                window = start(wad, work, [], {"DISPLAY": display, "SDL_VIDEODRIVER": "x11"})
            finish("headless", headless)
            if window is not None:
                finish("window", window)
        finally:
            if server is not None:
                server.kill()
                server.wait()

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
