"""Comparing a drawn frame with its reference picture through ImageMagick's compare, as
tests/support/frame_compare.h does for the C++ suites."""

import os
import shutil
import subprocess
from typing import Optional


def compare_program() -> str:
    """ImageMagick's own compare, not a wrapper earlier on the path."""
    return "/usr/bin/compare" if os.path.exists("/usr/bin/compare") else (shutil.which("compare") or "compare")


def pixels_differing(actual: str, expected: str, *options: str, fuzz: Optional[str] = "1%",
                     difference: str = "null:") -> str:
    """How many pixels of the two pictures differ by more than `fuzz` (compare -metric AE -fuzz 1%; None counts
    every difference), as compare prints the count: "0" when they match. `options` go before the pictures
    (-alpha off; -size and -depth for raw pixels); `difference` is where compare draws the differing pixels.
    When compare cannot read a picture its message comes back, with its exit status, never "0". With
    ZT_KEEP_PICTURES set, both pictures of a pair that differs are copied into that folder."""
    command = [compare_program(), "-metric", "AE", *(["-fuzz", fuzz] if fuzz is not None else []), *options,
               actual, expected, difference]
    compared = subprocess.run(command, capture_output=True, text=True)
    count = compared.stderr.strip()
    if compared.returncode not in (0, 1):
        count += f" (compare exited with {compared.returncode})"
    keep = os.environ.get("ZT_KEEP_PICTURES")
    if count != "0" and keep:
        os.makedirs(keep, exist_ok=True)
        for path in (expected, actual):
            if os.path.isfile(path):
                shutil.copy(path, os.path.join(keep, os.path.basename(path)))
    return count
