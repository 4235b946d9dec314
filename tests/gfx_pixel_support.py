"""Pixel tests draw through Mesa's software Vulkan driver (lavapipe), which the configure step unpacks into the
build tree and zt_use_lavapipe() hands to a test through its environment. Without it a pixel test skips (exit
status 77, the test's SKIP_RETURN_CODE), except under CI=true, where a missing driver fails the test instead
of leaving a run silently thinner. The same rule as tests/gfx_pixel_support.h, for script tests."""

import os
import shutil
import subprocess
import sys
from typing import Mapping, Optional

from program_checks import check
from support.frame_compare import pixels_differing

SKIP_RETURN_CODE = 77


def in_ci(env: Mapping[str, str]) -> bool:
    return env.get("CI", "").lower() in ("true", "1")


def lavapipe_missing(env: Mapping[str, str]) -> Optional[str]:
    """Why the environment does not provide lavapipe, or None when it does."""
    flag = env.get("ZT_LAVAPIPE")
    if flag is None:
        return "the test is not registered with zt_use_lavapipe()"
    if flag != "1":
        return "lavapipe was not fetched at configure time (scripts/fetch-lavapipe.sh)"
    manifest = env.get("VK_DRIVER_FILES", "")
    if not manifest:
        return "VK_DRIVER_FILES is not set"
    if not os.path.isfile(manifest):
        return f"the driver manifest {manifest} is missing"
    return None


def require_lavapipe(env: Mapping[str, str] = os.environ) -> None:
    """Returns when lavapipe is there; otherwise ends the test as skipped, or as failed under CI=true."""
    reason = lavapipe_missing(env)
    if reason is None:
        return
    if in_ci(env):
        print(f"FAIL: lavapipe is required under CI=true: {reason}", file=sys.stderr)
        sys.exit(1)
    print(f"SKIP: no lavapipe: {reason}")
    sys.exit(SKIP_RETURN_CODE)


def capture_frame(tessalune: str, wad: str, work: str, frame: int, out: str = "out",
                  env_extra: Optional[Mapping[str, str]] = None, timeout: int = 300):
    """Plays a packed game on lavapipe (--headless --prefer-render-backend=vulkan) in `work`, capturing the back
    buffer after `frame` into work/out. Returns the finished run, its whole output and the captured file's path."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=work, ZT_CAPTURE_FRAMES="%s:%d" % (out, frame))
    env.update(env_extra or {})
    run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + wad], cwd=work,
                         env=env, capture_output=True, text=True, timeout=timeout)
    return run, run.stdout + run.stderr, os.path.join(work, out, "43982_%d.png" % frame)


def device_errors(output: str) -> bool:
    """Whether a run's output reports an uncaptured device error or a lost device."""
    return "[UNCAPTURED" in output or "[DEVICE LOST]" in output


def check_saved_picture(tessalune: str, wad: str, folder: str, saved: str, reference: str, what: str,
                        keep_stem: str) -> None:
    """Plays a packed game on lavapipe (--headless, through the WebGPU wrapper beside the program) with folder
    as its data folder, and checks that it runs without a sanitizer report, saves the picture `saved` and that
    the picture's colours equal the reference's (alpha is not the drawing's business). With ZT_KEEP_GOLDEN
    set, both pictures are kept as /tmp/<keep_stem>_actual.png and /tmp/<keep_stem>_reference.png."""
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ZT_WEBGPU_LIBRARY=os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so"))
    r = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", f"--wad={wad}"],
                       capture_output=True, text=True, timeout=120, env=env)
    output = r.stdout + r.stderr
    check("the game runs", r.returncode == 0, f"exit {r.returncode}: {output}")
    check("no sanitizer report", "Sanitizer" not in output, output)
    check(os.path.basename(saved) + " saved", os.path.exists(saved), output)
    if os.path.exists(saved):
        differing = pixels_differing(saved, reference, "-alpha", "off", difference=os.path.join(folder, "diff.png"))
        check(f"the {what} equals the reference frame", differing == "0", differing)
        if os.environ.get("ZT_KEEP_GOLDEN"):
            shutil.copy(saved, f"/tmp/{keep_stem}_actual.png")
            shutil.copy(reference, f"/tmp/{keep_stem}_reference.png")
