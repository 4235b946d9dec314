#!/usr/bin/env python3
"""ztpack's curves, sequences, timelines and sprite sequences: a project with every key kind, nested, grouped
and linked tracks, owned and embedded curves, message events, moments and event scripts is packed, read back
by seqn_parser.py and compared with what the project file says (names resolved to archive indexes, defaults
filled in, as tools/ztpack/README.md documents them). Then a table of broken projects: each gives exit status
1 and one error line naming the field and the reason.

usage: ztpack_sequences_test.py ZTPACK"""
import copy
import os
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
import seqn_parser  # noqa: E402
from program_checks import check, failures, pack_project, run_ztpack  # noqa: E402

ztpack = sys.argv[1]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\xff" * 8 for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


MODULE = "".join(".function %s ztl\n.reg %%self\n.reg %%other\n.reg %%global\n.block\n  retv\n" % name
                 for name in ("fn_a", "fn_b"))

CURVE = {"graphType": 2, "channels": [
    {"name": "x", "function": "bezier", "iterations": 8,
     "points": [{"x": 0, "value": 1, "tx1": 0.25, "ty1": -1}, {"x": 1, "value": 2.5, "tx0": -0.1}]},
    {"name": "y", "function": 1, "points": []}]}
kf = lambda key, *channels, **more: dict(key=key, channels=list(channels), **more)  # noqa: E731
frames = lambda *k: {"keyframes": list(k)}  # noqa: E731

SEQ_ALL = {
    "length": 48, "playback": 1, "playbackSpeed": 24, "playbackSpeedType": 1, "xorigin": 12.7, "yorigin": -3.5,
    "volume": 0.5, "width": 64, "height": 32,
    "events": frames(kf(4, {"type": "MessageEventKeyframe", "events": ["hello", "world"]})),
    "moments": frames(kf(8, {"type": "MomentsEventKeyframe", "events": ["fn_b"]}), kf(9, {"type": "MomentsEventKeyframe", "events": []})),
    "eventToFunction": [{"eventId": 3, "scriptIndex": "fn_a"}, {"eventId": -1, "scriptIndex": 1}],
    "tracks": [
        {"modelName": "ZTGraphicTrack", "name": "g", "traits": 2, "ownedResourceModels": [CURVE],
         "keyframes": frames(kf(0, {"type": "AssetSpriteKeyframe", "assetIndex": "spr_a"}, length=20, stretch=True)),
         "tracks": [
             {"modelName": "ZTRealTrack", "name": "pos", "builtinName": 14, "interpolation": 1,
              "keyframes": frames(kf(0, {"type": "RealKeyframe", "realValue": 2.5, "curveIndex": "ac_b"}),
                                  kf(10, {"type": "RealKeyframe", "key": 1, "realValue": -1, "embeddedAnimCurve": CURVE}))},
             {"modelName": "ZTColourTrack", "name": "col", "isCreationTrack": True,
              "keyframes": frames(kf(0, {"type": "ColourKeyframe", "color": "0x80402010",
                                         "embeddedAnimCurve": CURVE, "isCurveEmbedded": False, "curveIndex": 5}))}]},
        {"modelName": "ZTTextTrack", "name": "text", "keyframes": frames(kf(0, {
            "type": "AssetTextKeyframe", "text": "hi", "wrap": True, "alignment": 258, "fontIndex": 2, "wrapMode": 3,
            "origin": 4}))},
        {"modelName": "ZTBoolTrack", "name": "bool", "keyframes": frames(
            kf(0, {"type": "BoolKeyframe", "value": True}, {"type": "BoolKeyframe", "key": 1}), kf(2))},
        {"modelName": "ZTStringTrack", "name": "string", "keyframes": frames(kf(0, {"type": "StringKeyframe", "string": "words"}))},
        {"modelName": "ZTAudioTrack", "name": "audio", "keyframes": frames(kf(0, {
            "type": "AudioKeyframe", "key": 2, "soundIndex": 4, "emitterIndex": 5, "mode": 6}))},
        {"modelName": "ZTSpriteFramesTrack", "name": "frames", "keyframes": frames(kf(0, {"type": "SpriteFrameKeyframe", "spriteFrameIndex": 11}))},
        {"modelName": "ZTInstanceTrack", "name": "instance", "keyframes": frames(kf(0, {"type": "AssetInstanceKeyframe", "assetIndex": "obj_a"}))},
        {"modelName": "ZTSequenceTrack", "name": "sequence", "keyframes": frames(kf(0, {"type": "AssetSequenceKeyframe", "assetIndex": "seq_two"}))},
        {"modelName": "ZTParticleTrack", "name": "particle", "keyframes": frames(kf(0, {"type": "AssetParticleSystemKeyframe", "assetIndex": 3}))},
        {"modelName": "ZTAudioEffectTrack", "name": "effect", "keyframes": frames(kf(0, {"type": "AudioEffectKeyframe", "realValue": 0.5}))},
        {"modelName": "ZTGroupTrack", "name": "group",
         "tags": [{"uniqueTagTypeId": 1}, {"uniqueTagTypeId": 2}],
         "tracks": [{"modelName": "ZTGraphicTrack", "name": "linked", "tags": [{"uniqueTagTypeId": 0, "linkedTrack": 0}]}]},
        {"modelName": "ZTClipMaskTrack", "name": "clip",
         "tracks": [{"modelName": "ZTClipMask_Mask"}, {"modelName": "ZTClipMask_Subject"}]},
    ]}
