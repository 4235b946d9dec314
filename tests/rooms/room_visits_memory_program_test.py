#!/usr/bin/env python3
"""A long game of room changes keeps its memory flat. Room A holds what the showcase has in one room: an assets
layer with a particle system made from an asset (ps_spray) and a sequence with a graphic, an audio and a
particle-system track, crates falling onto a slab in the room's physics world and a UI layer holding an
instance; room B is plain. A persistent controller, made by room A's creation code, goes to the other room
every 30 steps and ends the game at step 20,000: 333 entries into room A, each making its room's systems anew
from the definitions. Played headless on Dawn's Null back end (--prefer-render-backend=null: the room is drawn
through the whole drawing code, nothing is rasterised, so the run takes seconds), the runtime logs its heap in
use after frames 2,000 (warm-up) and 19,999 (ZT_PEAK_MEMORY_FRAMES); the second may exceed the first by less
than 0.5 MB. Before a discarded room took its elements' particle systems with it, every entry left one
behind: 1.8 MB more over the run, about 5.4 KB a visit.

The heap in use is the allocator's own count of live blocks (in the sanitizer build AddressSanitizer's, which
counts a block as freed when it enters the quarantine), not the resident memory, which the sanitizer's
quarantine and shadow memory grow by themselves. The controller asks for a collection a step before each
measured frame, so that what the script heap has left waiting is not counted as held.

usage: room_visits_memory_program_test.py TESSALUNE ZTPACK"""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "physics"))
from program_checks import check, failures, pack_project  # noqa: E402
from sprite_png import png  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

LAST, PERIOD = 20000, 30
WARM, END = 2000, LAST - 1
ALLOWED_GROWTH = 500 * 1024
VISITS = LAST // (2 * PERIOD)

# Room A's creation code makes the persistent controller, once. The controller's end step counts the steps,
# asks for a collection before the measured frames, goes to the other room every PERIOD steps (counting the
# entries into room A) and at step LAST prints the count and the room's spray particles and ends the game.
SCRIPT = f"""
.function rm_a_start ztl
.reg %self
.reg %other
.reg %global
.temp %n
.temp %k
.temp %t
.const #zero int32 0
.const #obj_ctl name "obj_ctl"
.const #instance_number link "instance_number"
.const #instance_create_depth link "instance_create_depth"
.block
  pget %k, %global, #obj_ctl
  static_call %n, #instance_number, %self, %k
  ldc %t, #zero
  eq %n, %t
  bf @done
.block @make
  static_call %n, #instance_create_depth, %self, %t, %t, %t, %k
.block @done
  retv

.function ctl_create ztl
.reg %self
.reg %other
.reg %global
.temp %k
.const #zero int32 0
.const #steps name "steps"
.const #visits name "visits"
.block
  ldc %k, #zero
  pset %k, %global, #steps
  pset %k, %global, #visits
  retv

.function ctl_step ztl
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %k
.temp %t
.temp %r
.const #one int32 1
.const #zero int32 0
.const #period int32 {PERIOD}
.const #before_warm int32 {WARM - 1}
.const #before_end int32 {END - 1}
.const #last int32 {LAST}
.const #steps name "steps"
.const #visits name "visits"
.const #room name "room"
.const #rm_a name "rm_a"
.const #rm_b name "rm_b"
.const #label string "m: visits {{0}}"
.const #spray_label string "m: spray particles {{0}}"
.const #fx_spray name "fx_spray"
.const #part_particles_count link "part_particles_count"
.const #gc_collect link "gc_collect"
.const #room_goto link "room_goto"
.const #game_end link "game_end"
.const #show_debug_message link "show_debug_message"
.block
  pget %steps, %global, #steps
  ldc %k, #one
  add %steps, %steps, %k
  pset %steps, %global, #steps
  ldc %k, #last
  eq %steps, %k
  bf @collect_warm
.block @finish
  pget %t, %global, #visits
  ldc %k, #label
  static_call %r, #show_debug_message, %self, %k, %t
  pget %t, %global, #fx_spray
  static_call %t, #part_particles_count, %self, %t
  ldc %k, #spray_label
  static_call %r, #show_debug_message, %self, %k, %t
  ldc %k, #zero
  static_call %r, #game_end, %self, %k
  retv
.block @collect_warm
  ldc %k, #before_warm
  eq %steps, %k
  bf @collect_end
.block @collect_warm_now
  static_call %r, #gc_collect, %self
.block @collect_end
  ldc %k, #before_end
  eq %steps, %k
  bf @switch
.block @collect_end_now
  static_call %r, #gc_collect, %self
.block @switch
  ldc %k, #period
  mod %t, %steps, %k
  ldc %k, #zero
  eq %t, %k
  bf @done
.block @which
  pget %r, %global, #room
  pget %k, %global, #rm_a
  eq %r, %k
  bf @to_a
.block @to_b
  pget %k, %global, #rm_b
  static_call %r, #room_goto, %self, %k
  retv
.block @to_a
  pget %t, %global, #visits
  ldc %k, #one
  add %t, %t, %k
  pset %t, %global, #visits
  pget %k, %global, #rm_a
  static_call %r, #room_goto, %self, %k
.block @done
  retv

.function nothing ztl
.reg %self
.reg %other
.reg %global
.block
  retv
"""

