#!/usr/bin/env python3
"""The audio system's start-up lines say what plays, end to end. A packed game of one object runs three steps
and ends, through the real program on each of SDL's audio targets: "dummy" opens a device, so the log reports
the start a success; an unknown target, and the "disk" target told to write into a folder that does not
exist, open none, and after the device's error the log says that the silent output plays instead, never that
the start succeeded; with --noaudio the start succeeds and the no-audio line follows. Every run exits 0.

usage: audio_start_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, pack_project, step_counter, step_counter_create  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

SUCCESS = "Audio system initialised successfully."
SILENT = "Audio system initialised on the silent output: no audio device could be opened. No audio will be played."
NO_AUDIO = "Audio system is running in no-audio mode. No audio will be played."

PROJECT = {
    "name": "AudioStart",
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_clock", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step_normal", "function": "on_step"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_clock", "x": 0, "y": 0}]}]}],
}

# name, SDL's audio target, further environment, program options, the audio lines expected in order
ROWS = [
    ("a device", "dummy", {}, [], [SUCCESS]),
    ("an unknown target", "no_such_target", {}, [], [SILENT]),
    ("a device that does not open", "disk", {"SDL_DISKAUDIOFILE": "/nonexistent/folder/out.raw"}, [], [SILENT]),
    ("--noaudio", "dummy", {}, ["--noaudio"], [SUCCESS, NO_AUDIO]),
]

with tempfile.TemporaryDirectory() as root:
    with open(os.path.join(root, "game.zasm"), "w") as f:
        f.write(step_counter_create("on_create") + step_counter("on_step", 3, 0))
    wad = pack_project(ztpack, root, PROJECT, "game.wad")
    for name, target, extra, options, expected in ROWS if wad else []:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "ZT_AUDIO_FILE", "ZT_FRAME_CLOCK", "SDL_DISKAUDIOFILE")}
        env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER=target, **extra)
        run = subprocess.run([tessalune, "--norendering", f"--wd={root}", f"--wad={wad}"] + options,
                             capture_output=True, text=True, timeout=60, env=env)
        lines = (run.stdout + run.stderr).splitlines()
        check(name + ": exit 0", run.returncode == 0, "exit %s\n%s" % (run.returncode, "\n".join(lines[-20:])))
        audio = [line for line in lines if line.startswith("Audio system")]
        check(name + ": the audio lines", audio == expected, "\n".join(lines[:20]))
        if SILENT in expected:
            errors = [i for i, line in enumerate(lines) if line.startswith("Error:")]
            check(name + ": the device's error first", bool(errors) and SILENT in lines and errors[0] < lines.index(SILENT),
                  "\n".join(lines[:20]))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
