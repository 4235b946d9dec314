#!/usr/bin/env python3
"""ztpack writes a project's options through the archive's own component writers, and the real program reads
them back: the game prints its display name, configuration and speed, and the framework start names the
display name, speed and sleep margin, each equal to what the project file gives. Then a build script writes
other options with wad_write_options, through the same writers, into an archive loaded after the game's: the
game prints those instead. wad_write_options refuses a component without a writer and a record whose
components are no array.

usage: options_program_test.py TESSALUNE ZTPACK ZTASM WAD_BUILD_HOST"""
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, here)
from build_module import build_function  # noqa: E402
from program_checks import assemble, check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack, ztasm, host = sys.argv[1:5]

FRAMEWORK = {"displayName": "Orbit Run", "drawColour": 0x123456, "windowColour": 0x654321, "gameSpeed": 30,
             "sleepMargin": 3, "versionMajor": 2, "versionMinor": 3, "versionBuild": 4, "versionRevision": 5}
CONFIG = "Release"



def probe(framework, config):
    p = create_event()
    p.body.append("  pget %%r, %%global, %s" % p.const("name", '"game_display_name"'))
    p.print_value("display name", expected=framework["displayName"])
    p.call("os_get_config")
    p.print_value("config", expected=config)
    p.call("game_get_speed", 0)  # gamespeed_fps
    p.print_value("speed", expected=framework["gameSpeed"])
    return p


def play(wads, p, framework):
    run = subprocess.run([tessalune, "--norendering"] + [f"--wad={w}" for w in wads], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    output = run.stdout + run.stderr
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    what = os.path.basename(wads[-1])
    check(f"{what}: exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
    check(f"{what}: lines", got == p.expected, "\n".join(got) + "\n---\nwanted:\n" + "\n".join(p.expected))
    start = 'Framework start: "%s", %d frames per second, sleep margin %d ms' % (
        framework["displayName"], framework["gameSpeed"], framework["sleepMargin"])
    check(f"{what}: the framework start", start in output, output[-2000:])


p = probe(FRAMEWORK, CONFIG)
# What the build script writes: every field the "ZT.Framework" writer reads, and "ZT.Core"'s "config".
WRITTEN = {"interpolatePixels": 0, "useNewAudio": 0, "showCursor": 1, "screenKey": 0, "fullScreen": 0,
           "borderless": 0, "sizeable": 0, "stayOnTop": 0, "drawColour": 0xFFFFFF, "scale": 1, "windowColour": 0,
           "displayName": "Written By Script", "versionMajor": 1, "versionMinor": 0, "versionBuild": 0,
           "versionRevision": 0, "sleepMargin": 7, "gameSpeed": 45}
WRITTEN_CONFIG = "Scripted"
build = build_function("build", ["wad"])
build.call("wad_write_options", "%wad", [{"flags": 2, "components": [dict(WRITTEN, id="ZT.Framework"),
                                                                      {"id": "ZT.Core", "config": WRITTEN_CONFIG}]}],
           into="%r")
unknown = build_function("unknown", ["wad"])
unknown.call("wad_write_options", "%wad", [{"flags": 0, "components": [{"id": "ZT.Nothing"}]}], into="%r")
not_array = build_function("not_array", ["wad"])
not_array.call("wad_write_options", "%wad", [{"flags": 0, "components": 3}], into="%r")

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
        play([wad], p, FRAMEWORK)
        module = assemble(ztasm, folder, "options_build", build.text() + unknown.text() + not_array.text())
        written = os.path.join(folder, "written.wad")
        r = subprocess.run([host, module, "build", written], capture_output=True, text=True, timeout=60)
        check("the build script writes its options", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
        if r.returncode == 0:
            # The record as laid out: version 2, the flag byte, then the component list, whose size field counts
            # the bytes after it up to the end of its last component ("ZT.Core": its ID and one reference).
            data = open(written, "rb").read()
            at = data.index(b"OPTN") + 8
            record = struct.unpack_from("<i", data, at + 4)[0]
            version, flags = struct.unpack_from("<iB", data, record)
            size, count = struct.unpack_from("<ii", data, record + 24)
            last = struct.unpack_from("<i", data, record + 32 + 4 * (count - 1))[0]
            check("written record", (version, flags, count) == (2, 2, 2), str((version, flags, count)))
            check("component list size", size == last + 8 - (record + 28), f"{size} != {last + 8 - (record + 28)}")
            # The later archive's options record is read last, so its values hold.
            p = probe(WRITTEN, WRITTEN_CONFIG)
            with open(os.path.join(folder, "options.zasm"), "w") as f:
                f.write(p.text())
            game = pack_project(ztpack, folder, project, "probe.wad")
            if game:
                play([game, written], p, WRITTEN)
        for function, message in (("unknown", "wad_write_options - no writer for the options component 'ZT.Nothing'"),
                                  ("not_array", "type error")):
            r = subprocess.run([host, module, function, os.path.join(folder, function + ".wad")], capture_output=True,
                               text=True, timeout=60)
            check(f"{function}: refused", r.returncode == 1 and message in r.stderr, f"exit {r.returncode}: {r.stderr}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
