#!/usr/bin/env python3
"""A video's sound reaches the audio output, end to end. The ffmpeg tool makes t.webm (5 s, 64 x 48 VP8 with a
440 Hz Vorbis sine at 44.1 kHz mono) and quiet.webm (1 s, no sound) in the bundle's assets folder; sox makes an
880 Hz marker sound. The packed game opens t.webm, pauses it at its first draw and resumes it 60 frames later;
its draw event draws the frame and, once video_get_position() reaches 2500 ms, closes the video; the close takes
effect in the next step's video update (it stops the video's sound there), and that step's draw plays the marker.
At "video_end" it opens quiet.webm, and at that one's end it ends the game.

Headless on lavapipe, on the frame clock (ZT_FRAME_CLOCK=1: every step is 1/60 s of game time) with the mix
written to a file as each step's time passes (ZT_AUDIO_FILE), numpy reads the output, the same however loaded
the machine is: before the marker, 440 Hz is the strongest frequency (a wrong rate, channel count or sample
format would move or smear it) over at least 2.4 s of the 2.5 s the video played; from the
marker on, no 440 Hz is left (the update after the close stopped the video's queued sound at once). The tone
runs on whole until the close: no run of silence in it (a play queue that ran dry), and its phase, read from
the analytic signal, follows one straight line at 440 Hz (a block dropped or played twice would make it jump;
the mixer's rate conversion keeps the frequency within 0.1 Hz). With --noaudio the same game runs to its end
with nothing written.

usage: video_sound_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures  # noqa: E402
from video_game import event, ffmpeg, pack_then_require_driver, video_end_event  # noqa: E402

tessalune, ztpack, numpy_python = sys.argv[1], sys.argv[2], sys.argv[3]
CLOSE_AT_MS = 2500
WARM_UP_FRAMES = 60


create = event("on_create")
create.call("video_open", "t.webm")
create.load("%u", 0)
create.body.append("  pset %%u, %%global, %s" % create.name_const("frames"))
create.body.append("  pset %%u, %%global, %s" % create.name_const("closing"))

# Draw the frame. The first draw starts the video and pauses it until the warm-up frames have passed (the first
# frames of a run take long, and the step clock would skip that much of the video and drop its sound). Once
# the position reaches the mark while it plays, close it; the next frame's draw, after the update that acted
# on the close, plays the marker.
draw = event("on_draw")
draw.call("video_draw", into="%b")
draw.call("array_get", "%b", 1, into="%s")
draw.call("draw_surface", "%s", 0, 0)
draw.load("%s", "@closing")
draw.load("%u", 1)
draw.body += ["  eq %s, %u", "  bf @playing"]
draw.call("audio_play_sound", "@snd_marker", 0, 0, into="%u")
draw.load("%u", 2)
draw.body.append("  pset %%u, %%global, %s" % draw.name_const("closing"))
draw.body += ["  retv", ".block @playing"]
draw.load("%s", "@frames")
draw.load("%u", 1)
draw.body.append("  add %s, %s, %u")
draw.body.append("  pset %%s, %%global, %s" % draw.name_const("frames"))
draw.body += ["  eq %s, %u", "  bt @pause"]
draw.load("%u", WARM_UP_FRAMES)
draw.body += ["  eq %s, %u", "  bf @check"]
draw.call("video_resume", into="%u")
draw.body += ["  b @check", ".block @pause"]
draw.call("video_pause", into="%u")
draw.body += ["  retv", ".block @check"]
draw.call("video_get_status", into="%s")
draw.load("%u", 2)
draw.body += ["  eq %s, %u", "  bf @done"]
draw.call("video_get_position")
draw.load("%u", CLOSE_AT_MS)
draw.body += ["  lt %r, %u", "  bt @done"]
draw.show("close at", "%r")
draw.call("video_close", into="%u")
draw.load("%u", 1)
draw.body.append("  pset %%u, %%global, %s" % draw.name_const("closing"))
draw.body += ["  retv", ".block @done"]

# The first video's end opens the quiet one (its duration tells them apart); the quiet one's end ends the game.
on_async = video_end_event()
on_async.call("video_get_duration")
on_async.load("%u", 2000)
on_async.body += ["  lt %r, %u", "  bt @finish"]
on_async.call("video_open", "quiet.webm")
on_async.body += ["  retv", ".block @finish"]
on_async.call("game_end", 0, into="%u")

SCRIPT = create.text() + draw.text() + on_async.text()

PROJECT = {
    "name": "Video Sound Check",
    "scripts": [{"source": "video.zasm"}],
    "objects": [{"name": "obj_video", "visible": True,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_draw", "function": "on_draw"},
                            {"event": "ev_other", "subtype": "ev_async_social", "function": "on_async"}]}],
    "sounds": [{"name": "snd_marker", "file": "marker.wav"}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 48,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_video", "x": 0, "y": 0}]}]}],
}

# The disk output is 32-bit float stereo at 48 kHz. Sound is "heard" in a 10 ms block whose peak passes 1e-3.
# The 440 Hz and 880 Hz levels over time come from 2048-sample Hann windows a quarter window apart.
SPECTRUM = r"""
import json, sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype="<f4") if sys.argv[1] != "-" else np.zeros(0, np.float32)
x = x[: len(x) // 2 * 2].reshape(-1, 2).mean(axis=1).astype(np.float64)
rate, block = 48000, 480
blocks = np.abs(x[: len(x) // block * block]).reshape(-1, block).max(axis=1) if len(x) >= block else np.zeros(0)
heard = np.flatnonzero(blocks > 1e-3)
out = {"seconds": len(x) / rate, "heard_blocks": int(len(heard))}
if len(heard):
    first, last = int(heard[0]), int(heard[-1])
    out.update(first=first * block / rate, last=(last + 1) * block / rate, gaps=int((last - first + 1) - len(heard)))
    # The video's part: from the first sound to the marker's start.
    n, hop = 2048, 512
    window = np.hanning(n)
    freqs = np.fft.rfftfreq(n, 1 / rate)
    def level(frame, f):
        return frame[(freqs > f - 30) & (freqs < f + 30)].max()
    starts = range(0, max(len(x) - n, 0) + 1, hop)
    frames = [np.abs(np.fft.rfft(x[i:i + n] * window)) for i in starts]
    a440 = np.array([level(f, 440) for f in frames])
    a880 = np.array([level(f, 880) for f in frames])
    if a880.max() > 0:
        onset = int(np.flatnonzero(a880 > 0.3 * a880.max())[0])
        out["marker_at"] = onset * hop / rate
        # Windows wholly after the marker's start must hold no 440 Hz.
        after = a440[onset + n // hop:]
        out["after_440"] = float(after.max() / a440.max()) if len(after) and a440.max() > 0 else 0.0
        out["after_440_at"] = (onset + n // hop + int(np.argmax(after))) * hop / rate if len(after) else 0
        span = x[first * block:onset * hop]
        if len(span) > n:
            spectrum = np.abs(np.fft.rfft(span * np.hanning(len(span))))
            out["peak"] = float(np.fft.rfftfreq(len(span), 1 / rate)[np.argmax(spectrum)])
            out["video_heard"] = len(span) / rate
        # The tone until the close: up to the last window before the marker that holds it at half its level.
        tone_end = int(np.flatnonzero(a440[:onset] > 0.5 * a440.max())[-1]) * hop
        tone = x[first * block:tone_end]
        # Silent runs: 10 samples (0.2 ms) or more below 1e-4; a 440 Hz tone at this level crosses that band
        # within a sample.
        quiet = np.concatenate([[0], (np.abs(tone) < 1e-4).astype(np.int8), [0]])
        starts, ends = np.flatnonzero(np.diff(quiet) == 1), np.flatnonzero(np.diff(quiet) == -1)
        out["silent_runs"] = int(np.count_nonzero(ends - starts >= 10))
        # The phase of the analytic signal (the FFT with the negative frequencies removed), 50 ms in from
        # both ends, against its straight-line fit.
        spectrum = np.fft.fft(tone)
        half = np.zeros(len(tone))
        half[0] = 1
        half[1:(len(tone) + 1) // 2] = 2
        if len(tone) % 2 == 0:
            half[len(tone) // 2] = 1
        phase = np.unwrap(np.angle(np.fft.ifft(spectrum * half)))[rate // 20:-rate // 20]
        t = np.arange(len(phase)) / rate
        fit = np.polyfit(t, phase, 1)
        out["rate"] = float(fit[0] / (2 * np.pi))
        out["phase_jump"] = float(np.abs(phase - np.polyval(fit, t)).max())
print(json.dumps(out))
"""


def run(root, wad, args, raw):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_DISKAUDIODELAY")}
    env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ZT_FRAME_CLOCK="1", ZT_AUDIO_FILE=raw)
    try:
        done = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan"] + args +
                              ["--wd=" + os.path.join(root, "w"), "--wad=" + wad],
                              capture_output=True, text=True, timeout=120, env=env)
        output, code = done.stdout + done.stderr, done.returncode
    except subprocess.TimeoutExpired as e:
        output, code = "timed out\n" + (e.stdout or b"").decode() + (e.stderr or b"").decode(), None
    return code, output, [line for line in output.splitlines() if line.startswith("m: ")]


def measure(raw):
    measured = subprocess.run([numpy_python, "-c", SPECTRUM, raw if os.path.exists(raw) else "-"],
                              capture_output=True, text=True)
    check("spectrum measured", measured.returncode == 0, measured.stderr)
    return json.loads(measured.stdout) if measured.returncode == 0 else {}


EVENTS = ["m: event video_start", "m: event video_end", "m: event video_start", "m: event video_end"]

with tempfile.TemporaryDirectory() as root:
    assets = os.path.join(root, "w", "assets")
    os.makedirs(assets)
    made = subprocess.run(["sox", "-r", "48000", "-n", "-b", "16", "-c", "1", os.path.join(root, "marker.wav"),
                           "synth", "0.3", "sine", "880", "fade", "0.03", "0.3", "0.03", "vol", "0.3"],
                          capture_output=True, text=True)
    check("marker made", made.returncode == 0, made.stderr)
    made = ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=5", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=5", "-c:v", "libvpx", "-c:a", "libvorbis",
                  os.path.join(assets, "t.webm"))
    check("video made", made.returncode == 0, made.stderr)
    made = ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=1", "-c:v", "libvpx",
                  os.path.join(assets, "quiet.webm"))
    check("quiet video made", made.returncode == 0, made.stderr)
    wad = pack_then_require_driver(ztpack, root, SCRIPT, PROJECT)

    raw = os.path.join(root, "out.raw")
    code, output, got = run(root, wad, [], raw)
    m = measure(raw)
    print("sound:", json.dumps(m))
    check("exit 0", code == 0, "exit %s\n%s" % (code, output[-3000:]))
    check("no crash report", "AddressSanitizer" not in output and "runtime error" not in output, output[-3000:])
    check("events of both videos", [g for g in got if g.startswith("m: event")] == EVENTS, "\n".join(got))
    closes = [float(g.split()[-1]) for g in got if g.startswith("m: close at")]
    check("closed once", len(closes) == 1, "\n".join(got))
    check("the marker heard", "marker_at" in m, json.dumps(m))
    # The 2.5 s the video played is heard: the steps keep the game's time, so no frame is skipped and no sound
    # dropped with it. A wrong rate or channel layout would move the peak by tens of hertz.
    check("440 Hz strongest while the video played", abs(m.get("peak", 0) - 440) <= 2 and
          m.get("video_heard", 0) >= 2.4, json.dumps(m))
    check("the tone without a silent run", m.get("silent_runs") == 0, json.dumps(m))
    check("the tone without a block dropped or played twice", m.get("phase_jump", 9) < 0.2, json.dumps(m))
    check("the tone at its own rate", abs(m.get("rate", 0) - 440) < 0.1, json.dumps(m))
    # The marker starts in the frame after the close: from there on the video's tone is gone.
    check("silent after the close", "after_440" in m and m["after_440"] < 0.01, json.dumps(m))

    raw = os.path.join(root, "noaudio.raw")
    code, output, got = run(root, wad, ["--noaudio"], raw)
    check("--noaudio: exit 0", code == 0, "exit %s\n%s" % (code, output[-3000:]))
    check("--noaudio: no crash report", "AddressSanitizer" not in output and "runtime error" not in output,
          output[-3000:])
    check("--noaudio: events of both videos", [g for g in got if g.startswith("m: event")] == EVENTS,
          "\n".join(got))
    m = measure(raw)
    print("--noaudio sound:", json.dumps(m))
    check("--noaudio: nothing heard", m.get("heard_blocks", 1) == 0, json.dumps(m))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
