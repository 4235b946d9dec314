#!/usr/bin/env python3
"""The showcase game (game/, a project folder as a game maker writes it) uses every system at once. It is packed
by ztpack from inside its folder and played headless on lavapipe the way a new user plays a game: from the
game's folder with the archive named by a relative path (--wad=assets/showcase.wad), its save area inside that
folder (XDG_DATA_HOME=<game>/saves), with ZT_FRAME_CLOCK=1, a recording of keys and a fixed random seed, so
that every run draws the same frames. The test starts an HTTP server on 127.0.0.1 (Python's http.server)
for the game's GET and names a free port for the game's WebSocket echo on loopback.

The screen (43981, the back buffer with the debug overlay over it) is captured after three frames and must
equal its picture in data/ (tests/support's frame comparison: compare -metric AE -fuzz 1%, 0 pixels):

- frame 30 (data/showcase_30.png): the tilemap (grass, the stone path, the pond, flowers); the player sprite
  walking right along the path under the recorded right arrow; the glider (the diamond) on its animation curve;
  the comet sprite flying down its sequence's position track; the crates falling in the physics room and the
  bob swinging down from its hinge (a revolute joint; the line and the cross at the hinge are drawn from the
  physics world); the fountain's stream of disk particles and its burst of star particles, fresh; at the
  bottom right the two cameras' views drawn by one renderer over the pond and under the particles: scene a's
  cube with the material "Paint" (lit by the game's shader) beside its cube without a material (the default
  material, lit by the scene's light), and scene b's turntable copy of both; the HUD text in the TrueType
  font with the HTTP body, the file and INI read back, the compute shader's squares and the sound's state; the
  UI layer's flex panel (a sprite and a text over a stretched backing) at the top right; the debug overlay's
  menu bar and its view "Showcase" watching the step and the player's position.
- frame 90 (data/showcase_90.png): the player has stepped down to the path's lower edge; the crates lie on
  the slab; the stars fade; the cubes have turned; the HUD adds the WebSocket echo (shown from step 60 on).
- frame 140 (data/showcase_140.png): the recorded space press of step 118 has burst sparkles around the
  player and played the chime ("Sound: chime played"); the bob has swung to the other side of its hinge.

The game then prints its final state as "state:" lines, which must equal data/showcase_state.txt; the lines
with an oracle of their own are checked against it too: the HTTP body is the file the server served (and the
server saw one GET of it), the echo is the text the game sent, the compute line is the squares of 1 to 8 as
JSON, the file and INI in the save area hold what the game wrote (the INI read by Python's configparser),
and the chime reached SDL's disk audio driver with its two tones (660 and 990 Hz) as the strongest in the
samples. The run must exit with 0 and log none of the error lines a game maker would trip over (a refused
file operation, a missing bundle file, a failed load, an unhandled exception, a device error, a sanitizer
report).

usage: showcase_test.py TESSALUNE ZTPACK FONT_FOLDER [--write-expected]
(FONT_FOLDER holds the demo's DejaVuSans-Bold.ttf, which the game's project names as fonts/DejaVuSans-Bold.ttf;
--write-expected writes the captured frames and state into data/ first, so that they compare equal: look at them
before committing.)"""
import configparser
import functools
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import device_errors, require_lavapipe  # noqa: E402
from program_checks import check, failures, pack_file  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack, font_folder = (os.path.abspath(p) for p in sys.argv[1:4])
write_expected = "--write-expected" in sys.argv
require_lavapipe()

import numpy as np  # noqa: E402

FRAMES = (30, 90, 140)
PROJECT_NAME = "Tessalune Showcase"
HELLO = "Hello from the test's server"
PING = "ping over loopback"
DATA = os.path.join(here, "data")
STATE = os.path.join(DATA, "showcase_state.txt")
# Lines that tell of a failure a game maker would meet; the game's log must hold none of them.
ERROR_TEXTS = ("Not allowing file operation", "was not found", "Failed to", "Unhandled exception", "Sanitizer",
               "runtime error", "is damaged", "gave up waiting")


class Server(http.server.ThreadingHTTPServer):
    """Serves the folder given on 127.0.0.1; records the path of every GET."""

    def __init__(self, folder):
        self.requests = []
        super().__init__(("127.0.0.1", 0), functools.partial(Handler, directory=folder))


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        self.server.requests.append(self.path)
        super().do_GET()

    def log_message(self, *args):
        pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def strongest_tones(samples, rate, count):
    """The `count` frequencies (Hz, rounded) of the largest peaks of the samples' spectrum, at least 50 Hz apart."""
    spectrum = np.abs(np.fft.rfft(samples * np.hanning(len(samples))))
    frequencies = np.fft.rfftfreq(len(samples), 1.0 / rate)
    tones = []
    for i in np.argsort(spectrum)[::-1]:
        if all(abs(frequencies[i] - t) > 50 for t in tones):
            tones.append(frequencies[i])
        if len(tones) == count:
            break
    return sorted(round(t) for t in tones)


