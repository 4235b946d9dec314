#!/usr/bin/env python3
"""A packed game whose assets layer places two sequences, drawn on lavapipe (--headless
--prefer-render-backend=vulkan):

- seq_pix, still: a 16 x 16 red sprite at (100, 50) scaled 2, the same turned 90 degrees, a clip mask whose
  32 x 32 magenta mask at (200, 200) shows a 64 x 64 blue subject at (184, 184) only inside itself, and after it
  a second clip mask at (250, 200) whose orange subject also covers the first one's: it shows only inside its
  own mask;
- seq_show, 60 frames looping: a green sprite whose position, rotation and scale run along linear tracks, a
  nested looping sequence moving a cyan sprite (its sequence track holding a red graphic sub-track of its own),
  a clip mask over a moving yellow subject and a wrapped text of two full blocks cut to its frame.

The back buffer captured after frames 10 and 40 (ZT_CAPTURE_FRAMES) must equal, by compare -metric AE -fuzz 1%,
the frames draw_reference.py draws for those heads; the pixel cases are also checked region by region, so that
a miss names its case. The same game then runs clean with --norendering.

A hostile game follows: 30 clip masks nested in each other (as deep as the reader takes them), a clip mask without a subject, keys naming a
sprite, a sequence and a font that do not exist, all on one layer, and a green sprite element on the layer
above: nothing of the sequences may show, and the sprite must draw whole (no stencil state left behind), with
no sanitizer report.

usage: sequence_drawing_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, pack_project, step_counter, step_counter_create  # noqa: E402
import draw_reference as ref  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LAST_STEP = 45
# The element's head moves before the layer is drawn, from the first step on: the frame drawn at step n shows
# head n.
CAPTURES = (10, 40)

CONTROLLER = step_counter("controller_step", LAST_STEP, 0) + step_counter_create("controller_create")


def keyframes(*keys):
    return {"keyframes": list(keys)}


def real_track(name, kind, keys, linear=False):
    """keys: (frame, values); one channel per value."""
    return {"modelName": "ZTRealTrack", "name": name, "builtinName": kind, "interpolation": 1 if linear else 0,
            "keyframes": keyframes(*({"key": frame, "length": 1, "channels": [
                {"type": "RealKeyframe", "key": c, "realValue": v} for c, v in enumerate(values)]}
                for frame, values in keys))}


POSITION, SCALE, ROTATION, FRAME_SIZE = 14, 15, 8, 20


def graphic(sprite, length, *params):
    return {"modelName": "ZTGraphicTrack", "name": sprite,
            "keyframes": keyframes({"key": 0, "length": length, "channels": [
                {"type": "AssetSpriteKeyframe", "assetIndex": sprite}]}),
            "tracks": list(params)}


def clip_mask(mask, subject):
    return {"modelName": "ZTClipMaskTrack", "name": "clip", "tracks": [
        {"modelName": "ZTClipMask_Mask", "name": "mask", "tracks": [mask]},
        {"modelName": "ZTClipMask_Subject", "name": "subject", "tracks": [subject]}]}


def still(values):
    return [(0, values)]


def project():
    pix = {"length": 1000, "playback": 1, "playbackSpeed": 1, "playbackSpeedType": 1, "tracks": [
        graphic("spr_red", 1000, real_track("position", POSITION, still((100, 50))),
                real_track("scale", SCALE, still((2, 2)))),
        graphic("spr_red", 1000, real_track("position", POSITION, still((100, 50))),
                real_track("rotation", ROTATION, still((90,)))),
        # Listed before the blue clip, so drawn after it (the front of the list draws first).
        clip_mask(graphic("spr_mask", 1000, real_track("position", POSITION, still(ref.SECOND_MASK_AT))),
                  graphic("spr_orange", 1000, real_track("position", POSITION, still(ref.ORANGE_AT)))),
        clip_mask(graphic("spr_mask", 1000, real_track("position", POSITION, still((200, 200)))),
                  graphic("spr_blue", 1000, real_track("position", POSITION, still((184, 184))))),
    ]}
    inner = {"length": ref.INNER_LENGTH, "playback": 1, "playbackSpeed": 1, "playbackSpeedType": 1, "tracks": [
        graphic("spr_cyan", ref.INNER_LENGTH, real_track("position", POSITION, ref.CYAN_POSITION, True))]}
    show = {"length": ref.SHOW_LENGTH, "playback": 1, "playbackSpeed": 1, "playbackSpeedType": 1, "tracks": [
        graphic("spr_green", ref.SHOW_LENGTH,
                real_track("position", POSITION, ref.WALKER_POSITION, True),
                real_track("rotation", ROTATION, ref.WALKER_ROTATION, True),
                real_track("scale", SCALE, ref.WALKER_SCALE, True)),
        {"modelName": "ZTSequenceTrack", "name": "inner",
         "keyframes": keyframes({"key": 0, "length": ref.SHOW_LENGTH, "channels": [
             {"type": "AssetSequenceKeyframe", "assetIndex": "seq_inner"}]}),
         "tracks": [real_track("position", POSITION, still(ref.INNER_AT)),
                    graphic("spr_red", ref.SHOW_LENGTH, real_track("position", POSITION, still(ref.INNER_OWN_AT)))]},
        clip_mask(graphic("spr_mask", ref.SHOW_LENGTH, real_track("position", POSITION, still(ref.SHOW_MASK_AT))),
                  graphic("spr_yellow", ref.SHOW_LENGTH,
                          real_track("position", POSITION, ref.YELLOW_POSITION, True))),
        {"modelName": "ZTTextTrack", "name": "label",
         "keyframes": keyframes({"key": 0, "length": ref.SHOW_LENGTH, "channels": [
             {"type": "AssetTextKeyframe", "text": ref.TEXT, "wrap": True, "fontIndex": "fnt_block"}]}),
         "tracks": [real_track("position", POSITION, still(ref.TEXT_AT)),
                    real_track("frameSize", FRAME_SIZE, still(ref.TEXT_FRAME))]},
    ]}
    return {
        "name": "Sequence Drawing",
        "width": ref.W,
        "height": ref.H,
        "scripts": [{"source": "controller.zasm"}],
        "fonts": [{"name": "fnt_block", "file": "DejaVuSans.ttf", "size": ref.TEXT_SIZE, "first": 32, "last": 0x2588}],
        "sprites": [{"name": name, "frames": [name + ".png"]} for name in ref.SPRITES],
        "sequences": [{"name": "seq_inner", "data": inner}, {"name": "seq_pix", "data": pix},
                      {"name": "seq_show", "data": show}],
        "objects": [{"name": "obj_controller", "events": [{"event": "ev_create", "function": "controller_create"},
                                                          {"event": "ev_step", "function": "controller_step"}]}],
        "rooms": [{
            "name": "rm_show", "width": ref.W, "height": ref.H,
            "layers": [
                {"name": "Control", "type": "instances", "depth": 0,
                 "instances": [{"object": "obj_controller", "x": 0, "y": 0}]},
                {"name": "Assets", "type": "assets", "depth": 100,
                 "sequences": [{"sequence": "seq_pix"}, {"sequence": "seq_show"}]},
                # Black over the whole room each frame, under everything.
                {"name": "Back", "type": "background", "depth": 200, "colour": 0xFF000000},
            ],
        }],
    }


def hostile_project():
    deep = graphic("spr_red", 1000, real_track("position", POSITION, still((10, 10))))
    # The reader takes track records 64 deep at most: each level is a clip and its subject.
    for _ in range(30):
        deep = clip_mask(graphic("spr_mask", 1000), deep)
    missing = {"length": 1000, "playback": 1, "playbackSpeed": 1, "playbackSpeedType": 1, "tracks": [
        deep,
        {"modelName": "ZTClipMaskTrack", "name": "no subject", "tracks": [
            {"modelName": "ZTClipMask_Mask", "name": "mask", "tracks": [graphic("spr_mask", 1000)]}]},
        {"modelName": "ZTGraphicTrack", "name": "no sprite", "keyframes": keyframes({"key": 0, "length": 1000,
         "channels": [{"type": "AssetSpriteKeyframe", "assetIndex": 999}]})},
        {"modelName": "ZTSequenceTrack", "name": "no sequence", "keyframes": keyframes({"key": 0, "length": 1000,
         "channels": [{"type": "AssetSequenceKeyframe", "assetIndex": 999}]})},
        {"modelName": "ZTTextTrack", "name": "no font", "keyframes": keyframes({"key": 0, "length": 1000, "channels": [
            {"type": "AssetTextKeyframe", "text": "a text in no font", "wrap": True, "fontIndex": 999}]}),
         "tracks": [real_track("frameSize", FRAME_SIZE, still((4, 4))),
                    real_track("position", POSITION, still((200, 10)))]},
    ]}
    game = project()
    game["name"] = "Hostile Sequences"
    game["sequences"] = [{"name": "seq_hostile", "data": missing}]
    game["rooms"][0]["layers"] = [
        game["rooms"][0]["layers"][0],
        {"name": "Above", "type": "assets", "depth": 50,
         "sprites": [{"sprite": "spr_green", "x": HOSTILE_GREEN[0], "y": HOSTILE_GREEN[1]}]},
        {"name": "Assets", "type": "assets", "depth": 100, "sequences": [{"sequence": "seq_hostile"}]},
        game["rooms"][0]["layers"][2],
    ]
    return game


HOSTILE_GREEN = (100, 100)

# A clip mask whose subject holds a clip mask of its own (a 16 x 16 mask inside it, the mask sprite scaled 0.5,
# over a cyan subject) and then a 32 x 32 green sprite over the whole 32 x 32 outer mask. The inner level's
# passes write no colour; its clear pass must leave the outer mask marked for the green drawn after it.
NESTED_AT, INNER_MASK_AT = (40, 40), (48, 48)


def nested_project():
    inner = clip_mask(graphic("spr_mask", 1000, real_track("position", POSITION, still(INNER_MASK_AT)),
                              real_track("scale", SCALE, still((0.5, 0.5)))),
                      graphic("spr_cyan", 1000, real_track("position", POSITION, still(INNER_MASK_AT)),
                              real_track("scale", SCALE, still((2, 2)))))
    green = graphic("spr_green", 1000, real_track("position", POSITION, still(NESTED_AT)),
                    real_track("scale", SCALE, still((2, 2))))
    outer = {"modelName": "ZTClipMaskTrack", "name": "clip", "tracks": [
        {"modelName": "ZTClipMask_Mask", "name": "mask",
         "tracks": [graphic("spr_mask", 1000, real_track("position", POSITION, still(NESTED_AT)))]},
        # The front of the sub-track list, the last listed, draws first: the inner clip, then the green sprite.
        {"modelName": "ZTClipMask_Subject", "name": "subject", "tracks": [green, inner]}]}
    game = project()
    game["name"] = "Nested Clip Masks"
    game["sequences"] = [{"name": "seq_nested", "data": {"length": 1000, "playback": 1, "playbackSpeed": 1,
                                                         "playbackSpeedType": 1, "tracks": [outer]}}]
    game["rooms"][0]["layers"][1]["sequences"] = [{"sequence": "seq_nested"}]
    return game


def region(picture, x0, y0, x1, y1):
    """Pixels x0..x1, y0..y1 inclusive."""
    return picture[y0:y1 + 1, x0:x1 + 1]


def check_pixel_cases(picture, frame):
    red, blue, magenta = np.array([255, 0, 0]), np.array([0, 0, 255]), np.array([255, 0, 255])
    tag = " (frame %d)" % frame
    check("scale 2: red over 100-131 x 50-81" + tag, (region(picture, 100, 50, 131, 81) == red).all())
    check("scale 2: nothing red just past it" + tag,
          not (region(picture, 132, 50, 140, 81) == red).all(axis=-1).any() and
          not (region(picture, 100, 82, 131, 90) == red).all(axis=-1).any())
    check("turned 90: red over 100-115 x 34-49" + tag, (region(picture, 100, 34, 115, 49) == red).all())
    check("turned 90: nothing red beside it" + tag,
          not (region(picture, 116, 34, 131, 49) == red).all(axis=-1).any())
    check("clip: blue over 200-231" + tag, (region(picture, 200, 200, 231, 231) == blue).all())
    outside = np.ones(picture.shape[:2], bool)
    outside[200:232, 200:232] = False
    check("clip: no blue outside the mask" + tag, not ((picture == blue).all(axis=-1) & outside).any())
    check("clip: no mask colour anywhere" + tag, not (picture == magenta).all(axis=-1).any())
    orange = np.array([255, 128, 0])
    inside = np.zeros(picture.shape[:2], bool)
    sx, sy = ref.SECOND_MASK_AT
    inside[sy:sy + 32, sx:sx + 32] = True
    check("second clip: orange inside its mask" + tag, (region(picture, sx, sy, 279, sy + 31) == orange).all())
    check("second clip: no orange outside its mask, where the first clip's subject was drawn" + tag,
          not ((picture == orange).all(axis=-1) & ~inside).any())


with tempfile.TemporaryDirectory() as work:
    for name, (w, h, colour) in ref.SPRITES.items():
        Image.new("RGBA", (w, h), colour + (255,)).save(os.path.join(work, name + ".png"))
    with open(os.path.join(work, "controller.zasm"), "w") as f:
        f.write(CONTROLLER)
    shutil.copy(FACE, os.path.join(work, "DejaVuSans.ttf"))
    wad = pack_project(ztpack, work, project(), "show.wad")
    if wad is not None:
        quiet = subprocess.run([tessalune, "--headless", "--norendering", "--wad=" + wad], cwd=work,
                               env=dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=work),
                               capture_output=True, text=True, timeout=300)
        check("--norendering: exit code 0", quiet.returncode == 0,
              "exit %d\n%s" % (quiet.returncode, (quiet.stdout + quiet.stderr)[-3000:]))
        check("--norendering: no sanitizer report", "Sanitizer" not in quiet.stderr, quiet.stderr[-3000:])

        require_lavapipe()
        for frame in CAPTURES:
            run, output, captured = capture_frame(tessalune, wad, work, frame, out="out%d" % frame)
            check("frame %d: exit code 0" % frame, run.returncode == 0,
                  "exit %d\n%s" % (run.returncode, output[-3000:]))
            check("frame %d: no device errors" % frame, not device_errors(output), output[-3000:])
            check("frame %d: no sanitizer report" % frame, "Sanitizer" not in output, output[-3000:])
            check("frame %d is captured" % frame, os.path.exists(captured), output[-3000:])
            if not os.path.exists(captured):
                continue
            picture = np.asarray(Image.open(captured).convert("RGB"))
            check_pixel_cases(picture, frame)
            expected = os.path.join(work, "expected%d.png" % frame)
            Image.fromarray(ref.expected_frame(frame, FACE), "RGB").save(expected)
            differing = pixels_differing(captured, expected, "-alpha", "off")
            check("frame %d is the reference's frame" % frame, differing == "0", differing)

    hostile = pack_project(ztpack, work, hostile_project(), "hostile.wad")
    if hostile is not None:
        run, output, captured = capture_frame(tessalune, hostile, work, 3, out="hostile")
        check("hostile: exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-6000:]))
        check("hostile: no sanitizer report", "Sanitizer" not in output, output[-3000:])
        check("hostile: frame 3 is captured", os.path.exists(captured), output[-3000:])
        if os.path.exists(captured):
            picture = np.asarray(Image.open(captured).convert("RGB"))
            green = np.zeros(picture.shape[:2], bool)
            gx, gy = HOSTILE_GREEN
            green[gy:gy + 16, gx:gx + 16] = True
            check("hostile: the sprite above draws whole", (picture[green] == [0, 255, 0]).all())
            lit = picture.any(axis=-1) & ~green
            check("hostile: nothing of the sequences shows", not lit.any(), "%d pixels lit" % lit.sum())

    nested = pack_project(ztpack, work, nested_project(), "nested.wad")
    if nested is not None:
        run, output, captured = capture_frame(tessalune, nested, work, 3, out="nested")
        check("nested: exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
        check("nested: frame 3 is captured", os.path.exists(captured), output[-3000:])
        if os.path.exists(captured):
            picture = np.asarray(Image.open(captured).convert("RGB"))
            x, y = NESTED_AT
            area = np.zeros(picture.shape[:2], bool)
            area[y:y + 32, x:x + 32] = True
            green = (picture == [0, 255, 0]).all(axis=-1)
            cyan = (picture == [0, 255, 255]).all(axis=-1)
            print("nested: %d green and %d cyan pixels of 1024 in the outer mask" % ((green & area).sum(),
                                                                                    (cyan & area).sum()))
            check("nested: the outer subject's green stays wherever the inner clip shows nothing",
                  (green | cyan)[area].all(), "%d of 1024 pixels green or cyan" % (green | cyan)[area].sum())
            check("nested: nothing shows outside the outer mask", not picture[~area].any(),
                  "%d pixels lit" % picture[~area].any(axis=-1).sum())

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
