#!/usr/bin/env python3
"""The four kinds of packed sound, one after another, into the mix file of a frame-clock run (ZT_AUDIO_FILE,
mixed as the game's steps pass, whatever the machine's load): a WAV in the archive
(kind 101), an Ogg Vorbis in the archive (kind 102, decoded while it plays), an Ogg Vorbis decoded whole when
its audio group loads (kind 103) and an Ogg Vorbis streamed from the bundle folder (kind 100) at pitch 4.
The game loads the group first, then plays a lead-in of silence, and each sound's end starts the next. numpy
finds each sound in the mix by cross-correlation with its oracle (the WAV's samples; oggdec's decoding
of the Ogg files, every fourth sample for the stream at pitch 4) and measures the span's signal-to-noise ratio
against it (at least 60 dB): a gap or a wrong sample anywhere in a span pulls it far below that. The frame
whose step reaches a sound's end is not mixed, so each oracle drops its last frame.

usage: sound_kinds_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import run_with_disk_audio, check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack, numpy_python = sys.argv[1], sys.argv[2], sys.argv[3]
TEMPS = ("r", "u", "m", "k")

# Create: load the group.
z = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
z.call("audio_group_load", "@ag_sounds")
z.show("group load", "%r")
create = z.text()

# The group loaded: a lead-in of silence first, then the checked sounds.
z = ZtirFunction("on_group", registers=TEMPS, arguments=4, reals=True)
z.call("audio_play_sound", "@snd_lead", 0, False)
z.show("play lead", "%r")
on_group = z.text()

# Playback ended: by the asset that ended, start the next sound. The last one is a short silence, so that
# closing the device at the game's end cuts nothing that is checked.
z = ZtirFunction("on_ended", registers=TEMPS, arguments=4, reals=True)
z.load("%m", "@async_load")
z.call("ds_map_find_value", "%m", "was_stopped")
z.show("was_stopped", "%r")
z.call("ds_map_find_value", "%m", "asset_id", into="%k")
z.show("ended", "%k")
blocks = [".block"] + z.take_body() + ["  b @t0"]
steps = []  # (the asset whose end starts the step, the step)
for ended, name, extra in ((5, "wav", []), (0, "ogg", []), (1, "decoded", []), (2, "stream", [1, 0, 4]),
                           (3, "tail", [])):
    z.call("audio_play_sound", *["@snd_" + name, 0, False] + extra)
    z.show("play " + name, "%r")
    steps.append((ended, z.take_body()))
z.call("game_end", 0, into="%u")
steps.append((4, z.take_body()))
for i, (ended, step) in enumerate(steps):
    z.load("%a0", ended)
    blocks += [".block @t%d" % i] + z.take_body() + ["  eq %k, %a0", "  bt @do%d" % i, "  b @t%d" % (i + 1)]
    blocks += [".block @do%d" % i] + step + ["  retv"]
blocks += [".block @t%d" % len(steps), "  retv"]
on_ended = z.text(blocks)

PROJECT = {
    "name": "SoundKinds",
    "scripts": [{"source": "sound.zasm"}],
    "objects": [{"name": "obj_sound", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_audio_playback_ended",
                             "function": "on_ended"},
                            {"event": "ev_other", "subtype": "ev_async_save_load", "function": "on_group"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_sound", "x": 0, "y": 0}]}]}],
    "audio_groups": [{"name": "ag_sounds", "export_dir": "groups"}],
    "sounds": [{"name": "snd_wav", "file": "wav.wav"},
               {"name": "snd_ogg", "file": "ogg.ogg"},
               {"name": "snd_decoded", "file": "decoded.ogg", "group": "ag_sounds", "decode_on_load": True},
               {"name": "snd_stream", "file": "stream.ogg", "streamed": True, "export_dir": "music"},
               {"name": "snd_tail", "file": "silence.wav"},
               {"name": "snd_lead", "file": "silence.wav"}],
}

EXPECTED = [
    "m: group load 1", "m: play lead 400001", "m: was_stopped 0", "m: ended 5",
    "m: play wav 400002", "m: was_stopped 0", "m: ended 0",
    "m: play ogg 400003", "m: was_stopped 0", "m: ended 1",
    "m: play decoded 400004", "m: was_stopped 0", "m: ended 2",
    "m: play stream 400005", "m: was_stopped 0", "m: ended 3",
    "m: play tail 400006", "m: was_stopped 0", "m: ended 4",
]

# Sweeps, so that each sound correlates with the output at one lag only; all at the device's rate.
SOUNDS = {
    "wav.wav": ["synth", "0.5", "sine", "300-1200", "vol", "0.4"],
    "ogg.ogg": ["synth", "0.5", "sine", "400-2000", "vol", "0.3"],
    "decoded.ogg": ["synth", "0.5", "sine", "2000-500", "vol", "0.3"],
    "stream.ogg": ["synth", "2.0", "sine", "100-600", "vol", "0.3"],
    "silence.wav": ["trim", "0", "0.3"],
}

SPANS = r"""
import sys
import wave
import numpy as np
out = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
out = out[: len(out) // 2 * 2].reshape(-1, 2)
print("output %.3f s" % (len(out) / 48000))
failed = False
previous_end = 0
for sound_arg in sys.argv[2:]:
    name, path, kind, step = sound_arg.split(":")
    if kind == "wav":
        with wave.open(path) as w:
            x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768
    else:
        x = np.fromfile(path, dtype="<i2").astype(np.float64) / 32768
    # The frame whose step reaches the sound's end is not mixed.
    x = x[:: int(step)][:-1]
    n = 1 << int(np.ceil(np.log2(len(out) + len(x))))
    left = out[:, 0]
    c = np.fft.irfft(np.fft.rfft(left, n) * np.conj(np.fft.rfft(x, n)), n)[: len(left)]
    lag = int(np.argmax(c))
    for channel in (0, 1):
        y = out[lag: lag + len(x), channel]
        if len(y) < len(x):
            print(name, "runs past the output at", lag); failed = True; continue
        g = np.dot(y, x) / np.dot(x, x)
        snr = 10 * np.log10(np.sum((g * x) ** 2) / max(np.sum((y - g * x) ** 2), 1e-30))
        print("%s channel %d: at %.4f s, %d frames, gain %.4f, SNR %.1f dB" % (name, channel, lag / 48000, len(x), g, snr))
        bad = np.flatnonzero(np.abs(y - g * x) > 1e-3)
        if len(bad):
            print("  %d frames off by more than 1e-3, from %d to %d" % (len(bad), bad[0], bad[-1]))
        failed |= snr < 60 or abs(g - 0.7071) > 0.01
    failed |= lag < previous_end
    previous_end = lag + len(x)
sys.exit(1 if failed else 0)
"""

with tempfile.TemporaryDirectory() as root:
    for name, effect in SOUNDS.items():
        width = ["-b", "16"] if name.endswith(".wav") else []
        made = subprocess.run(["sox", "-r", "48000", "-n", "-c", "1"] + width + [os.path.join(root, name)] + effect,
                              capture_output=True, text=True)
        check("sox " + name, made.returncode == 0, made.stderr)
    oracles = {}
    for name in ("ogg.ogg", "decoded.ogg", "stream.ogg"):
        raw = os.path.join(root, name + ".raw")
        decoded = subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", raw,
                                  os.path.join(root, name)], capture_output=True, text=True)
        check("oggdec " + name, decoded.returncode == 0, decoded.stderr)
        oracles[name] = raw
    with open(os.path.join(root, "sound.zasm"), "w") as f:
        f.write(create + on_ended + on_group)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "game.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    check("streamed file in the bundle", os.path.exists(os.path.join(root, "assets", "music", "snd_stream.ogg")),
          str(os.listdir(root)))

    if packed.returncode == 0:
        out = os.path.join(root, "out.raw")
        output, code = run_with_disk_audio(tessalune, root, wad, out)
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", code == 0, f"exit {code}\n{output}")
        check("script lines", got == EXPECTED, "\n".join(got) + "\nwanted\n" + "\n".join(EXPECTED) + "\n" + output)
        spans = ["wav:%s:wav:1" % os.path.join(root, "wav.wav"), "ogg:%s:raw:1" % oracles["ogg.ogg"],
                 "decoded:%s:raw:1" % oracles["decoded.ogg"], "stream:%s:raw:4" % oracles["stream.ogg"]]
        measured = subprocess.run([numpy_python, "-c", SPANS, out] + spans, capture_output=True, text=True)
        print(measured.stdout.strip())
        check("each sound's span matches its oracle, in order", measured.returncode == 0,
              measured.stdout + measured.stderr)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
