"""Shared by the video program tests: the registers of their events, the async event that waits for a video's
end, ffmpeg for making their videos, and the packing that stops the test before it needs the driver."""
import os
import subprocess
import sys

from gfx_pixel_support import require_lavapipe
from program_checks import check, failures, run_ztpack
from support.ztir_builder import ZtirFunction

TEMPS = ("r", "s", "t", "u", "b", "m")


def event(name):
    """An event of the video games: the registers TEMPS and four argument registers, every number a real."""
    return ZtirFunction(name, registers=TEMPS, arguments=4, reals=True)


def video_end_event():
    """The async event on_async: it prints each event's type as "m: event <type>" and returns unless it is a
    video's end; what the caller writes next runs at that end."""
    e = event("on_async")
    e.load("%m", "@async_load")
    e.call("ds_map_find_value", "%m", "type")
    e.show("event", "%r")
    e.load("%u", "video_end")
    e.body += ["  eq %r, %u", "  bt @ended", "  retv", ".block @ended"]
    return e


def ffmpeg(*args):
    """ffmpeg run quietly with the arguments given, overwriting its output; the finished run."""
    return subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error"] + list(args), capture_output=True,
                          text=True)


def pack_then_require_driver(ztpack, root, script, project):
    """Writes script as root/video.zasm and packs the project into root/video.wad; reports the failures so far
    and exits when there are any, before a skip for want of the driver could hide them; the archive's path."""
    with open(os.path.join(root, "video.zasm"), "w") as f:
        f.write(script)
    packed, wad = run_ztpack(ztpack, root, project, "video.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if failures:
        for f in failures:
            print("FAIL", f)
        sys.exit(1)
    require_lavapipe()
    return wad
