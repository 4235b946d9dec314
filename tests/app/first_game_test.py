#!/usr/bin/env python3
"""A game maker's first game, made the way the README tells it: a sprite drawn with Pillow, DejaVu Sans, a WAV
made with the wave module (played, and streamed from the bundle), one object that moves with keyboard_check, plays the sound and draws itself and a
line of text, and one room. It is packed with ztpack at the path the README gives (under the build folder),
and played by `./run.sh --headless --wad=...` on a machine without a display (no DISPLAY, no Vulkan driver in
the environment): run.sh itself must set up the software driver, so the captured frame shows the sprite
and the text. The build folder is the test build's (ZT_BUILD_DIR), which run.sh only brings up to date.

usage: first_game_test.py REPO_ROOT BUILD_DIR PIL_PYTHON"""
import json
import os
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import step_counter, check, pack_file, failures, server_state, start_xvfb, x_accepts_clients  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

root, build, pil_python = (os.path.abspath(p) for p in sys.argv[1:4])
if not os.path.exists(os.path.join(build, "lavapipe", "lavapipe.txt")):
    print("first game: no software Vulkan driver in the build folder, skipped")
    sys.exit(77)

SPRITE_AT = (100, 60)  # the hero's place in the room; the sprite's origin is its top-left corner
TEXT_AT = (8, 8)