SEQ_TWO = {"length": 1, "tracks": [{"modelName": "ZTGraphicTrack", "name": "far", "tags": [{"uniqueTagTypeId": 0, "linkedTrack": 0}]}]}
SPRITE_SEQUENCE = {"name": "spr_a_seq", "length": 2, "xorigin": 1,
                   "tracks": [{"modelName": "ZTSpriteFramesTrack", "keyframes": frames(kf(0, {"type": "SpriteFrameKeyframe"}))}]}

PROJECT = {
    "name": "Sequence Kinds",
    "scripts": [{"source": "fns.zasm"}],
    "objects": [{"name": "obj_a"}],
    "sprites": [{"name": "spr_a", "frames": ["a.png"], "sequence": SPRITE_SEQUENCE}],
    "animcurves": [{"name": "ac_a", "data": CURVE}, {"name": "ac_b", "data": {"channels": []}}],
    "sequences": [{"name": "seq_all", "data": SEQ_ALL}, {"name": "seq_two", "data": SEQ_TWO}],
    "timelines": [{"name": "tl", "moments": [{"moment": 0, "script": "fn_b"}, {"moment": 30, "script": "fn_a"}]}],
    "rooms": [{"name": "rm", "width": 16, "height": 16}],
}

# ---- What the archive must hold, from the README's description of the fields.

NAMES = {"function": {"fn_a": 0, "fn_b": 1}, "object": {"obj_a": 0}, "sprite": {"spr_a": 0},
         "sequence": {"seq_all": 0, "seq_two": 1}, "curve": {"ac_a": 0, "ac_b": 1}}
FUNCTION_NAMES = {"linear": 0, "catmullrom": 1, "bezier": 2}
ASSET_KINDS = {"AssetSpriteKeyframe": "sprite", "AssetInstanceKeyframe": "object", "AssetSequenceKeyframe": "sequence",
               "CodeKeyframe": "function", "AssetParticleSystemKeyframe": None}


def ref(value, kind, default=-1):
    if value is None:
        return default
    return NAMES[kind][value] if isinstance(value, str) else value


def want_curve(c, name=None):
    out = {"name": name} if name is not None else {}
    out["graphType"] = c.get("graphType", 0)
    out["channels"] = [{"name": ch["name"], "function": FUNCTION_NAMES.get(ch.get("function"), ch.get("function", 0)),
                        "iterations": ch.get("iterations", 16),
                        "points": [{k: f32(p.get(k, 0)) for k in ("x", "value", "tx0", "ty0", "tx1", "ty1")}
                                   for p in ch["points"]]} for ch in c["channels"]]
    return out


