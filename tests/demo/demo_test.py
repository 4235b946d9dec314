#!/usr/bin/env python3
"""The bundled demo through the real program, the way ./run.sh plays it.

Playing itself ("-- --autoplay") the game walks the player right for 136 steps (48 + 136 x 4 = 592, the
door's column) and then down into the door, so every run ends in the cave; the final line (steps, room,
score) and the exit code must be the same without rendering, headless on lavapipe and in a window on a private
X server. Headless, the frame saved at step 100 must match the committed screenshot (ImageMagick `compare -metric
AE -fuzz 1%`); in the window it must match the headless frame, and SDL's disk audio driver must have written
non-silent samples (the orbs knock on the walls). Played by hand in the window, an arrow key held down
moves the player out of its starting place, and Esc ends the game with exit code 0.

usage: demo_test.py TESSALUNE DEMO_WAD REFERENCE_PNG"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, server_state, start_xvfb, x_accepts_clients  # noqa: E402

tessalune, wad, reference = (os.path.abspath(p) for p in sys.argv[1:4])
SAVE_NAME = os.path.join("Tessalune Demo", "demo_frame.png")
# At most this many pixels may differ beyond 1% between the frame and the committed screenshot: rasterisers of
# other Mesa versions may round a few edge pixels differently.
REFERENCE_TOLERANCE = 300


def final_line(output):
    lines = [line for line in output.splitlines() if line.startswith("demo: ended after")]
    return lines[-1] if lines else None


def play(args, folder, env_extra=None, timeout=180):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "saves"), SDL_AUDIODRIVER="dummy")
    env.update(env_extra or {})
    run = subprocess.run([tessalune, *args, f"--wad={wad}", "--", "--autoplay"], capture_output=True, text=True,
                         timeout=timeout, env=env, cwd=folder)
    return run.returncode, run.stdout + run.stderr


def differing_pixels(a, b):
    done = subprocess.run(["compare", "-metric", "AE", "-fuzz", "1%", a, b, "null:"], capture_output=True,
                          text=True)
    try:
        return int(float(done.stderr.split()[0]))
    except (IndexError, ValueError):
        return None


def find_window(game, env):
    deadline = time.monotonic() + 60
    while game.poll() is None and time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--pid", str(game.pid)], env=env, capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.05)
    return None


def window_shot(window, env, path):
    subprocess.run(["import", "-window", window, path], env=env, check=True, capture_output=True)
    return np.frombuffer(subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                                        check=True).stdout, dtype=np.uint8)


with tempfile.TemporaryDirectory() as folder:
    code, output = play(["--norendering"], folder)
    plain = final_line(output)
    check("without rendering: exit code 0", code == 0, f"{code}\n{output[-3000:]}")
    check("without rendering: the route ends in the cave", plain is not None and "rm_cave" in plain, output[-3000:])
    check("no script error", "Unhandled exception" not in output, output[-3000:])

    if os.environ.get("ZT_LAVAPIPE") != "1":
        print("lavapipe parts skipped (ZT_LAVAPIPE is not 1)")
    else:
        headless_folder = os.path.join(folder, "headless")
        os.makedirs(headless_folder)
        code, output = play(["--headless", "--prefer-render-backend=vulkan"], headless_folder)
        check("headless: exit code 0", code == 0, f"{code}\n{output[-3000:]}")
        check("headless: same end as without rendering", final_line(output) == plain, f"{final_line(output)} / {plain}")
        frame = os.path.join(headless_folder, "saves", SAVE_NAME)
        check("headless: frame saved", os.path.isfile(frame), output[-3000:])
        if os.path.isfile(frame):
            differing = differing_pixels(frame, reference)
            check("headless: frame matches the screenshot", differing is not None and differing <= REFERENCE_TOLERANCE,
                  f"{differing} pixels differ")

        for tool in ("Xvfb", "xdotool", "import"):
            if shutil.which(tool) is None:
                sys.exit(f"{tool} is not installed")
        x_log = os.path.join(folder, "xvfb.log")
        server, display = start_xvfb("800x600x24", x_log)
        try:
            x_env = {"DISPLAY": display, "SDL_VIDEODRIVER": "x11"}
            # Playing itself in a window, with the sound written to a file.
            window_folder = os.path.join(folder, "window")
            os.makedirs(window_folder)
            audio = os.path.join(window_folder, "audio.raw")
            check("window: the X server answers", x_accepts_clients(display), server_state(server, x_log))
            code, output = play(["--prefer-render-backend=vulkan"], window_folder,
                                dict(x_env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio))
            check("window: exit code 0", code == 0, f"{code}\n{output[-3000:]}\n{server_state(server, x_log)}")
            check("window: same end as without rendering", final_line(output) == plain, f"{final_line(output)} / {plain}")
            window_frame = os.path.join(window_folder, "saves", SAVE_NAME)
            check("window: frame equals the headless one", os.path.isfile(window_frame) and os.path.isfile(frame)
                  and differing_pixels(window_frame, frame) == 0, output[-3000:])
            samples = np.fromfile(audio, dtype=np.float32) if os.path.isfile(audio) else np.zeros(0)
            check("window: the knocks reach the audio device", samples.size > 0 and np.abs(samples).max() > 0.05,
                  f"{samples.size} samples, peak {np.abs(samples).max() if samples.size else 0}")

            # Played by hand: while Right is held the player (drawn at twice its room position, starting at
            # (96, 96)) leaves its starting square; Esc ends the game. Shots are polled rather than timed, so a
            # slow machine only takes longer.
            env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "hand"), SDL_AUDIODRIVER="dummy", **x_env)
            env.pop("WAYLAND_DISPLAY", None)
            check("by hand: the X server answers", x_accepts_clients(display), server_state(server, x_log))
            game = subprocess.Popen([tessalune, "--prefer-render-backend=vulkan", f"--wad={wad}"], cwd=folder,
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            window = find_window(game, env)
            check("by hand: the window appeared", window is not None, server_state(server, x_log))
            if window is not None:
                subprocess.run(["xdotool", "windowmap", "--sync", window, "windowfocus", "--sync", window], env=env,
                               capture_output=True)
                square = (slice(64, 128), slice(64, 128))

                def square_of_shot(name):
                    shot = window_shot(window, env, os.path.join(folder, name))
                    return shot.reshape(480, 640, 3)[square] if shot.size == 640 * 480 * 3 else None

                def poll(condition, seconds):
                    deadline = time.monotonic() + seconds
                    while time.monotonic() < deadline and game.poll() is None:
                        current = square_of_shot("shot.png")
                        if current is not None and condition(current):
                            return current
                        time.sleep(0.2)
                    return None

                # The first frames are drawn once the square holds more than one colour (the player on grass).
                before = poll(lambda sq: len(np.unique(sq.reshape(-1, 3), axis=0)) > 1, 60)
                check("by hand: the game is drawn", before is not None)
                if before is not None:
                    subprocess.run(["xdotool", "keydown", "Right"], env=env, capture_output=True)
                    after = poll(lambda sq: np.any(sq != before), 60)
                    subprocess.run(["xdotool", "keyup", "Right"], env=env, capture_output=True)
                    check("by hand: the player left its square", after is not None)
                subprocess.run(["xdotool", "key", "Escape"], env=env, capture_output=True)
            try:
                output, _ = game.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                game.kill()
                output, _ = game.communicate()
                check("by hand: Esc ended the game", False, output[-3000:])
            check("by hand: exit code 0", game.returncode == 0,
                  f"{game.returncode}\n{output[-3000:]}\n{server_state(server, x_log)}")
        finally:
            server.terminate()
            server.wait()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"demo: {plain}")
