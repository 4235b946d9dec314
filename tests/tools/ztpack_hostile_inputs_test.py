#!/usr/bin/env python3
"""ztpack refuses damaged sound and shader files at once, with one line naming the file and what is wrong: a
WAV cut short or whose data size lies, WAVs with a bad 'fmt ' field, a missing file and a named pipe; and, with
the runtime's graphics library, WGSL that the device's compiler refuses, naming the line; and particle systems whose emitter fields are
misspelt or out of range, or that a layer names wrongly. The WAVs are written
by python3's wave module and then damaged by hand; the sound and shader that are whole still pack.

usage: ztpack_hostile_inputs_test.py ZTPACK WEBGPU_LIBRARY"""
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import pack_file  # noqa: E402

ztpack, webgpu_library = sys.argv[1], sys.argv[2]
shaders = os.path.join(here, "..", "gfx", "data", "shaders")
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def wav(frames=100, channels=1, width=1, rate=44100):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes(range(256)) * (frames * channels * width // 256) + bytes(frames * channels * width % 256))
    return out.getvalue()


GOOD = wav()  # 44 header bytes and 100 of data: the 144-byte WAV


def patched(data, at, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, at, value)
    return bytes(data)


# Offsets of the header wave writes: fmt fields from 20, the data chunk's size at 40.
SOUNDS = [
    ("data size that lies", patched(GOOD, 40, "<I", 0xFFFFFFFF),
     "its 'data' chunk size says 4294967295 bytes, but only 100 follow"),
    ("cut file", GOOD[:120], "its 'data' chunk size says 100 bytes, but only 76 follow"),
    ("float format tag", patched(GOOD, 20, "<H", 3), "its 'fmt ' format tag is 3, not 1 (PCM)"),
    ("three channels", patched(GOOD, 22, "<H", 3), "its 'fmt ' channel count is 3, not 1 or 2"),
    ("wrong block align", patched(GOOD, 32, "<H", 3), "its 'fmt ' block align is 3, not 1"),
    ("24-bit samples", patched(GOOD, 34, "<H", 24), "its 'fmt ' bits per sample are 24, not 8 or 16"),
]


def project_with(folder, **sections):
    project = {"name": "Hostile", "rooms": [{"name": "rm", "width": 10, "height": 10}]}
    project.update(sections)
    path = os.path.join(folder, "project.json")
    with open(path, "w") as f:
        json.dump(project, f)
    return path


def pack(folder, env=None, **sections):
    path = project_with(folder, **sections)
    wad = os.path.join(folder, "out.wad")
    if os.path.exists(wad):
        os.remove(wad)
    try:
        return pack_file(ztpack, path, wad, env=env or os.environ, timeout=60)
    except subprocess.TimeoutExpired:
        return None


def refused(what, result, *texts):
    if result is None:
        check(what, False, "ztpack did not end within 60 s")
        return
    lines = result.stderr.splitlines()
    check(what, result.returncode == 1 and len(lines) == 1 and all(t in lines[0] for t in texts),
          f"exit {result.returncode}: {result.stderr!r}, wanted {texts}")


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "good.wav"), "wb") as f:
        f.write(GOOD)
    r = pack(folder, sounds=[{"name": "snd", "file": "good.wav"}])
    check("a whole WAV packs", r is not None and r.returncode == 0, r and r.stderr)
    for what, data, reason in SOUNDS:
        with open(os.path.join(folder, "bad.wav"), "wb") as f:
            f.write(data)
        refused(what, pack(folder, sounds=[{"name": "snd", "file": "bad.wav"}]), "bad.wav", reason)
    refused("missing file", pack(folder, sounds=[{"name": "snd", "file": "none.wav"}]), "none.wav",
            "there is no such file")
    os.mkfifo(os.path.join(folder, "pipe.wav"))
    refused("named pipe", pack(folder, sounds=[{"name": "snd", "file": "pipe.wav"}]), "pipe.wav",
            "it is not a regular file")

    # WGSL through the runtime's own compiler: a name that does not exist, on a line counted here.
    for name in ("sh_tint.vert.wgsl", "sh_tint.frag.wgsl"):
        shutil.copy(os.path.join(shaders, name), folder)
    with open(os.path.join(shaders, "sh_tint.frag.wgsl")) as f:
        lines = f.read().splitlines()
    line = next(i for i, text in enumerate(lines) if "return input.colour" in text)
    lines[line] = "  return input.colour * no_such_tint;"
    with open(os.path.join(folder, "broken.frag.wgsl"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with_library = dict(os.environ, ZT_WEBGPU_LIBRARY=webgpu_library)
    r = pack(folder, env=with_library,
             shaders=[{"name": "sh_tint", "vertex": "sh_tint.vert.wgsl", "fragment": "sh_tint.frag.wgsl"}])
    check("a shader that compiles packs", r is not None and r.returncode == 0, r and r.stderr)
    r = pack(folder, env=with_library,
             shaders=[{"name": "sh_broken", "vertex": "sh_tint.vert.wgsl", "fragment": "broken.frag.wgsl"}])
    refused("WGSL that does not compile", r, "broken.frag.wgsl", "line %d:" % (line + 1), "no_such_tint")
    # The build's layout, <build>/tools/ztpack/ztpack beside <build>/<library>: found without being named.
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(ztpack))))
    check("the build's layout", os.path.dirname(os.path.abspath(webgpu_library)) == build, f"{ztpack}, {webgpu_library}")
    unnamed = {k: v for k, v in os.environ.items() if k != "ZT_WEBGPU_LIBRARY"}
    r = pack(folder, env=unnamed,
             shaders=[{"name": "sh_broken", "vertex": "sh_tint.vert.wgsl", "fragment": "broken.frag.wgsl"}])
    refused("WGSL that does not compile, the library found in the build's layout", r, "broken.frag.wgsl",
            "line %d:" % (line + 1), "no_such_tint")

    # Without a reflection file a stage is reflected from its text: a length it cannot read is refused with the
    # line and what it could not read (the compiler took the stage).
    with open(os.path.join(folder, "computed.frag.wgsl"), "w") as f:
        f.write("const N = 2 * 2;\nstruct U {\n  tints: array<vec4<f32>, N>,\n};\n"
                "@group(0) @binding(5) var<uniform> u: U;\n"
                "@fragment fn main() -> @location(0) vec4<f32> { return u.tints[0]; }\n")
    refused("an array length the reader cannot evaluate",
            pack(folder, shaders=[{"name": "sh_c", "vertex": "sh_tint.vert.wgsl", "fragment": "computed.frag.wgsl"}]),
            "computed.frag.wgsl", "line 3: the array length N is a constant whose value is not an integer literal")

    # Particle systems: emitter fields are checked like every field, and a layer names a system that exists.
    def assets_layer(**element):
        return [{"name": "rm", "width": 10, "height": 10,
                 "layers": [{"name": "a", "type": "assets", "particle_systems": [element]}]}]
    psys = [{"name": "psys", "emitters": [{"name": "e", "emitCount": 2}]}]
    r = pack(folder, particle_systems=psys, rooms=assets_layer(system="psys"))
    check("a particle system packs", r is not None and r.returncode == 0, r and r.stderr)
    refused("misspelt emitter field", pack(folder, particle_systems=[{"name": "psys", "emitters": [{"emitcount": 2}]}]),
            "particle_systems[0].emitters[0]", "emitcount")
    refused("colour out of range", pack(folder, particle_systems=[{"name": "psys", "emitters": [{"startColour": -1}]}]),
            "startColour")
    refused("emitters not an array", pack(folder, particle_systems=[{"name": "psys", "emitters": {}}]), "emitters")
    refused("unknown system on a layer", pack(folder, particle_systems=psys, rooms=assets_layer(system="nope")),
            "no particle system of the project is named 'nope'")
    refused("negative system index", pack(folder, particle_systems=psys, rooms=assets_layer(system=-2)),
            "expected a particle system name or index")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ztpack hostile inputs: all checks passed")
