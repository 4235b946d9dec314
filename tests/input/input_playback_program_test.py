#!/usr/bin/env python3
"""A packed game plays back a recording built here with struct from the documented layout, without a
window (--norendering, where no SDL event is pumped). The recording sits in the bundle folder (assets/ of
the working directory). The object's create event starts the playback; its begin step counts steps; its step event prints
what the replayed input left in the input state (a key press, the keyboard string, a pad button press, the
wheel) and its async system event the gamepad event, each with the step count; the wheel ends the game.
The create event also prints mouse button constants: the core group's mb_left and the input family's
additions.

Also: a recording whose header claims more events than it holds is reported as damaged, the events before
the damage still take effect, and the game goes on and ends by itself.

usage: input_playback_program_test.py TESSALUNE ZTPACK"""
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = (os.path.abspath(path) for path in sys.argv[1:3])

GP_FACE1 = 32769


def recording(frames, events, claimed=None):
    """Magic, a generator block of zeros, the counts, then (frame, kind, payload bytes) records."""
    data = struct.pack("<I", 0x0A0A0101) + bytes(72)
    data += struct.pack("<QQ", frames, len(events) if claimed is None else claimed)
    for frame, kind, payload in events:
        data += struct.pack("<QB", frame, kind) + payload
    return data


EVENTS = [
    (0, 0, struct.pack("<i", 65)),                    # key 65 down
    (1, 7, b"a\0"),                                   # text "a"
    (2, 8, struct.pack("<iiii", 0, 15, 6, 1)),        # pad 0 connected
    (3, 11, struct.pack("<ii", 0, GP_FACE1)),         # pad 0 face 1 down
    (4, 5, struct.pack("<iff", 0, 0.0, 1.0)),         # wheel one step up
]


def function(name):
    """A function of blocks on the shared Function: equal constants are one and numbers are reals."""
    return ZtirFunction(name, shared_consts=True, reals=True, entry="entry")


def game_functions(file_name):
    create = function("on_create")
    create.set("%self", "steps", 0)
    create.call("debug_input_playback", file_name)
    # The mouse button group keeps what the core constants gave it and gains the side buttons.
    group = create.get("%global", "ZTMouseButton")
    create.call("show_debug_message", "constants {0} {1} {2} {3}", create.get("%global", "mb_left"),
                create.get("%global", "mb_side1"), create.get(group, "mb_left"), create.get(group, "m_scroll_up"))

    begin = function("on_begin_step")
    n = begin.get("%self", "steps")
    one = begin.operand(1)
    more = begin.temp()
    begin.emit("add %s, %s, %s" % (more, n, one))
    begin.set("%self", "steps", more)

    step = function("on_step")
    steps = step.get("%self", "steps")
    step.when(step.call("keyboard_check_pressed", 65), "key",
              lambda: step.call("show_debug_message", "{0} pressed 65", steps))
    typed = step.get("%global", "keyboard_string")
    step.when(step.call("string_length", typed), "text", lambda: (
        step.call("show_debug_message", "{0} string {1}", steps, typed),
        step.set("%global", "keyboard_string", "")))
    step.when(step.call("gamepad_button_check_pressed", 0, GP_FACE1), "pad",
              lambda: step.call("show_debug_message", "{0} face1 pressed", steps))

    def wheel():
        step.call("show_debug_message", "{0} wheel up", steps)
        step.call("game_end", 0)
    step.when(step.call("mouse_wheel_up"), "wheel", wheel)
    # A game whose input never comes ends anyway.
    step.emit("gt %s, %s" % (steps, step.operand(12)))
    step.when(None, "late", lambda: (step.call("show_debug_message", "{0} no more input", steps),
                                     step.call("game_end", 0)))

    system = function("on_async_system")
    load = system.get("%global", "async_load")
    system.call("show_debug_message", "{0} {1} {2}", system.get("%self", "steps"),
                system.call("ds_map_find_value", load, "event_type"),
                system.call("ds_map_find_value", load, "pad_index"))
    return [create, begin, step, system]


PROJECT = {
    "name": "InputPlayback",
    "scripts": [{"source": "game.zasm"}],
    "objects": [{
        "name": "obj_player",
        "events": [
            {"event": "ev_create", "function": "on_create"},
            {"event": "ev_step_begin", "function": "on_begin_step"},
            {"event": "ev_step_normal", "function": "on_step"},
            {"event": "ev_other", "subtype": 75, "function": "on_async_system"},
        ],
    }],
    "rooms": [{
        "name": "rm_play", "width": 64, "height": 64,
        "layers": [{"name": "Instances", "type": "instances", "instances": [{"object": "obj_player", "x": 0, "y": 0}]}],
    }],
}


def run_game(folder, recording_bytes):
    with open(os.path.join(folder, "game.zasm"), "w") as f:
        f.write("".join(fn.text() for fn in game_functions("input.rec")))
    os.makedirs(os.path.join(folder, "assets"))
    with open(os.path.join(folder, "assets", "input.rec"), "wb") as f:
        f.write(recording_bytes)
    pack, wad = run_ztpack(ztpack, folder, PROJECT, "game.wad")
    if pack.returncode != 0:
        sys.exit(f"packing failed: {pack.stderr}")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", XDG_DATA_HOME=os.path.join(folder, "save"))
    return subprocess.run([tessalune, "--norendering", f"--wd={folder}", f"--wad={wad}"], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=60)


with tempfile.TemporaryDirectory() as folder:
    run = run_game(folder, recording(6, EVENTS))
    check("exit code", run.returncode == 0, f"{run.returncode}\n{run.stdout}\n{run.stderr}")
    printed = [line for line in (run.stdout + run.stderr).splitlines() if line[:1].isdigit()]
    expected = ["1 pressed 65", "2 string a", "3 gamepad discovered 0", "4 face1 pressed", "5 wheel up"]
    check("printed per step", printed == expected, f"\n--- expected\n{expected}\n--- got\n{run.stdout}{run.stderr}")
    check("constants", "constants 1 4 1 40964" in run.stderr + run.stdout, run.stderr)

with tempfile.TemporaryDirectory() as folder:
    # Two records where the header claims five: the key and the text play, then the damage is reported.
    run = run_game(folder, recording(6, EVENTS[:2], claimed=5))
    output = run.stdout + run.stderr
    check("damaged: exit code", run.returncode == 0, f"{run.returncode}\n{output}")
    damaged_at = 92 + 13 + 11
    check("damaged: reported", f"Input playback: input.rec is damaged at byte {damaged_at}" in output, output)
    printed = [line for line in (run.stdout + run.stderr).splitlines() if line[:1].isdigit()]
    expected = ["1 pressed 65", "2 string a", "13 no more input"]
    check("damaged: earlier events kept", printed == expected, f"\n--- expected\n{expected}\n--- got\n{printed}\n{output}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("input playback: ok")