ELEMENT_FLEX = {"visible": True, "anchor": 0, "stretchWidth": False, "stretchHeight": False, "tileH": False,
                "tileV": False, "keepAspect": False}
HUD = {"class": "ZTUILayer", "name": "HUD", "draw_space": 0, "visible": True,
       "flexProperties": {"alignItems": 0, "flexDirection": 0, "flexWrap": 0, "alignContent": 0, "gapRow": 0,
                          "gapColumn": 0, "justifyContent": 0, "layoutDirection": 0,
                          "paddingLeft": {"value": 8, "unit": 1}, "paddingRight": {"value": 0, "unit": 0},
                          "paddingTop": {"value": 8, "unit": 1}, "paddingBottom": {"value": 0, "unit": 0}},
       "children": [{"class": "ZTInstance", "name": "badge", "x": 0, "y": 0, "index": "obj_badge", "id": -1,
                     "compiledIndex": -1, "compiledPreCreateIndex": -1, "scaleX": 1, "scaleY": 1,
                     "imageSpeed": 1, "imageIndex": 0, "colour": -1, "rotation": 0,
                     "flexProperties": ELEMENT_FLEX}]}


def real_keys(at, x, y):
    return {"key": at, "length": 1, "channels": [{"type": "RealKeyframe", "key": 0, "realValue": x},
                                                 {"type": "RealKeyframe", "key": 1, "realValue": y}]}


SEQUENCE = {"length": 60, "playback": 1, "playbackSpeed": 1, "playbackSpeedType": 1, "tracks": [
    {"modelName": "ZTGraphicTrack", "name": "star",
     "keyframes": {"keyframes": [{"key": 0, "length": 60,
                                  "channels": [{"type": "AssetSpriteKeyframe", "assetIndex": "spr_box"}]}]},
     "tracks": [{"modelName": "ZTRealTrack", "name": "position", "builtinName": 14, "interpolation": 1,
                 "keyframes": {"keyframes": [real_keys(0, 20, 200), real_keys(59, 79, 200)]}}]},
    {"modelName": "ZTAudioTrack", "name": "beep",
     "keyframes": {"keyframes": [{"key": 0, "length": 20,
                                  "channels": [{"type": "AudioKeyframe", "soundIndex": "snd_tone"}]}]}},
    {"modelName": "ZTParticleTrack", "name": "puff",
     "keyframes": {"keyframes": [{"key": 0, "length": 60,
                                  "channels": [{"type": "AssetParticleSystemKeyframe", "assetIndex": 0}]}]}}]}

SPRAY = {"name": "spray", "mode": 0, "emitCount": 2, "texture": 1, "regionW": 4, "regionH": 4,
         "sizeMinX": 0.1, "sizeMaxX": 0.1, "sizeMinY": 0.1, "sizeMaxY": 0.1, "startColour": "0xFFFFFFFF",
         "midColour": "0xFFFFFFFF", "endColour": "0xFFFFFFFF", "lifetimeMin": 60, "lifetimeMax": 60,
         "speedMin": 0.5, "speedMax": 1, "directionMin": 60, "directionMax": 120}


def square(half):
    return [{"x": -half[0], "y": -half[1]}, {"x": half[0], "y": -half[1]}, {"x": half[0], "y": half[1]},
            {"x": -half[0], "y": half[1]}]


