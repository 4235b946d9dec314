#!/usr/bin/env python3
"""ztpack writes a project's options through the archive's own component writers, and the real program reads
them back: the game prints its display name, configuration and speed, and the framework start names the
display name, speed and sleep margin, each equal to what the project file gives.

usage: options_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import Program  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

FRAMEWORK = {"displayName": "Orbit Run", "drawColour": 0x123456, "windowColour": 0x654321, "gameSpeed": 30,
             "sleepMargin": 3, "versionMajor": 2, "versionMinor": 3, "versionBuild": 4, "versionRevision": 5}
CONFIG = "Release"

p = Program()
p.body.append("  pget %%r, %%global, %s" % p.const("name", '"game_display_name"'))
p.show("display name", FRAMEWORK["displayName"])
p.call("os_get_config", [])
p.show("config", CONFIG)
p.call("game_get_speed", [0])  # gamespeed_fps
p.show("speed", FRAMEWORK["gameSpeed"])

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "options.zasm"), "w") as f:
        f.write(p.text())
    project = {
        "name": "Options Check",
        "options": {"framework": FRAMEWORK, "core": {"config": CONFIG}},
        "scripts": [{"source": "options.zasm"}],
        "objects": [{"name": "obj_probe", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_probe", "x": 0, "y": 0}]}]}],
    }
    wad = pack_project(ztpack, folder, project, "options.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("lines", got == p.expected, "\n".join(got) + "\n---\nwanted:\n" + "\n".join(p.expected))
        start = 'Framework start: "%s", %d frames per second, sleep margin %d ms' % (
            FRAMEWORK["displayName"], FRAMEWORK["gameSpeed"], FRAMEWORK["sleepMargin"])
        check("the framework start", start in output, output[-2000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