with tempfile.TemporaryDirectory() as work:
    game = os.path.join(work, "showcase")
    shutil.copytree(os.path.join(here, "game"), game)
    os.makedirs(os.path.join(game, "fonts"), exist_ok=True)
    shutil.copy(os.path.join(font_folder, "DejaVuSans-Bold.ttf"), os.path.join(game, "fonts"))
    os.makedirs(os.path.join(game, "assets"))
    packed = pack_file(ztpack, "project.json", "assets/showcase.wad", cwd=game)
    check("packed", packed.returncode == 0, packed.stderr)

    served = os.path.join(work, "served")
    os.makedirs(served)
    with open(os.path.join(served, "hello.txt"), "w") as f:
        f.write(HELLO + "\n")
    server = Server(served)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    frames, audio = os.path.join(work, "frames"), os.path.join(work, "audio.raw")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(ZT_FRAME_CLOCK="1", XDG_DATA_HOME=os.path.join(game, "saves"), SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=audio, ZT_CAPTURE_FRAMES="%s:%s" % (frames, ",".join(map(str, FRAMES))),
               SHOWCASE_HTTP="http://127.0.0.1:%d" % server.server_address[1], SHOWCASE_WS_PORT=str(free_port()))
    try:
        run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=assets/showcase.wad"],
                             cwd=game, env=env, capture_output=True, text=True, timeout=300) if not failures else None
    finally:
        server.shutdown()
    if run is not None:
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-4000:]))
        check("the working directory is the game's folder", f"Initial working directory {game}\n" in output,
              output[-4000:])
        for text in ERROR_TEXTS:
            check("no line with %r" % text, text not in output, output[-4000:])
        check("no device error", not device_errors(output), output[-4000:])

        state = [line for line in output.splitlines() if line.startswith("state: ")]
        squares = json.dumps([i * i for i in range(1, 9)], separators=(",", ":"))
        for name, want in (("http", "state: http 200 " + HELLO), ("websocket", "state: websocket " + PING),
                           ("compute", "state: compute " + squares), ("file", "state: file saved by the showcase"),
                           ("ini", "state: ini level 3, name Ada")):
            check("the %s line" % name, want in state, "\n".join(state))
        check("one GET of hello.txt", server.requests == ["/hello.txt"], server.requests)
        save = os.path.join(game, "saves", PROJECT_NAME)
        for name, want in (("hello.txt", HELLO + "\n"), ("notes.txt", "saved by the showcase")):
            path = os.path.join(save, name)
            check("%s in the save area" % name, os.path.isfile(path) and open(path).read() == want,
                  open(path).read() if os.path.isfile(path) else sorted(os.listdir(work)))
        ini = configparser.ConfigParser()
        ini.read(os.path.join(save, "settings.ini"))
        values = {key: value.strip('"') for key, value in ini["player"].items()} if ini.has_section("player") else {}
        check("the INI file", values.get("name") == "Ada" and float(values.get("level", "nan")) == 3,
              {section: dict(ini[section]) for section in ini.sections()})

        samples = np.fromfile(audio, dtype=np.float32) if os.path.isfile(audio) else np.zeros(0)
        loud = np.nonzero(np.abs(samples) > 0.05)[0]
        check("the chime reaches the audio device", loud.size > 0, "%d samples" % samples.size)
        if loud.size:
            # The runtime opens its output as 48 kHz stereo floats, which SDL's disk driver writes as they come,
            # interleaved; the chime's first 0.2 s of the left channel.
            left = samples[loud[0] - loud[0] % 2::2][:9600]
            check("the chime's two tones", strongest_tones(left, 48000, 2) == [660, 990],
                  strongest_tones(left, 48000, 2))

        if write_expected:
            os.makedirs(DATA, exist_ok=True)
            with open(STATE, "w") as f:
                f.write("\n".join(state) + "\n")
            for n in FRAMES:
                shutil.copy(os.path.join(frames, "43981_%d.png" % n), os.path.join(DATA, "showcase_%d.png" % n))
        expected = open(STATE).read().splitlines()
        check("the final state", state == expected, "\n".join(state) + "\n--- wanted\n" + "\n".join(expected))
        for n in FRAMES:
            captured = os.path.join(frames, "43981_%d.png" % n)
            check("frame %d captured" % n, os.path.isfile(captured), output[-4000:])
            if os.path.isfile(captured):
                differing = pixels_differing(captured, os.path.join(DATA, "showcase_%d.png" % n))
                check("frame %d equals data/showcase_%d.png" % (n, n), differing == "0", differing + " pixels differ")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("showcase: ok")