PROJECT = {
    "name": "Room Visits",
    "scripts": [{"source": "visits.zasm"}],
    "sprites": [{"name": "spr_box", "frames": ["box.png"], "xOrig": 8, "yOrig": 8},
                {"name": "spr_badge", "frames": ["box.png"]}],
    "sounds": [{"name": "snd_tone", "file": "tone.wav"}],
    "particle_systems": [{"name": "ps_spray", "emitters": [SPRAY]}],
    "sequences": [{"name": "seq_fx", "data": SEQUENCE}],
    "ui_layers": [{"name": "HUD", "data": HUD}],
    "objects": [
        {"name": "obj_ctl", "persistent": True, "visible": False,
         "events": [{"event": "ev_create", "function": "ctl_create"},
                    {"event": "ev_step_end", "function": "ctl_step"}]},
        {"name": "obj_box", "sprite": "spr_box",
         "physics": {"physicsShape": 1, "physicsDensity": 0.5, "physicsShapePoints": square((8, 8))},
         "events": [{"event": "ev_collision", "other": "obj_slab", "function": "nothing"},
                    {"event": "ev_collision", "other": "obj_box", "function": "nothing"}]},
        {"name": "obj_slab", "sprite": "spr_box",
         "physics": {"physicsShape": 1, "physicsDensity": 0, "physicsShapePoints": square((8, 8))}},
        {"name": "obj_badge", "sprite": "spr_badge"}],
    "rooms": [
        {"name": "rm_a", "width": 320, "height": 240, "creationCode": "rm_a_start",
         "physics": {"physicsWorld": True, "physicsWorldGravityY": 10, "physicsWorldPixToMetres": 0.1},
         "layers": [
             {"name": "Instances", "type": "instances", "instances": [
                 {"object": "obj_box", "x": 40, "y": 40}, {"object": "obj_box", "x": 60, "y": 20},
                 {"object": "obj_box", "x": 50, "y": 0}, {"object": "obj_slab", "x": 50, "y": 120}]},
             {"name": "Effects", "type": "assets", "depth": 100,
              "particle_systems": [{"system": "ps_spray", "name": "fx_spray", "x": 280, "y": 230}],
              "sequences": [{"sequence": "seq_fx", "name": "seq_el"}]},
             {"name": "Back", "type": "background", "depth": 1000, "colour": "0xFF402010"}]},
        {"name": "rm_b", "width": 320, "height": 240,
         "layers": [{"name": "Instances", "type": "instances", "instances": []},
                    {"name": "Back", "type": "background", "depth": 1000, "colour": "0xFF104020"}]}],
}


def tone(path, frequency=440, seconds=0.3, rate=48000):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * i / rate)))
                               for i in range(int(seconds * rate))))


def heap_in_use(output):
    return {int(n): int(b) for n, b in re.findall(r"Heap in use after frame (\d+): (\d+) bytes", output)}


with tempfile.TemporaryDirectory() as work:
    png(os.path.join(work, "box.png"), 16)
    tone(os.path.join(work, "tone.wav"))
    with open(os.path.join(work, "visits.zasm"), "w") as f:
        f.write(SCRIPT)
    wad = pack_project(ztpack, work, PROJECT, "visits.wad")
    if wad is not None:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VK_DRIVER_FILES")}
        env.update(SDL_AUDIODRIVER="dummy", ZT_FRAME_CLOCK="1", XDG_DATA_HOME=os.path.join(work, "saves"),
                   ZT_PEAK_MEMORY_FRAMES="%d,%d" % (WARM, END))
        run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=null", "--wad=" + wad], cwd=work, env=env, capture_output=True,
                             text=True, timeout=600)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
        check("every entry into room A", "m: visits %d\n" % VISITS in output, output[-3000:])
        # The last entry came 20 steps before the end. The element steps its system as the room is drawn: 19
        # times since (the last step ends the game before its drawing), 2 particles each.
        check("the room's particle system streams", "m: spray particles 38\n" in output, output[-3000:])
        check("no sanitizer report", "Sanitizer" not in output, output[-3000:])
        heap = heap_in_use(output)
        check("both figures are logged", WARM in heap and END in heap, output[-3000:])
        if WARM in heap and END in heap:
            growth = heap[END] - heap[WARM]
            print("heap in use: %d bytes after frame %d, %d after frame %d (%+d)" % (heap[WARM], WARM, heap[END],
                                                                                  END, growth))
            check("the heap grows by less than 0.5 MB from frame %d to frame %d" % (WARM, END),
                  growth < ALLOWED_GROWTH, "%+d bytes" % growth)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
