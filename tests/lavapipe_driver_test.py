#!/usr/bin/env python3
"""With the environment zt_use_lavapipe() gives a test, the Vulkan loader must offer exactly the software driver
fetched into the build tree: `vulkaninfo --summary` (Debian package vulkan-tools) lists only llvmpipe
devices, from Mesa 25 or newer (the distribution's own driver is older, so this also shows the loader took
the fetched one). Skips without lavapipe or vulkaninfo, and fails instead under CI=true."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gfx_pixel_support import SKIP_RETURN_CODE, in_ci, require_lavapipe  # noqa: E402

MIN_MESA_MAJOR = 25

require_lavapipe()
vulkaninfo = shutil.which("vulkaninfo")
if vulkaninfo is None:
    if in_ci(os.environ):
        sys.exit("FAIL: vulkaninfo (Debian package vulkan-tools) is required under CI=true")
    print("SKIP: vulkaninfo is not installed (Debian package vulkan-tools)")
    sys.exit(SKIP_RETURN_CODE)

run = subprocess.run([vulkaninfo, "--summary"], capture_output=True, text=True, timeout=120)
if run.returncode != 0:
    sys.exit(f"FAIL: vulkaninfo exited with {run.returncode}\n{run.stdout}\n{run.stderr}")

# The summary lists each device as "GPUn:" followed by "key = value" lines.
devices = []
for line in run.stdout.splitlines():
    if re.match(r"^GPU\d+:", line):
        devices.append({})
    elif devices and (m := re.match(r"^\s+(\w+)\s+= (.*)$", line)):
        devices[-1][m.group(1)] = m.group(2).strip()

errors = []
if not devices:
    errors.append("no device listed")
for i, device in enumerate(devices):
    if device.get("driverID") != "DRIVER_ID_MESA_LLVMPIPE" or not device.get("deviceName", "").startswith("llvmpipe"):
        errors.append(f"GPU{i} is {device.get('deviceName')} ({device.get('driverID')}), not llvmpipe")
    m = re.match(r"Mesa (\d+)\.", device.get("driverInfo", ""))
    if not m or int(m.group(1)) < MIN_MESA_MAJOR:
        errors.append(f"GPU{i} driver is {device.get('driverInfo')!r}, not Mesa {MIN_MESA_MAJOR} or newer")
if errors:
    sys.exit("FAIL: " + "; ".join(errors) + "\n" + run.stdout)
print(f"{len(devices)} device(s): " + ", ".join(f"{d['deviceName']}, {d['driverInfo']}" for d in devices))
