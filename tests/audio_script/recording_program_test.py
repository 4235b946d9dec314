#!/usr/bin/env python3
"""Recording and sync groups through the real program on the frame clock, its one recording device reading a
file of random bytes as the game's time passes (ZT_AUDIO_FILE_IN). The create event starts a recording on
device 0 and makes a sync group of two packed WAV sounds (tracks 0 and 1), starts and pauses it (still playing
while paused) and resumes it. The first recording event prints its handle, whether its byte count is even,
whether its buffer exists, its byte count and the MD5 of its bytes (hashlib's of the file's first bytes), then
stops the recording; the next step prints whether that buffer still exists (it went with its event) and ends
the game.

usage: recording_program_test.py TESSALUNE ZTPACK"""
import hashlib
import os
import random
import struct
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import run_with_disk_audio, check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
TEMPS = ("r", "u", "m", "k", "g", "h", "t", "b")


def set_self(z, name, register):
    z.body.append("  pset %s, %%self, %s" % (register, z.name_const(name)))


def get_self(z, register, name):
    z.body.append("  pget %s, %%self, %s" % (register, z.name_const(name)))


# Create: a recording, and a sync group of two tracks that is started, paused and resumed.
z = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
z.call("audio_start_recording", 0, into="%h")
z.show("recording", "%h")
set_self(z, "rec", "%h")
z.load("%b", -1)
set_self(z, "buf", "%b")
z.call("audio_create_sync_group", False, into="%g")
z.show("group", "%g")
z.call("audio_play_in_sync_group", "%g", "@snd_a")
z.show("track", "%r")
z.call("audio_play_in_sync_group", "%g", "@snd_b")
z.show("track", "%r")
z.call("audio_start_sync_group", "%g", into="%u")
z.call("audio_pause_sync_group", "%g", into="%u")
z.call("audio_sync_group_is_playing", "%g")
z.show("playing while paused", "%r")
z.call("audio_sync_group_is_paused", "%g")
z.show("paused", "%r")
z.call("audio_resume_sync_group", "%g", into="%u")
z.call("audio_sync_group_is_paused", "%g")
z.show("paused after resume", "%r")
create = z.text()

# The first recording event: its map, its buffer, then the recording stops.
z = ZtirFunction("on_recording", registers=TEMPS, arguments=4, reals=True)
get_self(z, "%b", "buf")
z.load("%k", -1)
entry = z.body + ["  eq %b, %k", "  bt @first", "  retv"]
z.body = []
z.load("%m", "@async_load")
z.call("ds_map_find_value", "%m", "channel_index")
z.show("channel", "%r")
z.call("ds_map_find_value", "%m", "data_len", into="%t")
z.load("%k", 2)
z.body.append("  mod %t, %t, %k")
z.show("length parity", "%t")
z.call("ds_map_find_value", "%m", "buffer_id", into="%b")
z.call("buffer_exists", "%b")
z.show("buffer in its event", "%r")
z.call("ds_map_find_value", "%m", "data_len", into="%t")
z.show("recorded", "%t")
z.call("buffer_md5", "%b", 0, "%t")
z.show("md5", "%r")
set_self(z, "buf", "%b")
get_self(z, "%h", "rec")
z.call("audio_stop_recording", "%h")
z.show("stopped", "%r")
first = z.body + ["  retv"]
on_recording = z.text([".block"] + entry + [".block @first"] + first)

# The step after: the event's buffer is gone.
z = ZtirFunction("on_step", registers=TEMPS, arguments=4, reals=True)
get_self(z, "%b", "buf")
z.load("%k", -1)
entry = z.body + ["  eq %b, %k", "  bt @wait", "  b @done"]
z.body = []
z.call("buffer_exists", "%b")
z.show("buffer after its event", "%r")
z.call("game_end", 0, into="%u")
done = z.body + ["  retv"]
on_step = z.text([".block"] + entry + [".block @wait", "  retv", ".block @done"] + done)

PROJECT = {
    "name": "RecordingCheck",
    "scripts": [{"source": "sound.zasm"}],
    "objects": [{"name": "obj_rec", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step", "function": "on_step"},
                            {"event": "ev_other", "subtype": "ev_async_audio_recording",
                             "function": "on_recording"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_rec", "x": 0, "y": 0}]}]}],
    "sounds": [{"name": "snd_a", "file": "a.wav"}, {"name": "snd_b", "file": "b.wav"}],
}

EXPECTED = [
    "m: recording 0",
    "m: group 0",
    "m: track 0",
    "m: track 1",
    "m: playing while paused 1",
    "m: paused 1",
    "m: paused after resume 0",
    "m: channel 0",
    "m: length parity 0",
    "m: buffer in its event 1",
    "m: stopped 0",
    "m: buffer after its event 0",
]

with tempfile.TemporaryDirectory() as root:
    for name in ("a.wav", "b.wav"):
        with wave.open(os.path.join(root, name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(48000)
            w.writeframes(struct.pack("<24000h", *([1000, -1000] * 12000)))
    rng = random.Random(5)
    with open(os.path.join(root, "in.raw"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(1 << 20)))
    with open(os.path.join(root, "sound.zasm"), "w") as f:
        f.write(create + on_recording + on_step)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "rec.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        output, code = run_with_disk_audio(tessalune, root, wad, os.path.join(root, "out.raw"),
                                           recorded=os.path.join(root, "in.raw"))
        lines = [line for line in output.splitlines() if line.startswith("m: ")]
        recorded = [line for line in lines if line.startswith(("m: recorded ", "m: md5 "))]
        got = [line for line in lines if line not in recorded]
        check("exit code 0", code == 0, f"exit {code}\n{output}")
        check("script lines", got == EXPECTED, "\n".join(got) + "\nwanted\n" + "\n".join(EXPECTED) + "\n" + output)
        print("\n".join(recorded))
        if len(recorded) == 2:
            size = int(recorded[0].split()[-1])
            with open(os.path.join(root, "in.raw"), "rb") as f:
                wanted = hashlib.md5(f.read(size)).hexdigest()
            check("the recording holds the file's first bytes", size > 0 and recorded[1] == "m: md5 " + wanted,
                  "\n".join(recorded) + "\nwanted md5 " + wanted)
        else:
            check("recorded bytes shown", False, "\n".join(lines))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