with tempfile.TemporaryDirectory() as scratch:
    game = os.path.join(scratch, "mygame")
    os.makedirs(os.path.join(game, "scripts"))
    os.makedirs(os.path.join(game, "assets"))
    # A 24 × 24 red square with a blue band across its middle, drawn with Pillow.
    subprocess.run([pil_python, "-c", """
import sys
from PIL import Image, ImageDraw
image = Image.new("RGBA", (24, 24), (220, 30, 30, 255))
ImageDraw.Draw(image).rectangle([0, 10, 23, 13], fill=(30, 30, 220, 255))
image.save(sys.argv[1])
""", os.path.join(game, "hero.png")], check=True)
    with wave.open(os.path.join(game, "beep.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(((i % 50 - 25) * 400).to_bytes(2, "little", signed=True) for i in range(4410)))

    create = ZtirFunction("hero_create")
    create.set("%self", "steps", 0)
    create.call("audio_play_sound", "@snd_beep", 0, False)
    create.show("stream", create.call("audio_play_sound", "@snd_music", 0, False))
    step = ZtirFunction("hero_step")
    # x += 4 while the right arrow (vk_right) is held: nobody presses it, so the hero stays put.
    held = step.arithmetic("mul", step.call("keyboard_check", 39), 4.0)
    step.set("%self", "x", step.arithmetic("add", step.get("%self", "x"), held))
    draw = ZtirFunction("hero_draw")
    draw.call("draw_self")
    draw.call("draw_set_font", "@fnt_text")
    draw.call("draw_text", float(TEXT_AT[0]), float(TEXT_AT[1]), "Hello")
    with open(os.path.join(game, "scripts", "game.zasm"), "w") as f:
        f.write("\n".join([create.text(), step.text(), draw.text(), step_counter("hero_count", 8, 0)]))

    project = {
        "name": "MyGame",
        "scripts": [{"source": "scripts/game.zasm"}],
        "sprites": [{"name": "spr_hero", "frames": ["hero.png"]}],
        "fonts": [{"name": "fnt_text", "file": "DejaVuSans-Bold.ttf", "size": 16}],
        "sounds": [{"name": "snd_beep", "file": "beep.wav"},
                   {"name": "snd_music", "file": "beep.wav", "streamed": True, "export_dir": "music"}],
        "objects": [{"name": "obj_hero", "sprite": "spr_hero",
                     "events": [{"event": "ev_create", "function": "hero_create"},
                                {"event": "ev_step", "function": "hero_step"},
                                {"event": "ev_step_end", "function": "hero_count"},
                                {"event": "ev_draw", "function": "hero_draw"}]}],
        "rooms": [{"name": "rm_start", "width": 200, "height": 120,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_hero", "x": SPRITE_AT[0], "y": SPRITE_AT[1]}]}]}],
    }
    # ztpack takes files from inside the project's folder only: the font is copied beside the project.
    with open("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "rb") as src, \
            open(os.path.join(game, "DejaVuSans-Bold.ttf"), "wb") as dst:
        dst.write(src.read())
    with open(os.path.join(game, "project.json"), "w") as f:
        json.dump(project, f, indent=1)

    # The README's packing command, with the build folder's tools.
    wad = os.path.join(game, "assets", "mygame.wad")
    packed = pack_file(os.path.join(build, "tools", "ztpack", "ztpack"), os.path.join(game, "project.json"), wad)
    check("ztpack packs the game", packed.returncode == 0, packed.stderr)

    # The README's headless run, from the game maker's own folder, on a machine without a display or a
    # Vulkan driver of its own.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VK_DRIVER_FILES", "VK_ICD_FILENAMES", "SDL_AUDIODRIVER",
                        "LD_LIBRARY_PATH", "ZT_LAVAPIPE")}
    captures = os.path.join(scratch, "frames")
    env.update(ZT_BUILD_DIR=build, XDG_DATA_HOME=os.path.join(scratch, "saves"), ZT_CAPTURE_FRAMES=f"{captures}:5")
    run = subprocess.run([os.path.join(root, "run.sh"), "--headless", "--wad=mygame/assets/mygame.wad"],
                         cwd=scratch, env=env, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    check("run.sh plays the game to its end", run.returncode == 0, f"{run.returncode}: {output[-1500:]}")
    check("run.sh says what it does", "run.sh: building" in run.stderr, run.stderr[-800:])
    check("the game draws on the software driver, not the Null adapter", "Null rendering API" not in output,
          output[-1500:])
    check("no sound-device errors", "ALSA" not in output, output[-1500:])
    check("the streamed sound is packed into the bundle and plays", "m: stream " in output and
          "m: stream -1" not in output and "streamed sound" not in output, output[-1500:])

    # Without a display and without --headless, the line names the missing display, not the GPU. (These runs
    # capture no frames: the one above is checked below.)
    uncaptured = {k: v for k, v in env.items() if k != "ZT_CAPTURE_FRAMES"}
    run = subprocess.run([os.path.join(root, "run.sh"), "--wad=mygame/assets/mygame.wad"],
                         cwd=scratch, env=uncaptured, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    check("without a display the game still plays", run.returncode == 0, f"{run.returncode}: {output[-1500:]}")
    check("without a display the line says to run headless", "no display: run with --headless" in output and
          "No usable GPU" not in output, output[-1500:])
    # A display without a GPU (Xvfb): the window is drawn on the software driver the build fetched, not the
    # Null adapter.
    x_log = os.path.join(scratch, "xvfb.log")
    server, display = start_xvfb("640x480x24", x_log)
    if server is not None:
        try:
            check("Xvfb answers", x_accepts_clients(display), server_state(server, x_log))
            run = subprocess.run([os.path.join(root, "run.sh"), "--wad=mygame/assets/mygame.wad"], cwd=scratch,
                                 env=dict(uncaptured, DISPLAY=display, SDL_VIDEODRIVER="x11"), capture_output=True,
                                 text=True, timeout=120)
            output = run.stdout + run.stderr
            check("in a window without a GPU the game plays", run.returncode == 0, f"{run.returncode}: {output[-1500:]}")
            check("in a window without a GPU it draws on the software driver", "(Vulkan)" in output and
                  "Null backend" not in output and "No usable GPU" not in output, output[-1500:])
        finally:
            server.kill()
            server.wait()

    frame = os.path.join(captures, "43982_5.png")
    check("the frame is captured", os.path.exists(frame), output[-1500:])
    if os.path.exists(frame):
        # The pixels as the window shows them (alpha dropped), read by Pillow.
        probe = subprocess.run([pil_python, "-c", """
import sys, json
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
sx, sy, tx, ty = (int(v) for v in sys.argv[2:6])
red = image.getpixel((sx + 4, sy + 4))
band = image.getpixel((sx + 12, sy + 11))
text = [image.getpixel((x, y)) for x in range(tx, tx + 48) for y in range(ty, ty + 20)]
bright = sum(1 for p in text if min(p) > 200)
print(json.dumps({"red": red, "band": band, "bright": bright, "size": image.size}))
""", frame, *map(str, SPRITE_AT + TEXT_AT)], capture_output=True, text=True, check=True)
        seen = json.loads(probe.stdout)
        check("the sprite's red where it stands", seen["red"][0] > 180 and max(seen["red"][1:]) < 80, seen)
        check("the sprite's blue band", seen["band"][2] > 180 and max(seen["band"][:2]) < 80, seen)
        check("the text's white strokes", seen["bright"] >= 30, seen)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("first game: packed, played headless through run.sh, its frame shows the sprite and the text")
