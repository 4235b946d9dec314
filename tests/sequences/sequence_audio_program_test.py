#!/usr/bin/env python3
"""A sequence's audio key sounds from the step its key becomes active, at the offset of the head into the key,
end to end. Python's wave module writes the sound: 0.25 s of 440 Hz, then 0.25 s of 880 Hz. Each game places one
sequence on an assets layer whose audio track plays it once from a key, and ends at step 45; it plays on the
frame clock into the mix file (ZT_AUDIO_FILE), which numpy reads in 10 ms blocks.

A key at frame 0 is active from the first step, where the head has already moved on to frame 1: the sound
starts there, 1/60 s into itself, whether the sequence counts its speed per game frame or per second. A head
placed at frame 15 starts the sound at frame 16, 16/60 s in, in the sound's 880 Hz half. A key of one frame at
frame 2 sounds for about that frame. The mix follows the game's steps from the game's start, so each sound
starts in the file where its step is.

usage: sequence_audio_program_test.py TESSALUNE ZTPACK"""
import json
import math
import os
import struct
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project, run_with_disk_audio, step_counter, step_counter_create  # noqa: E402,E501

tessalune, ztpack = sys.argv[1], sys.argv[2]
RATE, BLOCK, STEP = 48000, 480, 1 / 60
HALF = 0.25  # seconds of each tone


def write_sound(path):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = int(2 * HALF * RATE)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * (440 if i < frames // 2 else 880)
                                                                        * i / RATE))) for i in range(frames)))


def project(key, length, speed_type, speed, head):
    track = {"modelName": "ZTAudioTrack", "name": "sound",
             "keyframes": {"keyframes": [{"key": key, "length": length,
                                          "channels": [{"type": "AudioKeyframe", "soundIndex": "snd_two",
                                                        "mode": 1}]}]}}
    return {
        "name": "SequenceAudio",
        "scripts": [{"source": "game.zasm"}],
        "sounds": [{"name": "snd_two", "file": "two.wav"}],
        "sequences": [{"name": "seq_sound", "data": {"length": 120, "playbackSpeed": speed,
                                                      "playbackSpeedType": speed_type, "tracks": [track]}}],
        "objects": [{"name": "obj_clock", "visible": False,
                     "events": [{"event": "ev_create", "function": "on_create"},
                                {"event": "ev_step_normal", "function": "on_step"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64, "layers": [
            {"name": "Instances", "type": "instances", "instances": [{"object": "obj_clock", "x": 0, "y": 0}]},
            {"name": "Effects", "type": "assets",
             "sequences": [{"sequence": "seq_sound", "x": 32, "y": 32, "head_position": head}]}]}],
    }


def measure(raw):
    """The heard blocks' span and, per heard block, whether 880 Hz outweighs 440 Hz."""
    x = np.fromfile(raw, dtype="<f4") if os.path.exists(raw) else np.zeros(0, np.float32)
    x = x[: len(x) // (2 * BLOCK) * 2 * BLOCK].reshape(-1, 2).mean(axis=1).astype(np.float64)
    blocks = x.reshape(-1, BLOCK)
    heard = np.flatnonzero(np.abs(blocks).max(axis=1) > 0.02)
    if not len(heard):
        return {"heard": 0}
    spectra = np.abs(np.fft.rfft(blocks[heard] * np.hanning(BLOCK), axis=1))
    freqs = np.fft.rfftfreq(BLOCK, 1 / RATE)
    high = [bool(s[np.abs(freqs - 880) < 60].max() > s[np.abs(freqs - 440) < 60].max()) for s in spectra]
    first_high = next((i for i, h in enumerate(high) if h), None)
    return {"heard": len(heard), "start": heard[0] * BLOCK / RATE, "end": (heard[-1] + 1) * BLOCK / RATE,
            "contiguous": bool(heard[-1] - heard[0] + 1 == len(heard)),
            "high_after": None if first_high is None else (heard[first_high] - heard[0]) * BLOCK / RATE}


# name, key, key length, speed type (0 per second, 1 per game frame), speed, head placed at, the frame the
# sound starts at (the head at the first step), the seconds into the sound it starts at
ROWS = [
    ("a key at frame 0, per game frame", 0, 60, 1, 1, 0, 1, 1 / 60),
    ("a key at frame 0, per second", 0, 60, 0, 60, 0, 1, 1 / 60),
    ("a key at frame 0, the head placed at frame 15", 0, 60, 1, 1, 15, 1, 16 / 60),
    ("a key of one frame at frame 2", 2, 1, 1, 1, 0, 2, 0),
]

script = (step_counter_create("on_create") + step_counter("on_step", 45, 0))
with tempfile.TemporaryDirectory() as root:
    write_sound(os.path.join(root, "two.wav"))
    with open(os.path.join(root, "game.zasm"), "w") as f:
        f.write(script)
    for name, key, length, speed_type, speed, head, start_step, into in ROWS:
        wad = pack_project(ztpack, root, project(key, length, speed_type, speed, head), "game.wad",
                           name=name + ": packed")
        if wad is None:
            continue
        raw = os.path.join(root, "out.raw")
        output, code = run_with_disk_audio(tessalune, root, wad, raw)
        check(name + ": exit 0", code == 0, "exit %s\n%s" % (code, output[-2000:]))
        m = measure(raw)
        print(name, json.dumps(m))
        started = start_step * STEP
        # Blocks are mixed whole: a sound shows in the block its step falls in.
        check(name + ": starts at its step", m["heard"] and started - 0.011 <= m["start"] <= started + 0.011,
              json.dumps(m))
        check(name + ": heard without a break", m.get("contiguous"), json.dumps(m))
        if length == 1:
            check(name + ": heard for about its frame", m["heard"] and m["end"] - m["start"] <= STEP + 0.021,
                  json.dumps(m))
            continue
        check(name + ": heard to the sound's end", m["heard"] and abs(m["end"] - m["start"] - (2 * HALF - into)) <= 0.021,
              json.dumps(m))
        check(name + ": its 880 Hz half where the offset puts it",
              m.get("high_after") is not None and abs(m["high_after"] - max(HALF - into, 0)) <= 0.021, json.dumps(m))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
