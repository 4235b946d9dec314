#!/usr/bin/env python3
"""The program plays a video end to end: a packed game (scripts only) opens t.webm from the bundle's assets
folder in its create event; its draw event calls video_draw, draws the returned surface at (0, 0) with
draw_surface and prints video_get_position(); its async event (ev_async_social) prints the map's "type" and
ends the game at "video_end".

On lavapipe (headless, Vulkan) both events must be logged, and each captured back-buffer frame must show, in
its top-left 64 x 48 texels, the frame the ffmpeg tool decodes whose time span holds the position printed in
that frame (ImageMagick compare -metric AE -fuzz 1%: 0). Without rendering no draw event runs, so the video
would never advance: the test needs the driver. The game runs on the frame clock (ZT_FRAME_CLOCK=1): each
step advances the video by one frame period however slow the machine, so every capture falls within the
video and each run prints the same positions.

usage: video_program_test.py TESSALUNE ZTPACK"""
import math
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures  # noqa: E402
from video_game import event, ffmpeg, pack_then_require_driver, video_end_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
CAPTURES = list(range(30, 330, 30))


create = event("on_create")
create.call("video_open", "t.webm")

draw = event("on_draw")
draw.call("video_draw", into="%b")
draw.call("array_get", "%b", 1, into="%s")
draw.call("draw_surface", "%s", 0, 0)
draw.call("video_get_position")
draw.show("pos", "%r")

on_async = video_end_event()
on_async.call("game_end", 0, into="%u")

SCRIPT = create.text() + draw.text() + on_async.text()

PROJECT = {
    "name": "Video Check",
    "scripts": [{"source": "video.zasm"}],
    "objects": [{"name": "obj_video", "visible": True,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_draw", "function": "on_draw"},
                            {"event": "ev_other", "subtype": "ev_async_social", "function": "on_async"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 48,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_video", "x": 0, "y": 0}]}]}],
}


def run(root, wad, args, env_extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", **env_extra)
    done = subprocess.run([tessalune] + args + ["--wd=" + os.path.join(root, "w"), "--wad=" + wad],
                          capture_output=True, text=True, timeout=120, env=env)
    output = done.stdout + done.stderr
    return done.returncode, output, [line for line in output.splitlines() if line.startswith("m: ")]


with tempfile.TemporaryDirectory() as root:
    assets = os.path.join(root, "w", "assets")
    os.makedirs(assets)
    video = os.path.join(assets, "t.webm")
    made = ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=6", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=6", "-c:v", "libvpx", "-c:a", "libvorbis", video)
    check("video made", made.returncode == 0, made.stderr)
    wad = pack_then_require_driver(ztpack, root, SCRIPT, PROJECT)
    captures = os.path.join(root, "captures")
    code, output, got = run(root, wad, ["--headless", "--prefer-render-backend=vulkan"],
                            {"ZT_CAPTURE_FRAMES": captures + ":" + ",".join(map(str, CAPTURES)),
                             "ZT_FRAME_CLOCK": "1"})
    check("lavapipe: exit 0", code == 0, "exit %d\n%s" % (code, output[-3000:]))
    check("lavapipe: no crash report", "AddressSanitizer" not in output and "runtime error" not in output,
          output[-3000:])
    events = [line for line in got if line.startswith("m: event ")]
    check("lavapipe: both events in order", events == ["m: event video_start", "m: event video_end"],
          "\n".join(events))
    positions = [float(line.split()[-1]) for line in got if line.startswith("m: pos ")]

    def reference(index):
        """The tool's frame of that index, as a PNG path."""
        path = os.path.join(root, "ref_%d.png" % index)
        if not os.path.exists(path):
            ffmpeg("-ss", "%.4f" % (index / 30 - 0.005), "-i", video, "-frames:v", "1", "-pix_fmt", "rgba", path)
        return path

    def differs(capture, position):
        """"0" when the capture shows the frame whose time span holds the position (ms). A position within
        1 ms of the boundary between two frames accepts either: the step clock counts in 100 ns units while
        the file's timestamps are whole milliseconds. None before the first frame ends."""
        first = math.ceil((position - 1) * 30 / 1000) - 1
        last = math.floor((position + 1) * 30 / 1000)
        if last < 0:
            return None
        cropped = capture + ".crop.png"
        subprocess.run(["convert", capture, "-crop", "64x48+0+0", "+repage", cropped], check=True)
        result = None
        for index in range(max(first, 0), last + 1):
            compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "1%", cropped, reference(index),
                                       "null:"], capture_output=True, text=True)
            result = compared.stderr.strip()
            if result == "0":
                break
        return result

    # Which printed line belongs to which frame: the first capture fixes the offset (the frame counter runs
    # a fixed number of frames ahead of the draw events), every other capture must agree with it.
    shots = []
    for n in CAPTURES:
        path = os.path.join(captures, "43982_%d.png" % n)
        if os.path.exists(path):
            shots.append((n, path))
    check("frames captured", len(shots) == len(CAPTURES), "%d of %d" % (len(shots), len(CAPTURES)))
    offset = None
    if shots and positions:
        first_n, first_path = shots[0]
        for candidate in range(-3, 4):
            at = first_n - candidate
            if 0 <= at < len(positions) and differs(first_path, positions[at]) == "0":
                offset = candidate
                break
    check("a draw matches the first capture", offset is not None, "")
    if offset is not None:
        for n, path in shots:
            at = n - offset
            check("frame %d has its draw" % n, at < len(positions), "%d draws printed" % len(positions))
            if at < len(positions):
                result = differs(path, positions[at])
                check("frame %d at %.1f ms" % (n, positions[at]), result in ("0", None), "AE " + str(result))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
