#!/usr/bin/env python3
"""A video's sound reaches the audio output, end to end. The ffmpeg tool makes t.webm (4 s, 64 x 48 VP8 with a
440 Hz Vorbis sine at 44.1 kHz mono) and quiet.webm (1 s, no sound) in the bundle's assets folder. The packed
game opens t.webm; its draw event draws the frame and closes the video once video_get_position() reaches
1500 ms; at "video_end" it opens quiet.webm, and at that one's end it ends the game.

Headless on lavapipe with SDL's disk audio target: numpy finds 440 Hz the strongest frequency of what was heard
(a wrong rate, channel count or sample format would move or smear it), the sound lasting about as long as the
video played (not the whole 4 s), and silence from the close to the end (over the whole quiet video). With
--noaudio the same game runs to its end with no sound written.

usage: video_sound_program_test.py TESSALUNE ZTPACK PYTHON_WITH_NUMPY"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztpack, numpy_python = sys.argv[1], sys.argv[2], sys.argv[3]
CLOSE_AT_MS = 1500

consts = []


def const(kind, value):
    name = "#k%d" % len(consts)
    consts.append(".const %s %s %s" % (name, kind, value))
    return name


def call(body, builtin, args, into="%r"):
    for i, a in enumerate(args):
        if isinstance(a, str) and a.startswith("%"):
            body.append("  mov %%a%d, %s" % (i, a))
        elif isinstance(a, str):
            body.append("  ldc %%a%d, %s" % (i, const("string", '"%s"' % a)))
        else:
            body.append("  ldc %%a%d, %s" % (i, const("real", repr(float(a)))))
    body.append("  static_call %s, %s, %%self%s" % (into, const("link", '"%s"' % builtin),
                                                    "".join(", %%a%d" % i for i in range(len(args)))))


def show(body, label, register):
    body.append("  ldc %%t, %s" % const("string", '"m: %s {0}"' % label))
    body.append("  static_call %%u, %s, %%self, %%t, %s" % (const("link", '"show_debug_message"'), register))


header = [".reg %self", ".reg %other", ".reg %global"]
header += [".temp %%%s" % n for n in ("r", "s", "t", "u", "b", "m")] + [".temp %%a%d" % i for i in range(4)]


def function(name, blocks):
    text = [".function %s ztl" % name] + header + consts + blocks
    consts.clear()
    return text


body = []
call(body, "video_open", ["t.webm"])
create = function("on_create", [".block"] + body + ["  retv"])

# Draw the frame; once the position reaches the mark (and the video still plays), close it.
body = []
call(body, "video_draw", [], into="%b")
call(body, "array_get", ["%b", 1], into="%s")
call(body, "draw_surface", ["%s", 0, 0])
call(body, "video_get_status", [], into="%s")
body.append("  ldc %%u, %s" % const("real", "2.0"))
body += ["  eq %s, %u", "  bf @done"]
call(body, "video_get_position", [])
body.append("  ldc %%u, %s" % const("real", repr(float(CLOSE_AT_MS))))
body += ["  lt %r, %u", "  bt @done"]
show(body, "close at", "%r")
call(body, "video_close", [], into="%u")
body.append("  retv")
draw = function("on_draw", [".block"] + body + [".block @done", "  retv"])

# The first video's end opens the quiet one (its duration tells them apart); the quiet one's end ends the game.
body = []
body.append("  pget %%m, %%global, %s" % const("name", '"async_load"'))
call(body, "ds_map_find_value", ["%m", "type"])
show(body, "event", "%r")
body.append("  ldc %%u, %s" % const("string", '"video_end"'))
body += ["  eq %r, %u", "  bt @ended", "  retv"]
ended = []
call(ended, "video_get_duration", [])
ended.append("  ldc %%u, %s" % const("real", "2000.0"))
ended += ["  lt %r, %u", "  bt @finish"]
call(ended, "video_open", ["quiet.webm"])
ended.append("  retv")
finish = []
call(finish, "game_end", [0], into="%u")
finish.append("  retv")
on_async = function("on_async", [".block"] + body + [".block @ended"] + ended + [".block @finish"] + finish)

PROJECT = {
    "name": "Video Sound Check",
    "scripts": [{"source": "video.zasm"}],
    "objects": [{"name": "obj_video", "visible": True,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_draw", "function": "on_draw"},
                            {"event": "ev_other", "subtype": "ev_async_social", "function": "on_async"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 48,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_video", "x": 0, "y": 0}]}]}],
}

# The disk output is 32-bit float stereo at 48 kHz. Sound is "heard" in a 10 ms block whose peak passes 1e-3.
SPECTRUM = r"""
import json, sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype="<f4") if sys.argv[1] != "-" else np.zeros(0, np.float32)
x = x[: len(x) // 2 * 2].reshape(-1, 2).mean(axis=1).astype(np.float64)
block = 480
blocks = np.abs(x[: len(x) // block * block]).reshape(-1, block).max(axis=1) if len(x) >= block else np.zeros(0)
heard = np.flatnonzero(blocks > 1e-3)
out = {"seconds": len(x) / 48000, "heard_blocks": int(len(heard))}
if len(heard):
    first, last = int(heard[0]), int(heard[-1])
    span = x[first * block:(last + 1) * block]
    spectrum = np.abs(np.fft.rfft(span * np.hanning(len(span))))
    freqs = np.fft.rfftfreq(len(span), 1 / 48000)
    out.update(first=first * block / 48000, last=(last + 1) * block / 48000,
               gaps=int((last - first + 1) - len(heard)), peak=float(freqs[np.argmax(spectrum)]),
               tail_peak=float(np.abs(x[(last + 1) * block:]).max()) if (last + 1) * block < len(x) else 0.0)
print(json.dumps(out))
"""


def ffmpeg(*args):
    return subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error"] + list(args), capture_output=True,
                          text=True)


def run(root, wad, args, raw):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_DISKAUDIODELAY")}
    env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=raw)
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
    made = ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=4", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=4", "-c:v", "libvpx", "-c:a", "libvorbis",
                  os.path.join(assets, "t.webm"))
    check("video made", made.returncode == 0, made.stderr)
    made = ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=1", "-c:v", "libvpx",
                  os.path.join(assets, "quiet.webm"))
    check("quiet video made", made.returncode == 0, made.stderr)
    with open(os.path.join(root, "video.zasm"), "w") as f:
        f.write("\n".join(create + draw + on_async) + "\n")
    with open(os.path.join(root, "project.json"), "w") as f:
        json.dump(PROJECT, f)
    wad = os.path.join(root, "video.wad")
    packed = subprocess.run([ztpack, os.path.join(root, "project.json"), "-o", wad], capture_output=True, text=True)
    check("packed", packed.returncode == 0, packed.stderr)

    if failures:  # report them before a skip for want of the driver could hide them
        for f in failures:
            print("FAIL", f)
        sys.exit(1)
    require_lavapipe()

    raw = os.path.join(root, "out.raw")
    code, output, got = run(root, wad, [], raw)
    check("exit 0", code == 0, "exit %s\n%s" % (code, output[-3000:]))
    check("no crash report", "AddressSanitizer" not in output and "runtime error" not in output, output[-3000:])
    check("events of both videos", [g for g in got if g.startswith("m: event")] == EVENTS, "\n".join(got))
    closes = [float(g.split()[-1]) for g in got if g.startswith("m: close at")]
    check("closed once", len(closes) == 1, "\n".join(got))
    m = measure(raw)
    print("sound:", json.dumps(m))
    if m.get("heard_blocks"):
        played = closes[0] / 1000 if closes else CLOSE_AT_MS / 1000
        heard = m["last"] - m["first"]
        check("440 Hz strongest", abs(m["peak"] - 440) <= 2, "peak %.2f" % m["peak"])
        # Heard about as long as the video played before its close: not cut short, not the whole file.
        check("heard while the video played", played - 0.5 <= heard <= played + 0.35,
              "heard %.3f s, video played %.3f s" % (heard, played))
        # The quiet video plays for 1 s after the close: the output runs on, silent.
        check("silent after the close", m["seconds"] - m["last"] >= 0.5 and m["tail_peak"] <= 1e-3,
              "%.3f s after the last sound, peak %.5f" % (m["seconds"] - m["last"], m["tail_peak"]))
    else:
        check("sound heard", False, json.dumps(m))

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
