#!/usr/bin/env python3
"""ztpack and a build script write the same sounds. Python's wave module makes four WAV files; ztpack packs
them from a project (two in group 0, one in the group "ag_music" exported to "sub", one streamed), and a
build function run by the test host describes the same sounds to wad_write_sounds, wad_write_audio_groups
and wad_write_waveforms. The SOND and AGRP records (their strings resolved through the string table), the
AUDO chunk's entries and the group file's bytes must be equal.

usage: sound_writing_program_test.py ZTASM SOUND_BUILD_HOST ZTPACK"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures, run_ztpack  # noqa: E402

ztasm, host, ztpack = sys.argv[1:4]

BUILD = """.function build ztl
.reg %self
.reg %other
.reg %global
.temp %r
.temp %wad
.temp %sounds
.temp %groups
.const #parse link "json_parse"
.const #sounds link "wad_write_sounds"
.const #groups link "wad_write_audio_groups"
.const #waves link "wad_write_waveforms"
.block
  arginit %wad, 0
  arginit %sounds, 1
  arginit %groups, 2
  static_call %sounds, #parse, %self, %sounds
  static_call %groups, #parse, %self, %groups
  static_call %r, #sounds, %self, %wad, %sounds
  static_call %r, #groups, %self, %wad, %groups
  static_call %r, #waves, %self, %wad
  retv
"""

# name, frames at 22,050 Hz, group, streamed
SOUNDS = [("snd_a", 2205, "audiogroup_default", False), ("snd_b", 441, "audiogroup_default", False),
          ("snd_music", 1000, "ag_music", False), ("snd_stream", 300, "audiogroup_default", True)]
GROUPS = [("audiogroup_default", ""), ("ag_music", "sub")]


def word(data, at):
    return struct.unpack_from("<i", data, at)[0]


def chunks(data):
    found, at = {}, 8
    while at + 8 <= len(data):
        ident, size = data[at:at + 4].decode("latin-1"), word(data, at + 4)
        found[ident] = (at + 8, size)
        at += 8 + size
    return found


def text(data, ref):
    if ref == 0:
        return None
    length = word(data, ref)
    return data[ref + 4:ref + 4 + length].decode()


def records(data):
    """SOND and AGRP records with string references resolved, and the AUDO entries."""
    found = chunks(data)
    out = {}
    payload, _ = found["SOND"]
    sounds = []
    for i in range(word(data, payload)):
        at = word(data, payload + 4 + 4 * i)
        name, kind, zero, path, effects, volume, pan, group, index, length = struct.unpack_from("<iiiiiffiif", data, at)
        sounds.append((text(data, name), kind, zero, text(data, path), effects, volume, pan, group, index, length))
    out["SOND"] = sounds
    payload, _ = found["AGRP"]
    out["AGRP"] = [tuple(text(data, word(data, word(data, payload + 4 + 4 * i) + 4 * k)) for k in range(2))
                   for i in range(word(data, payload))]
    payload, _ = found["AUDO"]
    entries = []
    for i in range(word(data, payload)):
        at = word(data, payload + 4 + 4 * i)
        entries.append(data[at + 4:at + 4 + word(data, at)])
    out["AUDO"] = entries
    return out


with tempfile.TemporaryDirectory() as root:
    for name, frames, _, _ in SOUNDS:
        with wave.open(os.path.join(root, name + ".wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(struct.pack("<%dh" % frames, *[(i * 37) % 2000 - 1000 for i in range(frames)]))

    # ztpack's archive.
    packed_dir = os.path.join(root, "packed")
    os.makedirs(packed_dir)
    project = {
        "name": "Writing",
        "rooms": [{"name": "rm", "width": 16, "height": 16}],
        "audio_groups": [{"name": "ag_music", "export_dir": "sub"}],
        "sounds": [dict({"name": n, "file": n + ".wav", "export_dir": "snd", "volume": 0.75,
                         "pan": -0.5}, **({"group": g} if g != "audiogroup_default" else {}),
                        **({"streamed": True} if s else {})) for n, _, g, s in SOUNDS],
    }
    r, packed_wad = run_ztpack(ztpack, root, project, os.path.join(packed_dir, "game.wad"))
    check("ztpack packed", r.returncode == 0, r.stderr)

    # The build script's archive, from descriptions of the same sounds.
    group_index = {g: i for i, (g, _) in enumerate(GROUPS)}
    descriptions = []
    for name, frames, group, streamed in SOUNDS:
        descriptions.append({"name": name, "data": {
            "streamed": streamed, "newAudio": True, "unCompressOnLoad": False, "compressed": False,
            "exportDir": "snd", "effects": 0, "volume": 0.75, "pan": -0.5, "groupIndex": group_index[group],
            "oggCacheName": "", "wavCacheName": os.path.join(root, name + ".wav"), "audioLength": frames / 22050}})
    groups = [{"name": g, "data": {"exportDir": d}} for g, d in GROUPS]
    module = program_checks.assemble(ztasm, root, "build", BUILD)
    scripted_dir = os.path.join(root, "scripted")
    os.makedirs(scripted_dir)
    scripted_wad = os.path.join(scripted_dir, "game.wad")
    r = subprocess.run([host, module, "build", scripted_wad, json.dumps(descriptions), json.dumps(groups)],
                       capture_output=True, text=True, timeout=60)
    check("build script wrote", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")

    if not failures:
        packed = records(open(packed_wad, "rb").read())
        scripted = records(open(scripted_wad, "rb").read())
        for ident in ("SOND", "AGRP", "AUDO"):
            check(ident + " agree", packed[ident] == scripted[ident],
                  f"ztpack {packed[ident]!r:.600}\nscript {scripted[ident]!r:.600}")
        check("records name the export folder with /", packed["SOND"][0][3] == "snd/snd_a.ogg" and
              packed["AGRP"][1] == ("ag_music", "sub/ag_music.dat"), repr(packed["SOND"][0]))
        group_files = [open(os.path.join(d, "sub", "ag_music.dat"), "rb").read() for d in (packed_dir, scripted_dir)]
        check("group files byte for byte", group_files[0] == group_files[1],
              f"{len(group_files[0])} and {len(group_files[1])} bytes")
        wav = open(os.path.join(root, "snd_music.wav"), "rb").read()
        check("the group file holds the WAV", group_files[1][28:28 + len(wav)] == wav, "")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