def want_channel(c):
    t = c["type"]
    out = {"key": c.get("key", 0)}
    if t in ASSET_KINDS:
        out["assetIndex"] = ref(c.get("assetIndex"), ASSET_KINDS[t]) if ASSET_KINDS[t] else c.get("assetIndex", -1)
    elif t == "AudioKeyframe":
        out.update(soundIndex=c.get("soundIndex", -1), emitterIndex=c.get("emitterIndex", -1), mode=c.get("mode", 0))
    elif t == "SpriteFrameKeyframe":
        out["spriteFrameIndex"] = c.get("spriteFrameIndex", 0)
    elif t == "AssetTextKeyframe":
        out.update(text=c.get("text", ""), wrap=c.get("wrap", False), alignment=c.get("alignment", 0),
                   fontIndex=c.get("fontIndex", -1), wrapMode=c.get("wrapMode", 0), origin=c.get("origin", 0))
    elif t in ("MessageEventKeyframe", "MomentsEventKeyframe"):
        out["events"] = list(c["events"])
    elif t == "StringKeyframe":
        out["string"] = c.get("string", "")
    elif t == "BoolKeyframe":
        out["value"] = c.get("value", False)
    elif t in ("ColourKeyframe", "RealKeyframe", "AudioEffectKeyframe"):
        if t == "ColourKeyframe":
            colour = c.get("color", 0xFFFFFFFF)
            out["color"] = int(colour, 16) if isinstance(colour, str) else colour
        else:
            out["realValue"] = f32(c.get("realValue", 0))
        if "embeddedAnimCurve" in c and c.get("isCurveEmbedded", True):
            out["embeddedAnimCurve"] = want_curve(c["embeddedAnimCurve"])
        else:
            out["curveIndex"] = ref(c.get("curveIndex"), "curve")
    return out


def want_keyframes(lst, default_length=1):
    return [{"key": f32(k["key"]), "length": f32(k.get("length", default_length)), "stretch": int(k.get("stretch", False)),
             "disabled": int(k.get("disabled", False)), "channels": [want_channel(c) for c in k["channels"]]}
            for k in (lst or {}).get("keyframes", [])]


def want_track(t):
    rest = t["modelName"][2:]
    out = {"modelName": t["modelName"], "name": t.get("name", ""), "builtinName": t.get("builtinName", 0),
           "traits": t.get("traits", 0), "isCreationTrack": t.get("isCreationTrack", False),
           "tags": [dict(tag) for tag in t.get("tags", [])],
           "ownedResourceModels": [want_curve(c) for c in t.get("ownedResourceModels", [])],
           "tracks": [want_track(s) for s in t.get("tracks", [])]}
    if seqn_parser.KIND[rest] is not None:
        if rest in seqn_parser.INTERPOLATED:
            out["interpolation"] = t.get("interpolation", 0)
        out["keyframes"] = want_keyframes(t.get("keyframes"))
    return out


def want_sequence(name, d):
    return {"name": name, "playback": d.get("playback", 0), "playbackSpeed": f32(d.get("playbackSpeed", 30)),
            "playbackSpeedType": d.get("playbackSpeedType", 0), "length": f32(d["length"]),
            "xorigin": int(d.get("xorigin", 0)), "yorigin": int(d.get("yorigin", 0)), "volume": f32(d.get("volume", 1)),
            "width": f32(d.get("width", 0)), "height": f32(d.get("height", 0)),
            "events": want_keyframes(d.get("events")), "tracks": [want_track(t) for t in d.get("tracks", [])],
            "eventToFunction": [{"eventId": p["eventId"], "scriptIndex": ref(p["scriptIndex"], "function")}
                                for p in d.get("eventToFunction", [])],
            "moments": want_keyframes(d.get("moments"))}


def want_timeline(t):
    return {"name": t["name"], "moments": [{"moment": m["moment"], "scriptIndex": NAMES["function"][m["script"]],
                                            "eventType": 0, "eventNum": 0, "name": m["script"]} for m in t["moments"]]}


