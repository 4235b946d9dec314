#!/usr/bin/env python3
"""The program plays the sounds of a packed game into the mix file of a frame-clock run (ZT_AUDIO_FILE, mixed
as the game's steps pass, whatever the machine's load). sox makes a 0.5 s 440 Hz
WAV (group 0, in the archive), a quieter 0.5 s 660 Hz Ogg Vorbis (in the group file of "ag_music") and a
quiet 0.3 s 880 Hz WAV streamed from the bundle folder. The create event plays the first WAV; its
playback-ended event prints its map and loads the group; the group's save/load event prints its map and
plays the Ogg, whose end plays the streamed sound, whose end finishes the game. numpy then finds 440 Hz the
strongest frequency of the mix and 660 Hz and 880 Hz well above the noise. Python's struct reads the
group file ztpack wrote and checks its layout.

usage: sound_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import run_with_disk_audio, check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, numpy_python = sys.argv[1], sys.argv[2], sys.argv[3]
TEMPS = ("r", "u", "m", "k")

# Create: play the WAV (resource reference by its global) and show the instance id.
z = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
z.call("audio_play_sound", "@snd_tone", 0, False)
z.show("play", "%r")
z.call("audio_sound_length", "@snd_tone")
z.show("length", "%r")
create = z.text()

# Playback ended: show the map; after the WAV load the group, after the Ogg end the game.
z = ZtirFunction("on_ended", registers=TEMPS, arguments=4, reals=True)
z.load("%m", "@async_load")
for key in ("sound_id", "asset_id", "was_stopped"):
    z.call("ds_map_find_value", "%m", key)
    z.show("ended " + key, "%r")
z.call("ds_map_find_value", "%m", "asset_id", into="%k")
z.load("%a0", 1)
z.load("%a1", 2)
entry = z.body + ["  eq %k, %a0", "  bt @stream", "  b @next"]
next_block = ["  eq %k, %a1", "  bt @finish", "  b @load"]
z.body = []
z.call("audio_get_type", "@snd_stream")
z.show("stream type", "%r")
z.call("audio_play_sound", "@snd_stream", 0, False)
z.show("play stream", "%r")
stream_block = z.body + ["  retv"]
z.body = []
z.call("audio_group_load", "@ag_music")
z.show("group load", "%r")
z.call("audio_group_is_loaded", "@ag_music")
z.show("loaded at once", "%r")
load_block = z.body + ["  retv"]
z.body = []
z.call("game_end", 0, into="%u")
finish = z.body + ["  retv"]
on_ended = z.text([".block"] + entry + [".block @next"] + next_block + [".block @load"] +
                      load_block + [".block @stream"] + stream_block + [".block @finish"] + finish)

# The group loaded: show the map, play the Ogg.
z = ZtirFunction("on_group", registers=TEMPS, arguments=4, reals=True)
z.load("%m", "@async_load")
for key in ("type", "group_id"):
    z.call("ds_map_find_value", "%m", key)
    z.show("group " + key, "%r")
z.call("audio_group_is_loaded", "@ag_music")
z.show("group is loaded", "%r")
z.call("audio_play_sound", "@snd_music", 0, False)
z.show("play music", "%r")
on_group = z.text()

PROJECT = {
    "name": "SoundCheck",
    "scripts": [{"source": "sound.zasm"}],
    "objects": [{"name": "obj_sound", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_audio_playback_ended",
                             "function": "on_ended"},
                            {"event": "ev_other", "subtype": "ev_async_save_load", "function": "on_group"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_sound", "x": 0, "y": 0}]}]}],
    "audio_groups": [{"name": "ag_music", "export_dir": "groups"}],
    "sounds": [{"name": "snd_tone", "file": "tone.wav"},
               {"name": "snd_music", "file": "music.ogg", "group": "ag_music", "volume": 1.0},
               {"name": "snd_stream", "file": "stream.wav", "streamed": True}],
}

EXPECTED = [
    "m: play 400001",
    "m: length 0.50",
    "m: ended sound_id 400001",
    "m: ended asset_id 0",
    "m: ended was_stopped 0",
    "m: group load 1",
    "m: loaded at once 0",
    "m: group type audiogroup_load",
    "m: group group_id 1",
    "m: group is loaded 1",
    "m: play music 400002",
    "m: ended sound_id 400002",
    "m: ended asset_id 1",
    "m: ended was_stopped 0",
    "m: stream type 1",
    "m: play stream 400003",
    "m: ended sound_id 400003",
    "m: ended asset_id 2",
    "m: ended was_stopped 0",
]

SPECTRUM = r"""
import sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype="<f4")
x = x[: len(x) // 2 * 2].reshape(-1, 2).mean(axis=1).astype(np.float64)
if len(x) == 0 or np.abs(x).max() < 1e-4:
    print("silent", len(x)); sys.exit(1)
# No window: the silence while the group loads is as long as the loading thread takes, and a window would
# weigh each tone by where that puts it.
spectrum = np.abs(np.fft.rfft(x))
freqs = np.fft.rfftfreq(len(x), 1 / 48000)
peak = freqs[np.argmax(spectrum)]
def band(f): return spectrum[(freqs > f - 5) & (freqs < f + 5)].max()
floor = np.median(spectrum)
print("peak %.2f 660/floor %.1f 880/floor %.1f" % (peak, band(660) / floor, band(880) / floor))
sys.exit(0 if abs(peak - 440) <= 2 and band(660) > 50 * floor and band(880) > 50 * floor else 1)
"""

with tempfile.TemporaryDirectory() as root:
    for args in (["-r", "48000", "-n", "-b", "16", "-c", "1", os.path.join(root, "tone.wav"),
                  "synth", "0.5", "sine", "440", "vol", "0.5"],
                 ["-r", "48000", "-n", "-c", "1", os.path.join(root, "music.ogg"),
                  "synth", "0.5", "sine", "660", "vol", "0.15"],
                 ["-r", "48000", "-n", "-b", "16", "-c", "1", os.path.join(root, "stream.wav"),
                  "synth", "0.3", "sine", "880", "vol", "0.15"]):
        made = subprocess.run(["sox"] + args, capture_output=True, text=True)
        check("sox " + args[-5], made.returncode == 0, made.stderr)
    with open(os.path.join(root, "sound.zasm"), "w") as f:
        f.write(create + on_ended + on_group)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "snd.wad")
    check("packed", packed.returncode == 0, packed.stderr)

    group_file = os.path.join(root, "groups", "ag_music.dat")
    if os.path.exists(group_file):
        data = open(group_file, "rb").read()
        ogg = open(os.path.join(root, "music.ogg"), "rb").read()
        form, form_size, audo, audo_size, count, first = struct.unpack_from("<4sI4sIiI", data)
        check("group file header", (form, audo, count, first) == (b"FORM", b"AUDO", 1, 24) and
              form_size == len(data) - 8, repr((form, form_size, audo, audo_size, count, first)))
        length = struct.unpack_from("<I", data, 24)[0]
        check("group file entry is the Ogg", length == len(ogg) and data[28:28 + length] == ogg, str(length))
        strg = 16 + audo_size
        check("string table after the padding", strg % 16 == 0 and data[strg:strg + 12] == b"STRG" +
              struct.pack("<ii", 4, 0) and len(data) == strg + 12, repr(data[strg:strg + 12]))
    else:
        check("group file written", False, group_file)

    if packed.returncode == 0:
        raw = os.path.join(root, "out.raw")
        # The archive's folder is the working folder: its "assets" folder is the bundle that ztpack copied the
        # streamed sound into.
        output, code = run_with_disk_audio(tessalune, root, wad, raw)
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", code == 0, f"exit {code}\n{output}")
        check("script lines", got == EXPECTED, "\n".join(got) + "\nwanted\n" + "\n".join(EXPECTED) + "\n" + output)
        measured = subprocess.run([numpy_python, "-c", SPECTRUM, raw], capture_output=True, text=True)
        print(measured.stdout.strip())
        check("440 Hz strongest, 660 Hz present", measured.returncode == 0, measured.stdout + measured.stderr)


def chunk(cid, payload):
    return cid + struct.pack("<I", len(payload)) + payload


def archive(*chunks):
    body = b"".join(chunks)
    return b"FORM" + struct.pack("<I", len(body)) + body


# Damaged archives: a sound record that points out of its chunk (at its own ID), and an AUDO entry
# whose length runs past the chunk. Each ends the load with exit code 1 and a line naming the damage.
DAMAGED = {
    "sound record": archive(chunk(b"SOND", struct.pack("<ii", 1, 8)), chunk(b"PADD", bytes(64))),
    "audio entry": archive(chunk(b"AUDO", struct.pack("<iiI", 1, 20, 1000) + bytes(8))),
}
with tempfile.TemporaryDirectory() as root:
    for what, data in DAMAGED.items():
        path = os.path.join(root, "damaged.wad")
        with open(path, "wb") as f:
            f.write(data)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=os.path.join(root, "d"))
        run = subprocess.run([tessalune, "--norendering", f"--wd={root}", f"--wad={path}"], capture_output=True,
                             text=True, timeout=60, env=env)
        output = run.stdout + run.stderr
        check(what + ": exit 1", run.returncode == 1, f"exit {run.returncode}\n{output}")
        check(what + ": names the damage", "lies outside its chunk" in output and "WAD '" + path in output, output)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
