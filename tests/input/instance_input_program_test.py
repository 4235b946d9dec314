#!/usr/bin/env python3
"""The program on a private X server plays a packed game with one 32 x 32 instance at (32, 32), whose object
prints its any-key press (the key and the keyboard string; Escape too), left press and global left press, tap
and global tap (with the tap count from event_data) and wheel-up events with show_debug_message, and ends the
game on Escape. Its step event prints "ready" at the first step that finds the window focused, and its create
event sets the drag time to 60 s, so that a held press is a tap however slowly the game steps. xdotool maps
and focuses the window; once the game prints "ready" the test presses Z, types "a" and "b", presses and
releases the left button at (40, 40), over the instance's sprite box, clicks button 4 (the wheel up), then
presses Escape, each input only after the game has printed the event of the one before. The printed lines
must be those events in that order.

usage: instance_input_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import OutputLines, check, failures, find_window, start_xvfb, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = (os.path.abspath(path) for path in sys.argv[1:3])
for tool in ("Xvfb", "xdotool"):
    if shutil.which(tool) is None:
        sys.exit(f"{tool} is not installed")


def png(width, height):
    """An opaque white RGBA image."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff" * (4 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


functions = []


def handler(name, line, *message):
    f = ZtirFunction(name, location=("input.zasm", line))
    f.call("show_debug_message", *[m(f) if callable(m) else m for m in message])
    functions.append(f)


handler("on_key", 1, "press {0} {1}", lambda f: f.get("%global", "keyboard_key"),
        lambda f: f.get("%global", "keyboard_string"))
handler("on_left_press", 30, "left press")
handler("on_global_left_press", 40, "global left press")
handler("on_tap", 50, "tap {0}", lambda f: f.call("ds_map_find_value", f.get("%global", "event_data"), "tapcount"))
handler("on_global_tap", 60, "global tap {0}", lambda f: f.call("ds_map_find_value", f.get("%global", "event_data"), "tapcount"))
handler("on_wheel_up", 80, "wheel up")
quit_game = ZtirFunction("on_escape", location=("input.zasm", 100))
quit_game.call("game_end", 0)
functions.append(quit_game)

# The create event: a drag only after 60 s held, and no "ready" said yet. The step event: "ready" once, at the
# first step whose window has the input focus.
READY_EVENTS = """
.function on_create ztl
.location "input.zasm" 110
.reg %self
.reg %other
.reg %global
.temp %v
.temp %t
.const #said name "said_ready"
.const #no bool false
.const #drag_time link "gesture_drag_time"
.const #seconds real 60
.block
  ldc %v, #no
  pset %v, %self, #said
  ldc %v, #seconds
  static_call %t, #drag_time, %self, %v
  retv

.function on_step ztl
.location "input.zasm" 120
.reg %self
.reg %other
.reg %global
.temp %v
.temp %t
.const #said name "said_ready"
.const #focus link "window_has_focus"
.const #log link "show_debug_message"
.const #ready string "ready"
.const #yes bool true
.block
  pget %v, %self, #said
  tocc %v
  bt @done
.block
  static_call %v, #focus, %self
  tocc %v
  bf @done
.block
  ldc %v, #yes
  pset %v, %self, #said
  ldc %v, #ready
  static_call %t, #log, %self, %v
.block @done
  retv
"""

PROJECT = {
    "name": "InstanceInput",
    "scripts": [{"source": "input.zasm"}],
    "sprites": [{"name": "spr_box", "frames": ["box.png"], "bBoxMode": 1}],
    "objects": [{
        "name": "obj_box", "sprite": "spr_box",
        "events": [
            {"event": "ev_create", "function": "on_create"},
            {"event": "ev_step", "function": "on_step"},
            {"event": "ev_keypress", "subtype": 1, "function": "on_key"},  # vk_anykey
            {"event": "ev_keypress", "subtype": 27, "function": "on_escape"},  # vk_escape
            {"event": "ev_mouse", "subtype": 4, "function": "on_left_press"},
            {"event": "ev_mouse", "subtype": 53, "function": "on_global_left_press"},
            {"event": "ev_gesture", "subtype": 0, "function": "on_tap"},
            {"event": "ev_gesture", "subtype": 64, "function": "on_global_tap"},
            {"event": "ev_mouse", "subtype": 60, "function": "on_wheel_up"},  # the wheel turned up
        ],
    }],
    "rooms": [{
        "name": "rm_input", "width": 320, "height": 240,
        "layers": [{"name": "Instances", "type": "instances",
                    "instances": [{"object": "obj_box", "x": 32, "y": 32}]}],
    }],
}

server, display = start_xvfb()

output = ""
try:
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11")
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "input.zasm"), "w") as f:
            f.write("\n".join(fn.text() for fn in functions) + READY_EVENTS)
        with open(os.path.join(folder, "box.png"), "wb") as f:
            f.write(png(32, 32))
        pack, wad = run_ztpack(ztpack, folder, PROJECT, "input.wad")
        if pack.returncode != 0:
            sys.exit(f"packing failed: {pack.stderr}")
        game = subprocess.Popen([tessalune, f"--wad={wad}"], cwd=folder, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        window = find_window(game, env, pause=0.01)
        check("the game window appeared", window is not None)
        output = OutputLines(game.stdout)
        printed = output.printed

        def xdotool(*command):
            done = subprocess.run(["xdotool", *command], env=env, capture_output=True, text=True)
            check(f"xdotool {command[0]}", done.returncode == 0, done.stderr.strip())

        sent_all = False
        if window is not None:
            xdotool("windowmap", "--sync", window, "windowfocus", "--sync", window)
            ready = printed("ready")
            check("the game found its window focused", ready, output.text())
            # Each input waits for the event of the one before, so that none shares a step with the next: two
            # keys in one step print one press, and a button pressed and released within one step is never
            # seen held, so makes no tap.
            inputs = ((["key", "z"], "press 90 "), (["type", "a"], "press 65 "), (["type", "b"], "press 66 "),
                      (["mousemove", "--window", window, "40", "40"], None),
                      (["mousedown", "1"], "global left press"), (["mouseup", "1"], "global tap "),
                      (["click", "4"], "wheel up"), (["key", "Escape"], None))
            for command, event in inputs if ready else ():
                xdotool(*command)
                if event is not None and not printed(event):
                    check(f"the game printed {event.strip()!r}", False, output.text())
                    break
            else:
                sent_all = ready
        try:
            game.wait(timeout=60 if sent_all else 0.1)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()
            check("the game ended on Escape", False, output.text())
        output.join(timeout=10)
        output = output.text()
        check("exit code", game.returncode == 0, f"{game.returncode}\n{output}")
finally:
    server.terminate()
    server.wait()

printed = [line for line in output.splitlines() if line.split(" ")[0] in ("press", "left", "tap", "global", "wheel")]
EXPECTED = ["press 90 z", "press 65 za", "press 66 zab", "left press", "global left press", "tap 1", "global tap 1",
            "wheel up", "press 27 zab"]
check("printed events", printed == EXPECTED, f"\n--- expected\n{EXPECTED}\n--- got\n{output}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("\n".join(printed))
