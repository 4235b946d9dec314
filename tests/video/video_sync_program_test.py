#!/usr/bin/env python3
"""A video's sound keeps with its picture, end to end. The ffmpeg tool makes t.webm (1.2 s, 64 x 48 VP8 at 30
fps turning from black to white, back, and to white again at 0.3, 0.6 and 0.9 s; a Vorbis sine at 48 kHz mono
going from 440 to 880 Hz and back at the same times); sox makes a 2 kHz marker and a quiet 5 kHz hum. The packed
game plays the hum in a loop from its start, warms up for 60 frames, then opens the video in its draw event and
draws it every frame. In each draw whose video surface reads back the other colour (surface_getpixel) it plays
the marker and prints the player's clock, which it keeps as the player does: every step's update from the
first frame's draw on adds the step's delta_time, after that step's draw.

Headless on lavapipe, on the frame clock (ZT_FRAME_CLOCK=1: every step is 1/60 s of game time) with the mix
written to a file as each step's time passes (ZT_AUDIO_FILE), numpy reads the output: the game's time and the
audio's both follow its steps, so the run is the same however loaded the machine is. The marker goes through
the same mixer as the video's sound, placed by the same rule, so its start in the written audio is the moment
that draw showed the change, on the audio's own time base. A change's tone starts in the output at media time R
(R from the ffmpeg tool's own decoding of the file), so at the marker the sound stood at R + (marker - tone) /
48000 and the picture at the printed clock. Averaged over the three changes the two agree within one audio
period, 1,024 frames at 48 kHz. Each change must also show its own first frame, the one whose span holds the
clock, and every step is one frame. The output must never go dry: no run of exact zeros inside the video's
sound (the hum plays under everything, so nothing else is that silent). Starts are read from band-limited
envelopes at half their level.

usage: video_sync_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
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
WARM_UP_FRAMES = 60
CHANGES = (0.3, 0.6, 0.9)
RATE, PERIOD = 48000, 1024


create = event("on_create")
create.call("audio_play_sound", "@snd_hum", 0, True, into="%u")
create.load("%u", 0)
for name in ("frames", "clock", "step", "white"):
    create.body.append("  pset %%u, %%global, %s" % create.name_const(name))

draw = event("on_draw")
draw.load("%s", "@frames")
draw.load("%u", 1)
draw.body.append("  add %s, %s, %u")
draw.body.append("  pset %%s, %%global, %s" % draw.name_const("frames"))
draw.load("%u", WARM_UP_FRAMES)
draw.body += ["  lt %s, %u", "  bf @video", "  retv", ".block @video"]
draw.body += ["  eq %s, %u", "  bf @draw"]
draw.call("video_open", "t.webm", into="%u")
draw.body += ["  b @draw", ".block @draw"]
draw.call("video_draw", into="%b")
draw.call("array_get", "%b", 1, into="%s")
draw.call("draw_surface", "%s", 0, 0, into="%u")
# White or black, as the surface reads back; a change plays the marker.
draw.call("surface_getpixel", "%s", 0, 0, into="%t")
draw.load("%u", 0x808080)
draw.body += ["  gt %t, %u", "  bt @is_white"]
draw.load("%t", 0)
draw.body += ["  b @seen", ".block @is_white"]
draw.load("%t", 1)
draw.body += ["  b @seen", ".block @seen"]
draw.load("%u", "@white")
draw.body += ["  eq %t, %u", "  bt @count"]
draw.body.append("  pset %%t, %%global, %s" % draw.name_const("white"))
draw.call("audio_play_sound", "@snd_marker", 0, 0, into="%u")
draw.load("%s", "@clock")
draw.show("change at clock", "%s")
draw.load("%s", "@step")
draw.show("change step", "%s")
draw.call("video_get_position")
draw.show("change position", "%r")
draw.body += ["  b @count", ".block @count"]
# The player's clock: each step's update after the first frame's draw adds the step's time, after the draw.
draw.load("%s", "@delta_time")
draw.body.append("  pset %%s, %%global, %s" % draw.name_const("step"))
draw.load("%u", "@clock")
draw.body.append("  add %u, %u, %s")
draw.body.append("  pset %%u, %%global, %s" % draw.name_const("clock"))

on_async = video_end_event()
on_async.call("game_end", 0, into="%u")

SCRIPT = create.text() + draw.text() + on_async.text()

PROJECT = {
    "name": "Video Sync Check",
    "scripts": [{"source": "video.zasm"}],
    "objects": [{"name": "obj_video", "visible": True,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_draw", "function": "on_draw"},
                            {"event": "ev_other", "subtype": "ev_async_social", "function": "on_async"}]}],
    "sounds": [{"name": "snd_marker", "file": "marker.wav"}, {"name": "snd_hum", "file": "hum.wav"}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 48,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_video", "x": 0, "y": 0}]}]}],
}

# Where each change starts: the signal kept to 150 Hz around a tone (FFT), its envelope (analytic signal),
# the first sample from a point on at half the envelope's median over the 20 to 100 ms after it first passes
# 0.3 of its peak. The video's changes alternate 880 and 440 Hz, 0.3 s apart; each marker follows the last one
# by at least 0.25 s. The output is 32-bit float stereo, the tool's decoding 32-bit float mono.
ONSETS = r"""
import json, sys
import numpy as np
rate = 48000
x = np.fromfile(sys.argv[1], dtype="<f4")
if sys.argv[2] == "stereo":
    x = x[: len(x) // 2 * 2].reshape(-1, 2).mean(axis=1)
x = x.astype(np.float64)
changes, markers = int(sys.argv[3]), sys.argv[4] == "markers"
def envelope(f):
    n = 2 * len(x)  # zeros after the signal keep its end from wrapping round to its start
    spectrum = np.fft.fft(x, n)
    freqs = np.fft.fftfreq(n, 1 / rate)
    spectrum[(np.abs(freqs - f) > 150)] = 0
    return 2 * np.abs(np.fft.ifft(spectrum))[: len(x)]
def onset(e, after):
    loud = np.flatnonzero(e[after:] > 0.3 * e.max())
    if not len(loud):
        return None
    start = after + int(loud[0])
    steady = np.median(e[start + rate // 50: start + rate // 10])
    return after + int(np.flatnonzero(e[after:] > 0.5 * steady)[0])
low, high = envelope(440), envelope(880)
out = {"seconds": len(x) / rate}
first = onset(low, 0)
out["sound_at"] = first
at, tones = first, []
for i in range(changes):
    at = onset(high if i % 2 == 0 else low, at + rate // 10) if at is not None else None
    tones.append(at)
out["tones"] = tones
if markers:
    e = envelope(2000)
    at, found = 0, []
    for i in range(changes):
        at = onset(e, at) if at is not None else None
        found.append(at)
        at = at + rate // 4 if at is not None else None
    out["markers"] = found
    if first is not None and found[-1] is not None:
        # Output that went dry: a run of 64 exact zeros between the video's sound and the last marker (the hum
        # plays under everything, so only the output itself falls silent).
        span = np.concatenate(([0], (x[first:found[-1]] == 0).astype(np.int8), [0]))
        edges = np.flatnonzero(np.diff(span))
        out["dry_runs"] = int(((edges[1::2] - edges[::2]) >= 64).sum())
print(json.dumps(out))
"""


def tool(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def run(root, wad, raw):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_DISKAUDIODELAY")}
    env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ZT_FRAME_CLOCK="1", ZT_AUDIO_FILE=raw)
    try:
        done = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan",
                               "--wd=" + os.path.join(root, "w"), "--wad=" + wad],
                              capture_output=True, text=True, timeout=120, env=env)
        output, code = done.stdout + done.stderr, done.returncode
    except subprocess.TimeoutExpired as e:
        output, code = "timed out\n" + (e.stdout or b"").decode() + (e.stderr or b"").decode(), None
    return code, output, [line for line in output.splitlines() if line.startswith("m: ")]


def onsets(raw, layout, markers):
    measured = tool(numpy_python, "-c", ONSETS, raw, layout, str(len(CHANGES)), "markers" if markers else "-")
    check("onsets measured", measured.returncode == 0, measured.stderr)
    return json.loads(measured.stdout) if measured.returncode == 0 else {}


def found(values):
    return values is not None and len(values) == len(CHANGES) and None not in values


with tempfile.TemporaryDirectory() as root:
    assets = os.path.join(root, "w", "assets")
    os.makedirs(assets)
    made = tool("sox", "-r", str(RATE), "-n", "-b", "16", "-c", "1", os.path.join(root, "marker.wav"),
                "synth", "0.2", "sine", "2000", "vol", "0.3")
    check("marker made", made.returncode == 0, made.stderr)
    # 0.1 s of 5 kHz is 500 whole periods: it loops without a seam.
    made = tool("sox", "-r", str(RATE), "-n", "-b", "16", "-c", "1", os.path.join(root, "hum.wav"),
                "synth", "0.1", "sine", "5000", "vol", "0.05")
    check("hum made", made.returncode == 0, made.stderr)
    video = os.path.join(assets, "t.webm")
    made = ffmpeg("-f", "lavfi", "-i",
                  "nullsrc=s=64x48:r=30:d=1.2,geq=lum='if(mod(floor((T+0.01)/0.3),2),235,16)':cb=128:cr=128",
                  "-f", "lavfi", "-i",
                  "aevalsrc='0.5*sin(2*PI*if(mod(floor(t/0.3),2),880,440)*t)':s=%d:d=1.2" % RATE,
                  "-c:v", "libvpx", "-c:a", "libvorbis", video)
    check("video made", made.returncode == 0, made.stderr)
    reference = os.path.join(root, "reference.raw")
    made = ffmpeg("-i", video, "-f", "f32le", "-ac", "1", "-ar", str(RATE), reference)
    check("reference decoded", made.returncode == 0, made.stderr)
    wad = pack_then_require_driver(ztpack, root, SCRIPT, PROJECT)

    ref = onsets(reference, "mono", False)
    print("reference:", json.dumps(ref))
    check("the tool's decoding changes tone", found(ref.get("tones")), json.dumps(ref))
    changes = [t / RATE for t in ref["tones"]] if found(ref.get("tones")) else CHANGES

    raw = os.path.join(root, "out.raw")
    code, output, got = run(root, wad, raw)
    m = onsets(raw, "stereo", True) if os.path.exists(raw) else {}
    print("output:", json.dumps(m))
    check("exit 0", code == 0, "exit %s\n%s" % (code, output[-3000:]))
    check("no crash report", "AddressSanitizer" not in output and "runtime error" not in output, output[-3000:])
    check("events", [g for g in got if g.startswith("m: event")] == ["m: event video_start", "m: event video_end"],
          "\n".join(got))

    def printed(label, scale):
        return [float(g.split()[-1]) / scale for g in got if g.startswith("m: change " + label)]

    clocks, steps, positions = printed("at clock", 1e6), printed("step", 1e6), printed("position", 1000)
    check("each change seen once", len(clocks) == len(steps) == len(positions) == len(CHANGES), "\n".join(got))
    check("every step one frame", all(abs(step - 1 / 60) < 1e-5 for step in steps), str(steps))
    check("every change and marker heard", found(m.get("tones")) and found(m.get("markers")), json.dumps(m))
    check("the output never went dry", m.get("dry_runs", 1) == 0, json.dumps(m))
    if len(clocks) == len(CHANGES) and found(m.get("tones")) and found(m.get("markers")):
        errors = []
        for i, change in enumerate(changes):
            clock, step, position = clocks[i], steps[i], positions[i]
            # The frame on show is the one whose span holds the clock, and it is the change's first frame.
            check("change %d: the frame shown is the clock's" % i, position - 1 / 30 - 0.002 <= clock < position,
                  "clock %.4f s, frame ends %.4f s" % (clock, position))
            check("change %d: the first frame of the change" % i, position - 1 / 30 <= CHANGES[i] + 0.002,
                  "frame ends %.4f s" % position)
            lead = (m["markers"][i] - m["tones"][i]) / RATE
            sound = change + lead
            errors.append(sound - clock)
            print("change %d: clock %.4f s (step %.1f ms), sound %.4f s: %+.1f ms; the picture turned %+.1f ms "
                  "after the sound" % (i, clock, step * 1000, sound, (sound - clock) * 1000, lead * 1000))
        mean = sum(errors) / len(errors)
        print("mean difference %+.1f ms" % (mean * 1000))
        check("sound and picture within one audio period", abs(mean) <= PERIOD / RATE,
              "sound minus picture %s ms" % ", ".join("%+.1f" % (e * 1000) for e in errors))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
