#!/usr/bin/env python3
"""The program with its WebGPU device, on a packed game whose room is 640 by 480 and whose window colour is
0x336699; its controller ends the game with exit code 7 at the hundred and twentieth step.

- Headless on the Null back end the game runs to its exit code, says once that its frame captures come out
  transparent (it captures two frames), and --dump-adapter-info reports the adapters, then the selected one.
- --norendering never maps the graphics library; a library cut short is refused with a message naming
  --norendering and exit code 1, before the loader touches it.
- The fetch script refuses a package that does not match its published integrity.
- On lavapipe (Vulkan) the back buffer captured after frame 3, and the screen target the back buffer is
  drawn into as a quad, both equal ImageMagick's 640x480 #996633 image; in a window on a private X server
  the swap chain is BGRA8Unorm (23) with Mailbox (4), and the 120 frames pass without a device error.

usage: device_program_test.py TESSALUNE ZTPACK FETCH_SCRIPT"""
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, start_xvfb, pack_file  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack, fetch_script = sys.argv[1], sys.argv[2], sys.argv[3]
library = os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so")


def run(args, cwd, env_extra=None, timeout=600):
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=timeout)


with tempfile.TemporaryDirectory() as work:
    wad = os.path.join(work, "game.wad")
    packed = pack_file(ztpack, os.path.join(here, "data", "window_colour", "project.json"), wad)
    check("the game packs", packed.returncode == 0, packed.stderr)

    null = run([tessalune, "--headless", "--wad=" + wad], work, {"ZT_CAPTURE_FRAMES": "null:3,5"})
    check("headless on Null: the game's exit code", null.returncode == 7, null.stderr[-2000:])
    check("headless on Null: the adapter is named", "Graphics adapter: Null backend (Null)" in null.stderr,
          null.stderr[-2000:])
    transparent = "Frame captures come out transparent: the adapter is the Null back end"
    check("headless on Null: transparent captures are said once", null.stderr.count(transparent) == 1,
          null.stderr[-2000:])

    d3d12 = run([tessalune, "--headless", "--prefer-render-backend=d3d12", "--wad=" + wad], work)
    check("a back end this machine lacks still gets a device", d3d12.returncode == 7 and
          "Graphics adapter: " in d3d12.stderr, d3d12.stderr[-2000:])

    dump = run([tessalune, "--headless", "--dump-adapter-info", "--wad=" + wad], work)
    out = dump.stderr
    banner = out.find("--------------------------     Selected Adapter     --------------------------")
    check("dump: exit code", dump.returncode == 7, out[-2000:])
    check("dump: every adapter before the banner", 0 <= out.find("Backend Type: Null\n") < banner, out[:3000])
    check("dump: the selected one after it", out.find("Backend Type: Null\n", banner) > banner, out[-3000:])
    check("dump: limits", "    maxTextureDimension2D: " in out and "  Adapter Limits\n" in out)

    norender = run([tessalune, "--norendering", "--wad=" + wad], work, {"LD_DEBUG": "files"})
    check("--norendering: exit code", norender.returncode == 7, norender.stderr[-2000:])
    check("--norendering never maps the graphics library", "libwebgpu_wrapper" not in norender.stderr)

    cut = os.path.join(work, "cut.so")
    with open(library, "rb") as source, open(cut, "wb") as target:
        target.write(source.read(1 << 16))
    damaged = run([tessalune, "--headless", "--wad=" + wad], work, {"ZT_WEBGPU_LIBRARY": cut})
    check("a library cut short: exit code 1", damaged.returncode == 1, damaged.stderr[-2000:])
    check("a library cut short: the message names --norendering",
          "Cannot open the graphics library " + cut + ": the file is cut short" in damaged.stderr and
          "--norendering" in damaged.stderr, damaged.stderr[-2000:])

    tampered = os.path.join(work, "tampered.tgz")
    with tarfile.open(tampered, "w:gz") as tar:
        tar.add(library, arcname="package/libwebgpu_wrapper.so")
    fetched = subprocess.run([fetch_script, os.path.join(work, "fetched"), tampered], capture_output=True,
                             text=True)
    check("a tampered package stops the fetch", fetched.returncode != 0 and
          "does not match its published integrity" in fetched.stderr, fetched.stderr)
    check("a tampered package leaves no library", not os.path.exists(os.path.join(work, "fetched",
                                                                                  "libwebgpu_wrapper.so")))

    if os.environ.get("ZT_LAVAPIPE") == "1":
        vulkan = run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + wad], work,
                     {"ZT_CAPTURE_FRAMES": "out:3"})
        check("lavapipe: exit code", vulkan.returncode == 7, vulkan.stderr[-2000:])
        check("lavapipe: its captures are not said to be transparent", transparent not in vulkan.stderr,
              vulkan.stderr[-2000:])
        check("lavapipe: a Vulkan adapter", "(Vulkan)" in vulkan.stderr, vulkan.stderr[-2000:])
        check("lavapipe: no device errors", "[UNCAPTURED" not in vulkan.stderr and
              "[DEVICE LOST]" not in vulkan.stderr, vulkan.stderr[-2000:])
        expected = os.path.join(work, "expected.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#996633", expected], check=True)
        for target, what in (("43982", "the back buffer"), ("43981", "the screen, through the present quad")):
            captured = os.path.join(work, "out", target + "_3.png")
            differing = pixels_differing(captured, expected)
            check("lavapipe: " + what + " is the window colour", differing == "0", differing)
        report = run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--dump-adapter-info",
                      "--wad=" + wad], work)
        check("lavapipe: the report names Vulkan", "Backend Type: Vulkan" in report.stderr)
        server, display = start_xvfb()
        check("a private X server starts", server is not None)
        if server is not None:
            try:
                window = run([tessalune, "--prefer-render-backend=vulkan", "--wad=" + wad], work,
                             {"DISPLAY": display, "SDL_VIDEODRIVER": "x11"})
            finally:
                server.kill()
                server.wait()
            check("window: exit code", window.returncode == 7, window.stderr[-2000:])
            check("window: BGRA8Unorm and Mailbox", "Swap chain: format 23, present mode 4\n" in window.stderr,
                  window.stderr[-2000:])
            check("window: no device errors", "[UNCAPTURED" not in window.stderr and
                  "[DEVICE LOST]" not in window.stderr, window.stderr[-2000:])
    elif os.environ.get("CI") == "true":
        check("lavapipe is present under CI", False, "ZT_LAVAPIPE is not 1")
    else:
        print("lavapipe is not set up: the pixel checks are skipped")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
