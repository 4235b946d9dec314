#!/usr/bin/env python3
"""A packed game pans a sound through an emitter and cancels two sounds in a sync group, into the mix file
(ZT_AUDIO_FILE, mixed as the game's frame-clock steps pass). Python's wave module writes a 0.5 s 1 kHz tone and its exact negation into the project's
sounds. The create event makes an emitter at (100, 0, 0), to the left of the default listener, and plays the
tone on it; after 60 steps a sync group plays the tone and its negation together; the end of the negation
ends the game. numpy then reads the mix: the tone on the left channel only, the right channel silent
throughout, and silence after the tone for as long as the group plays.

usage: positional_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import run_with_disk_audio, check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, numpy_python = sys.argv[1], sys.argv[2], sys.argv[3]
TEMPS = ("r", "u", "m", "k", "n", "e", "g")

# Create: the tone on an emitter to the left of the listener; the step count starts at 0.
z = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
z.call("audio_emitter_create", into="%e")
z.show("emitter", "%e")
z.call("audio_emitter_position", "%e", 100, 0, 0, into="%u")
z.call("audio_play_sound_on", "%e", "@snd_tone", False, 0)
z.show("on emitter", "%r")
z.load("%k", 0)
z.body.append("  pset %%k, %%self, %s" % z.name_const("steps"))
create = z.text()

# Step: on the 60th, the tone and its negation start together in a sync group.
z = ZtirFunction("on_step", registers=TEMPS, arguments=4, reals=True)
z.body.append("  pget %%n, %%self, %s" % z.name_const("steps"))
z.load("%k", 1)
z.body.append("  add %n, %n, %k")
z.body.append("  pset %%n, %%self, %s" % z.name_const("steps"))
z.load("%k", 60)
entry = z.body + ["  eq %n, %k", "  bt @group", "  retv"]
z.body = []
z.call("audio_create_sync_group", False, into="%g")
z.show("group", "%g")
z.call("audio_play_in_sync_group", "%g", "@snd_tone")
z.show("track", "%r")
z.call("audio_play_in_sync_group", "%g", "@snd_negated")
z.show("track", "%r")
z.call("audio_start_sync_group", "%g", into="%u")
on_step = z.text([".block"] + entry + [".block @group"] + z.body + ["  retv"])

# Playback ended: the negation's end (it plays only in the group) ends the game.
z = ZtirFunction("on_ended", registers=TEMPS, arguments=4, reals=True)
z.load("%m", "@async_load")
z.call("ds_map_find_value", "%m", "asset_id", into="%k")
z.show("ended", "%k")
z.load("%a0", 1)  # snd_negated, the second sound
entry = z.body + ["  eq %k, %a0", "  bt @finish", "  retv"]
z.body = []
z.call("game_end", 0, into="%u")
on_ended = z.text([".block"] + entry + [".block @finish"] + z.body + ["  retv"])

PROJECT = {
    "name": "PositionalSound",
    "scripts": [{"source": "sound.zasm"}],
    "objects": [{"name": "obj_sound", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step_normal", "function": "on_step"},
                            {"event": "ev_other", "subtype": "ev_async_audio_playback_ended",
                             "function": "on_ended"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_sound", "x": 0, "y": 0}]}]}],
    "sounds": [{"name": "snd_tone", "file": "tone.wav"}, {"name": "snd_negated", "file": "negated.wav"}],
}

# Then the group's two ends, the negation's last (the game ends on it) and the tone's before it or not at all.
EXPECTED = [
    "m: emitter 0",
    "m: on emitter 400001",
    "m: ended 0",
    "m: group 0",
    "m: track 0",
    "m: track 1",
]

RATE, FRAMES = 48000, 24000

MEASURE = r"""
import sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype="<f4")
x = x[: len(x) // 2 * 2].reshape(-1, 2)
left, right = np.abs(x[:, 0]), np.abs(x[:, 1])
loud = np.nonzero(left > 1e-6)[0]
if len(loud) == 0:
    print("silent", len(x)); sys.exit(1)
# Runs of loud frames split by over 100 silent ones (the tone's own zero samples are single frames). A render
# thread starved on a busy machine leaves the device a gap of silence inside a sound: the runs' total, not
# their overall span, is the sound's length.
breaks = np.nonzero(np.diff(loud) > 100)[0]
starts = np.concatenate(([loud[0]], loud[breaks + 1]))
ends = np.concatenate((loud[breaks], [loud[-1]]))
total = int(np.sum(ends - starts + 1))
after = len(x) - loud[-1] - 1
print("left peak %.4f, right peak %.3g, %d loud frames in %d runs, %d frames after them, %d in all"
      % (left.max(), right.max(), total, len(starts), after, len(x)))
ok = abs(left.max() - 0.5) <= 0.01 and right.max() <= 1e-6 and total <= LOUD_LIMIT and after >= AFTER_MIN
if not ok:
    for a, b in list(zip(starts, ends))[:8]:
        print("loud %d-%d, peak %.4g" % (a, b, left[a:b + 1].max()))
sys.exit(0 if ok else 1)
""".replace("LOUD_LIMIT", str(FRAMES + 4800)).replace("AFTER_MIN", str(FRAMES))

with tempfile.TemporaryDirectory() as root:
    tone = [int(round(16384 * math.sin(2 * math.pi * 1000 * i / RATE))) for i in range(FRAMES)]
    for name, samples in (("tone.wav", tone), ("negated.wav", [-s for s in tone])):
        with wave.open(os.path.join(root, name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    with open(os.path.join(root, "sound.zasm"), "w") as f:
        f.write(create + on_step + on_ended)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "game.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        raw = os.path.join(root, "out.raw")
        output, code = run_with_disk_audio(tessalune, root, wad, raw)
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", code == 0, f"exit {code}\n{output}")
        tail = got[len(EXPECTED):]
        ends = (["m: ended 1"], ["m: ended 0", "m: ended 1"])
        check("script lines", got[:len(EXPECTED)] == EXPECTED and tail in ends,
              "\n".join(got) + "\nwanted\n" + "\n".join(EXPECTED) + "\n" + output)
        measured = subprocess.run([numpy_python, "-c", MEASURE, raw], capture_output=True, text=True)
        print(measured.stdout.strip())
        check("left only, then silence while the group plays", measured.returncode == 0,
              measured.stdout + measured.stderr)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
