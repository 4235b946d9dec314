#!/usr/bin/env python3
"""A packed game makes its sound at run time, into the mix file (ZT_AUDIO_FILE, mixed as its frame-clock
steps pass). Its create event fills a
buffer_s16 buffer with one second of a 440 Hz sine (sin, one sample at a time), makes an emitter routed to
a new bus whose first effect slot holds an LPF2 (cutoff 2000 Hz), plays a buffer sound of the whole buffer
on the emitter, and queues two 0.2 s regions of the same buffer on a play queue that it plays. The
play-queue events print their maps; the end of the buffer sound frees it, deletes the buffer and ends the
game. numpy then finds 440 Hz the strongest frequency of the mix.

usage: audio_runtime_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import run_with_disk_audio, check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, numpy_python = sys.argv[1], sys.argv[2], sys.argv[3]
TEMPS = ("r", "u", "m", "k", "buf", "i", "n", "t", "e", "bus", "fx", "fxs", "snd", "q")

RATE, SECONDS, FREQ = 48000, 1.0, 440.0
FRAMES = int(RATE * SECONDS)

# Create: the buffer, filled a sample at a time.
z = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
z.call("buffer_create", FRAMES * 2, 0, 1, into="%buf")
z.load("%i", 0)
z.load("%n", FRAMES)
entry = z.body + ["  b @fill"]
z.body = []
z.load("%k", 2 * math.pi * FREQ / RATE)
z.body.append("  mul %t, %i, %k")
z.call("sin", "%t", into="%t")
z.load("%k", 12000)
z.body.append("  mul %t, %t, %k")
z.call("buffer_write", "%buf", 4, "%t", into="%u")
z.load("%k", 1)
z.body.append("  add %i, %i, %k")
z.body += ["  lt %i, %n", "  bt @fill", "  b @play"]
fill = z.body
z.body = []
# An emitter on a new bus with an LPF2 in its first slot.
z.call("audio_emitter_create", into="%e")
z.call("audio_bus_create", into="%bus")
z.call("audio_effect_create", 4, into="%fx")
z.load("%k", 2000)
z.body.append("  pset %%k, %%fx, %s" % z.name_const("cutoff"))
z.body.append("  parray %%fxs, %%bus, %s" % z.name_const("effects"))
z.load("%k", 0)
z.body.append("  isetz %fx, %bus, %fxs, %k")
z.call("audio_emitter_bus", "%e", "%bus", into="%u")
z.body.append("  pget %%t, %%fx, %s" % z.name_const("cutoff"))
z.show("cutoff", "%t")
z.body.append("  igetz %t, %bus, %fxs, %k")
z.body.append("  pget %%t, %%t, %s" % z.name_const("type"))
z.show("slot 0 type", "%t")
z.call("audio_bus_get_emitters", "%bus")
z.show("bus emitters", "%r")
z.call("audio_create_buffer_sound", "%buf", 4, RATE, 0, FRAMES * 2, 0, into="%snd")
z.show("sound", "%snd")
z.call("audio_play_sound_on", "%e", "%snd", False, 0)
z.call("audio_create_play_queue", 4, RATE, 0, into="%q")
z.show("queue", "%q")
z.call("audio_queue_sound", "%q", "%buf", 0, RATE // 5)
z.call("audio_queue_sound", "%q", "%buf", RATE // 5, RATE // 5)
z.call("audio_play_sound", "%q", 0, False)
z.body.append("  pset %%buf, %%self, %s" % z.name_const("buf"))
z.body.append("  pset %%snd, %%self, %s" % z.name_const("snd"))
play = z.body + ["  retv"]
create = z.text([".block"] + entry + [".block @fill"] + fill + [".block @play"] + play)

# Play-queue events: the map.
z = ZtirFunction("on_queue", registers=TEMPS, arguments=4, reals=True)
z.load("%m", "@async_load")
for key in ("queue_id", "buffer_id", "queue_shutdown"):
    z.call("ds_map_find_value", "%m", key)
    z.show("queue event " + key, "%r")
on_queue = z.text()

# Playback ended: the buffer sound's end frees it and its buffer, and ends the game.
z = ZtirFunction("on_ended", registers=TEMPS, arguments=4, reals=True)
z.load("%m", "@async_load")
z.call("ds_map_find_value", "%m", "asset_id", into="%k")
z.body.append("  pget %%snd, %%self, %s" % z.name_const("snd"))
entry = z.body + ["  eq %k, %snd", "  bt @finish", "  retv"]
z.body = []
z.call("audio_free_buffer_sound", "%snd")
z.show("freed", "%r")
z.body.append("  pget %%buf, %%self, %s" % z.name_const("buf"))
z.call("buffer_delete", "%buf", into="%u")
z.call("buffer_exists", "%buf")
z.show("exists after free", "%r")
z.call("game_end", 0, into="%u")
finish = z.body + ["  retv"]
on_ended = z.text([".block"] + entry + [".block @finish"] + finish)

PROJECT = {
    "name": "RuntimeSound",
    "scripts": [{"source": "sound.zasm"}],
    "objects": [{"name": "obj_sound", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_audio_playback", "function": "on_queue"},
                            {"event": "ev_other", "subtype": "ev_async_audio_playback_ended",
                             "function": "on_ended"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_sound", "x": 0, "y": 0}]}]}],
}

EXPECTED = [
    "m: cutoff 2000",
    "m: slot 0 type 4",
    "m: bus emitters [ 0 ]",
    "m: sound 100000",
    "m: queue 200000",
    "m: queue event queue_id 200000",
    "m: queue event buffer_id 0",
    "m: queue event queue_shutdown 0",
    "m: queue event queue_id 200000",
    "m: queue event buffer_id 0",
    "m: queue event queue_shutdown 0",
    "m: freed 1",
    "m: exists after free 0",
]

SPECTRUM = r"""
import sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype="<f4")
x = x[: len(x) // 2 * 2].reshape(-1, 2).mean(axis=1).astype(np.float64)
if len(x) == 0 or np.abs(x).max() < 1e-4:
    print("silent", len(x)); sys.exit(1)
spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
freqs = np.fft.rfftfreq(len(x), 1 / 48000)
peak = freqs[np.argmax(spectrum)]
print("peak %.2f Hz over %d frames, max %.3f" % (peak, len(x), np.abs(x).max()))
sys.exit(0 if abs(peak - 440) <= 2 else 1)
"""

with tempfile.TemporaryDirectory() as root:
    with open(os.path.join(root, "sound.zasm"), "w") as f:
        f.write(create + on_queue + on_ended)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "snd.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        raw = os.path.join(root, "out.raw")
        output, code = run_with_disk_audio(tessalune, root, wad, raw)
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", code == 0, f"exit {code}\n{output}")
        check("script lines", got == EXPECTED, "\n".join(got) + "\nwanted\n" + "\n".join(EXPECTED) + "\n" + output)
        measured = subprocess.run([numpy_python, "-c", SPECTRUM, raw], capture_output=True, text=True)
        print(measured.stdout.strip())
        check("440 Hz strongest", measured.returncode == 0, measured.stdout + measured.stderr)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
