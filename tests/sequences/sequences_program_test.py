#!/usr/bin/env python3
"""A packed game with an animation curve (ac_ease: a Bezier "x" and a linear "y"), a sequence (seq_walk: a
graphic track with a position sub-track whose keys name ac_ease and embed a curve, message events and
moments) placed on an assets layer, and a sprite with a sequence of its own. It prints the sequence's asset
type, the curve ids that exist (the embedded curve after the record), the embedded curve's value, the placed
element's type, the sprite's origin taken from its sequence and ac_ease's channels at 0, 0.5 and 1. The
program's standard output must equal the text curve_oracle.py makes from the same curves.

usage: sequences_program_test.py TESSALUNE ZTPACK CURVE_ORACLE"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, check_standard_output, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import curve_oracle  # noqa: E402

tessalune, ztpack, oracle = sys.argv[1], sys.argv[2], sys.argv[3]
TEMPS = ("r", "u", "v", "text", "channel", "layer", "elements")


def png(width, height):
    """An opaque white RGBA image."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\xff" * (4 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def curve_data(channels):
    return {"channels": [{"name": name, "function": kind, "iterations": iterations,
                          "points": [dict(zip(("x", "value", "tx0", "ty0", "tx1", "ty1"), p)) for p in points]}
                         for name, kind, iterations, points in channels]}


def message(f, label, register):
    """Prints "<label> <register>" on standard output, the value as string_format gives it."""
    f.call("string_format", register, 0, 6 if label.startswith(("ac_ease", "embedded", "curve 0 x")) else 0,
           into="%text")
    f.call("string_trim", "%text", into="%text")
    f.call("show_message", "%s {0}" % label, "%text", into="%u")


g = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
g.call("asset_get_type", "@seq_walk", into="%v")
message(g, "type", "%v")
g.call("string", "@ac_ease", into="%text")
g.call("show_message", "ac_ease {0}", "%text", into="%u")
g.call("animcurve_get_channel", 0, "x", into="%channel")
g.call("animcurve_channel_evaluate", "%channel", 0.5, into="%v")
message(g, "curve 0 x 0.5", "%v")
for curve in range(3):
    g.call("animcurve_exists", curve, into="%v")
    g.call("real", "%v", into="%v")
    message(g, "curve %d exists" % curve, "%v")
g.call("animcurve_get_channel", 1, 0, into="%channel")
g.call("animcurve_channel_evaluate", "%channel", 0.5, into="%v")
message(g, "embedded 0.5", "%v")
g.call("layer_get_id", "Assets", into="%layer")
g.call("layer_get_all_elements", "%layer", into="%elements")
g.call("array_get", "%elements", 0, into="%v")
g.call("layer_get_element_type", "%v", into="%v")
message(g, "element type", "%v")
g.call("sprite_get_xoffset", "@spr_walker", into="%v")
message(g, "sprite xoffset", "%v")
for name, _, _, _ in curve_oracle.PACKED_CURVE:
    g.call("animcurve_get_channel", "@ac_ease", name, into="%channel")
    for position in curve_oracle.PACKED_POSITIONS:
        g.call("animcurve_channel_evaluate", "%channel", position, into="%v")
        message(g, "ac_ease %s %.1f" % (name, position), "%v")
g.call("game_end", 0, into="%u")
module = g.text()
module += ZtirFunction("on_moment", registers=("r",), arguments=4).text()

keyframes = lambda *frames: {"keyframes": list(frames)}  # noqa: E731
project = {
    "name": "Sequences Check",
    "scripts": [{"source": "game.zasm"}],
    "sprites": [{"name": "spr_walker", "frames": ["walker.png"],
                 "sequence": {"length": 1, "xorigin": curve_oracle.SPRITE_SEQUENCE_XORIGIN, "yorigin": 1,
                              "tracks": [{"modelName": "ZTSpriteFramesTrack", "name": "frames",
                                          "keyframes": keyframes({"key": 0, "channels": [
                                              {"type": "SpriteFrameKeyframe", "spriteFrameIndex": 0}]})}]}}],
    "animcurves": [{"name": "ac_ease", "data": curve_data(curve_oracle.PACKED_CURVE)}],
    "sequences": [{"name": "seq_walk", "data": {
        "length": 60,
        "events": keyframes({"key": 10, "channels": [{"type": "MessageEventKeyframe", "events": ["step"]}]}),
        "moments": keyframes({"key": 20, "channels": [{"type": "MomentsEventKeyframe", "events": ["on_moment"]}]}),
        "tracks": [{
            "modelName": "ZTGraphicTrack", "name": "walker",
            "keyframes": keyframes({"key": 0, "length": 60, "channels": [
                {"type": "AssetSpriteKeyframe", "assetIndex": "spr_walker"}]}),
            "tracks": [{
                "modelName": "ZTRealTrack", "name": "position", "builtinName": 14, "interpolation": 1,
                "keyframes": keyframes(
                    {"key": 0, "length": 30, "channels": [
                        {"type": "RealKeyframe", "realValue": 0, "curveIndex": "ac_ease"}]},
                    {"key": 30, "length": 30, "channels": [
                        {"type": "RealKeyframe", "realValue": 16,
                         "embeddedAnimCurve": curve_data(curve_oracle.EMBEDDED_CURVE)}]})}]}]}}],
    "objects": [{"name": "obj_check", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64, "layers": [
        {"name": "Instances", "type": "instances", "instances": [{"object": "obj_check", "x": 0, "y": 0}]},
        {"name": "Assets", "type": "assets", "depth": 100,
         "sequences": [{"name": "walk_here", "sequence": "seq_walk", "x": 32, "y": 16}]}]}],
}

expected = subprocess.run([sys.executable, oracle, "sequences"], capture_output=True, text=True, check=True).stdout
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "game.zasm"), "w") as f:
        f.write(module)
    with open(os.path.join(folder, "walker.png"), "wb") as f:
        f.write(png(4, 4))
    wad = pack_project(ztpack, folder, project, "sequences.wad")
    check("packed", wad is not None, "ztpack refused the project")
    if wad:
        check_standard_output(tessalune, wad, expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected.splitlines()))
