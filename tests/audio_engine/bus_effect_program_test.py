#!/usr/bin/env python3
"""A packed game filters its sound through the main bus. sox makes one second of 48 kHz 16-bit mono white
noise, packed as a sound by ztpack. The create event puts audio_effect_create(AudioEffectType.LPF2, {cutoff:
1000, q: 1}) into audio_bus_main.effects[0] and plays the noise; 30 steps after its end the game finishes,
so that the output has everything the filter gave. What the mix file (ZT_AUDIO_FILE, mixed as the game's
frame-clock steps pass) holds must equal the dry mix (the noise at the centre's 0.7071 per channel) run through
scipy.signal.lfilter with the cookbook low-pass within 1e-4 (disk_filter_check.py).

usage: bus_effect_program_test.py TESSALUNE ZTPACK PYTHON_WITH_SCIPY"""
import os
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import run_with_disk_audio, check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, scipy_python = sys.argv[1], sys.argv[2], sys.argv[3]
TEMPS = ("r", "u", "k", "f", "p", "fx", "bus", "fxs")

# Create: the parameter struct, the effect in the main bus's first slot, then the noise.
z = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
z.load("%f", "@@@ZTL_NewObject@@")
z.body.append("  call %p, %f, %self")
for key, value in (("cutoff", 1000), ("q", 1)):
    z.load("%k", value)
    z.body.append("  pset %%k, %%p, %s" % z.name_const(key))
z.call("audio_effect_create", 4, "%p", into="%fx")  # AudioEffectType.LPF2
z.load("%bus", "@audio_bus_main")
z.body.append("  parray %%fxs, %%bus, %s" % z.name_const("effects"))
z.load("%k", 0)
z.body.append("  isetz %fx, %bus, %fxs, %k")
z.call("audio_play_sound", "@snd_noise", 0, False)
z.load("%k", 0)
z.body.append("  pset %%k, %%self, %s" % z.name_const("wait"))
create = z.text()

# The noise ended: count steps, so that the device writes out what it holds before the game ends.
z = ZtirFunction("on_ended", registers=TEMPS, arguments=4, reals=True)
z.load("%k", 1)
z.body.append("  pset %%k, %%self, %s" % z.name_const("wait"))
on_ended = z.text()

z = ZtirFunction("on_step", registers=TEMPS, arguments=4, reals=True)
WAIT = z.name_const("wait")
z.body.append("  pget %%k, %%self, %s" % WAIT)
z.load("%u", 0)
entry = z.body + ["  gt %k, %u", "  bt @counting", "  retv"]
z.body = []
z.load("%u", 1)
z.body.append("  add %k, %k, %u")
z.body.append("  pset %%k, %%self, %s" % WAIT)
z.load("%u", 30)
counting = z.body + ["  gt %k, %u", "  bt @finish", "  retv"]
z.body = []
z.call("game_end", 0, into="%u")
on_step = z.text([".block"] + entry + [".block @counting"] + counting + [".block @finish"] +
                     z.body + ["  retv"])

PROJECT = {
    "name": "BusEffect",
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_noise", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step", "function": "on_step"},
                            {"event": "ev_other", "subtype": "ev_async_audio_playback_ended",
                             "function": "on_ended"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_noise", "x": 0, "y": 0}]}]}],
    "sounds": [{"name": "snd_noise", "file": "noise.wav"}],
}

with tempfile.TemporaryDirectory() as root:
    noise_wav = os.path.join(root, "noise.wav")
    made = subprocess.run(["sox", "-n", "-r", "48000", "-b", "16", "-c", "1", noise_wav, "synth", "1", "whitenoise",
                           "vol", "0.5"], capture_output=True, text=True)
    check("sox made the noise", made.returncode == 0, made.stderr)
    with wave.open(noise_wav) as w:
        check("noise is 48 kHz 16-bit mono", (w.getframerate(), w.getsampwidth(), w.getnchannels()) == (48000, 2, 1),
              str(w.getparams()))
        noise_s16 = os.path.join(root, "noise.s16")
        with open(noise_s16, "wb") as f:
            f.write(w.readframes(w.getnframes()))
    with open(os.path.join(root, "game.zasm"), "w") as f:
        f.write(create + on_ended + on_step)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "game.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        raw = os.path.join(root, "out.raw")
        output, code = run_with_disk_audio(tessalune, root, wad, raw)
        check("exit code 0", code == 0, f"exit {code}\n{output}")
        measured = subprocess.run([scipy_python, os.path.join(HERE, "disk_filter_check.py"), raw, noise_s16, "48000",
                                   "1000", "1", "1e-4"], capture_output=True, text=True)
        print(measured.stdout.strip())
        check("the disk output is the dry mix through lfilter", measured.returncode == 0,
              measured.stdout + measured.stderr)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