def first_difference(got, want, path=""):
    if isinstance(want, dict) and isinstance(got, dict):
        for k in sorted(set(got) | set(want)):
            if k not in got or k not in want:
                return f"{path}.{k}: got {got.get(k, '<absent>')!r}, wanted {want.get(k, '<absent>')!r}"
            d = first_difference(got[k], want[k], f"{path}.{k}")
            if d:
                return d
        return None
    if isinstance(want, list) and isinstance(got, list):
        if len(got) != len(want):
            return f"{path}: {len(got)} entries, wanted {len(want)}"
        for i, (g, w) in enumerate(zip(got, want)):
            d = first_difference(g, w, f"{path}[{i}]")
            if d:
                return d
        return None
    return None if got == want else f"{path}: got {got!r}, wanted {want!r}"


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "fns.zasm"), "w") as f:
        f.write(MODULE)
    with open(os.path.join(folder, "a.png"), "wb") as f:
        f.write(png())

    wad = pack_project(ztpack, folder, PROJECT, "out.wad")
    if wad:
        got = seqn_parser.read(wad)
        want = {"curves": [want_curve(c["data"], c["name"]) for c in PROJECT["animcurves"]],
                "sequences": [want_sequence(s["name"], s["data"]) for s in PROJECT["sequences"]],
                "timelines": [want_timeline(t) for t in PROJECT["timelines"]],
                "sprite_sequences": [want_sequence(SPRITE_SEQUENCE["name"],
                                                   {k: v for k, v in SPRITE_SEQUENCE.items() if k != "name"})]}
        difference = first_difference(got, want)
        check("read back", difference is None, difference)

    # Broken projects: (what to change, the field the error names, the reason's text).
    def seq_track(track):
        p = copy.deepcopy(PROJECT)
        p["sequences"][1]["data"]["tracks"] = [track]
        return p

    def with_change(change):
        p = copy.deepcopy(PROJECT)
        change(p)
        return p

    broken = [
        (seq_track({"modelName": "ZTGroupTrack", "keyframes": frames()}), "sequences[1].data.tracks[0].keyframes",
         "a ZTGroupTrack track holds no keyframes"),
        (seq_track({"modelName": "ZTNoTrack"}), "tracks[0].modelName", "unknown track model 'ZTNoTrack'"),
        (seq_track({"modelName": "ZTGraphicTrack", "tags": [{"uniqueTagTypeId": 0}]}), "tags[0].linkedTrack",
         "needs \"linkedTrack\""),
        (seq_track({"modelName": "ZTBoolTrack", "interpolation": 1}), "tracks[0].interpolation",
         "only real, colour and audio-effect tracks interpolate"),
        (seq_track({"modelName": "ZTGraphicTrack", "keyframes": frames(kf(0, {"type": "AssetSpriteKeyframe", "assetIndex": "spr_none"}))}),
         "channels[0].assetIndex", "no sprite of the project is named 'spr_none'"),
        (seq_track({"modelName": "ZTGraphicTrack", "keyframes": frames(kf(0, {"type": "Whatever"}))}),
         "channels[0].type", "unknown keyframe type 'Whatever'"),
        (with_change(lambda p: p["sequences"][1]["data"].update(moments=frames(kf(0, {"type": "MomentsEventKeyframe", "events": ["fn_a", "fn_b"]})))),
         "channels[0].events", "names one function, this one names 2"),
        (with_change(lambda p: p["sequences"][1]["data"].pop("length")), "sequences[1].data.length", "missing field"),
        (with_change(lambda p: p["timelines"][0]["moments"].reverse()), "timelines[0].moments[1].moment",
         "ascending order of step"),
        (with_change(lambda p: p["timelines"][0]["moments"][0].update(script="fn_none")), "moments[0].script",
         "no function of the project's scripts is named 'fn_none'"),
        (with_change(lambda p: p["sequences"][0].update(name="obj_a")), "sequences[0].name",
         "'obj_a' is already the name of object 'obj_a'"),
        (with_change(lambda p: p["sprites"][0]["sequence"].update(tracks=[{"modelName": "ZTGroupTrack", "keyframes": frames()}])),
         "sprites[0].sequence.tracks[0].keyframes", "holds no keyframes"),
        (with_change(lambda p: p["rooms"][0].update(layers=[{"name": "A", "type": "assets", "sequences": [{"sequence": "seq_none"}]}])),
         "rooms[0].layers[0].sequences[0].sequence", "no sequence of the project is named 'seq_none'"),
    ]
    for project, field, reason in broken:
        run, _ = run_ztpack(ztpack, folder, project, "out.wad")
        line = run.stderr.strip()
        check(f"refused {field}", run.returncode == 1 and field in line and reason in line,
              f"exit {run.returncode}: {line}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
