#!/usr/bin/env python3
"""The pixel tests' rule for a missing lavapipe (gfx_pixel_support.py): each environment below either provides
the driver or names why not, and require_lavapipe ends a script with the skip status, or with a failure under
CI=true."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from gfx_pixel_support import SKIP_RETURN_CODE, lavapipe_missing  # noqa: E402

failures = []
with tempfile.TemporaryDirectory() as scratch:
    manifest = os.path.join(scratch, "lvp_icd.json")
    open(manifest, "w").close()
    gone = os.path.join(scratch, "gone.json")
    ready = {"ZT_LAVAPIPE": "1", "VK_DRIVER_FILES": manifest}

    # (environment, the reason must mention this; None: lavapipe is there)
    cases = [
        (ready, None),
        ({**ready, "CI": "true"}, None),
        ({}, "zt_use_lavapipe"),
        ({"ZT_LAVAPIPE": "0", "VK_DRIVER_FILES": manifest}, "not fetched"),
        ({"ZT_LAVAPIPE": "1"}, "VK_DRIVER_FILES"),
        ({"ZT_LAVAPIPE": "1", "VK_DRIVER_FILES": gone}, gone),
    ]
    for env, expected in cases:
        reason = lavapipe_missing(env)
        if (reason is None) != (expected is None) or (expected and expected not in reason):
            failures.append(f"{env}: reason {reason!r}, expected {expected!r}")

    # The exit status a script gets, by CI's value; the scripts' own environment is cleared of the driver.
    script = f"import sys; sys.path.insert(0, {here!r}); import gfx_pixel_support as s; s.require_lavapipe(); print('ran')"
    base = {k: v for k, v in os.environ.items() if k not in ("CI", "ZT_LAVAPIPE", "VK_DRIVER_FILES")}
    for env, status in [
        ({"ZT_LAVAPIPE": "0"}, SKIP_RETURN_CODE),
        ({"ZT_LAVAPIPE": "0", "CI": "false"}, SKIP_RETURN_CODE),
        ({"ZT_LAVAPIPE": "0", "CI": "true"}, 1),
        ({"ZT_LAVAPIPE": "1", "VK_DRIVER_FILES": gone, "CI": "TRUE"}, 1),
        ({**ready, "CI": "true"}, 0),
    ]:
        run = subprocess.run([sys.executable, "-B", "-c", script], env={**base, **env}, capture_output=True, text=True)
        if run.returncode != status or (status == 0) != ("ran" in run.stdout):
            failures.append(f"{env}: exit {run.returncode}, expected {status}: {run.stdout}{run.stderr}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
