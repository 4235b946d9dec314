"""Reads the sequence ("SEQN"), curve ("ACRV") and timeline ("TMLN") records of a game archive, and the
sequence a sprite record points at, into plain dicts shaped like the descriptions the archive-writing
builtins take ("modelName", "keyframes", "realValue", ...), walking the bytes as the record tables lay them
out, independently of the runtime's readers and writers. A track's keyframe list starts on a multiple of 4
from the start of the file, and its channel records are those of the track's kind, told by the text after
the stored class name's two-character prefix. Every record must end where the next begins or inside its
chunk; a count or a string that does not fit raises ParseError."""
import struct

KIND = {
    "GraphicTrack": "asset", "InstanceTrack": "asset", "SequenceTrack": "asset", "ParticleTrack": "asset",
    "AudioTrack": "audio", "SpriteFramesTrack": "spriteframes", "TextTrack": "text", "BoolTrack": "bool",
    "StringTrack": "string", "ColourTrack": "colour", "RealTrack": "real", "AudioEffectTrack": "real",
    "GroupTrack": None, "ClipMaskTrack": None, "ClipMask_Mask": None, "ClipMask_Subject": None,
}
INTERPOLATED = ("ColourTrack", "RealTrack", "AudioEffectTrack")


class ParseError(Exception):
    pass


class Reader:
    def __init__(self, data, pos, end):
        self.data, self.pos, self.end = data, pos, end

    def _take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > self.end:
            raise ParseError(f"read of {size} bytes at {self.pos} runs past {self.end}")
        value = struct.unpack_from(fmt, self.data, self.pos)[0]
        self.pos += size
        return value

    def i32(self):
        return self._take("<i")

    def f32(self):
        return self._take("<f")

    def u8(self):
        return self._take("<B")

    def count(self, what):
        n = self.i32()
        if n < 0 or n > (self.end - self.pos):
            raise ParseError(f"{what} count {n} at {self.pos - 4} cannot fit")
        return n

    def string(self):
        ref = self.i32()
        if ref == 0:
            return None
        if ref < 0 or ref + 4 > len(self.data):
            raise ParseError(f"string reference {ref} is outside the file")
        n = struct.unpack_from("<i", self.data, ref)[0]
        if n < 0 or ref + 4 + n >= len(self.data) or self.data[ref + 4 + n] != 0:
            raise ParseError(f"string at {ref} does not end in its NUL")
        return self.data[ref + 4:ref + 4 + n].decode("utf-8")

    def align(self):
        self.pos += -self.pos % 4


def curve(r, named):
    out = {}
    if named:
        out["name"] = r.string()
    out["graphType"] = r.i32()
    out["channels"] = []
    for _ in range(r.count("curve channel")):
        channel = {"name": r.string(), "function": r.i32(), "iterations": r.i32(), "points": []}
        for _ in range(r.count("point")):
            channel["points"].append({k: r.f32() for k in ("x", "value", "tx0", "ty0", "tx1", "ty1")})
        out["channels"].append(channel)
    return out


def curve_part(r, channel):
    if r.i32() != 0:
        if r.i32() != -1:
            raise ParseError("an embedded curve's id is not -1")
        channel["embeddedAnimCurve"] = curve(r, False)
    else:
        channel["curveIndex"] = r.i32()


def payload(r, kind, channel):
    if kind == "asset":
        channel["assetIndex"] = r.i32()
    elif kind == "audio":
        channel.update(soundIndex=r.i32(), emitterIndex=r.i32(), mode=r.i32())
    elif kind == "spriteframes":
        channel["spriteFrameIndex"] = r.i32()
    elif kind == "text":
        channel.update(text=r.string(), wrap=r.i32() == 1, alignment=r.i32(), fontIndex=r.i32(), wrapMode=r.i32(),
                       origin=r.i32())
    elif kind == "bool":
        channel["value"] = r.u8() != 0
    elif kind == "string":
        channel["string"] = r.string()
    elif kind == "colour":
        channel["color"] = r.i32() & 0xFFFFFFFF
        curve_part(r, channel)
    elif kind == "real":
        channel["realValue"] = r.f32()
        curve_part(r, channel)
    elif kind == "messages":
        channel["events"] = [r.string() for _ in range(r.count("message"))]
    elif kind == "moment":
        n = r.count("moment name")
        channel["events"] = [r.string()] if n > 0 else []
        if n > 1:
            raise ParseError(f"a moment channel gives {n} names; one is stored")


def keyframes(r, kind):
    out = []
    for _ in range(r.count("keyframe")):
        k = {"key": r.f32(), "length": r.f32(), "stretch": r.i32(), "disabled": r.i32(), "channels": []}
        for _ in range(r.count("channel")):
            channel = {"key": r.i32()}
            payload(r, kind, channel)
            k["channels"].append(channel)
        out.append(k)
    return out


def track(r):
    model = r.string()
    rest = model[2:] if model is not None and len(model) >= 2 else None
    if rest not in KIND:
        raise ParseError(f"no track is made of the stored class name {model!r}")
    t = {"modelName": model, "name": r.string(), "builtinName": r.i32(), "traits": r.i32(),
         "isCreationTrack": r.i32() != 0}
    n_tags, n_owned, n_tracks = r.count("tag"), r.count("owned resource"), r.count("sub-track")
    t["tags"] = []
    for _ in range(n_tags):
        tag = {"uniqueTagTypeId": r.i32()}
        if tag["uniqueTagTypeId"] == 0:
            tag["linkedTrack"] = r.i32()
        t["tags"].append(tag)
    t["ownedResourceModels"] = []
    for _ in range(n_owned):
        name = r.string()
        if name == "ZTAnimCurve":
            t["ownedResourceModels"].append(curve(r, False))
    t["tracks"] = [track(r) for _ in range(n_tracks)]
    if KIND[rest] is not None:
        r.align()
        if rest in INTERPOLATED:
            t["interpolation"] = r.i32()
        t["keyframes"] = keyframes(r, KIND[rest])
    return t


def sequence(r):
    s = {"name": r.string(), "playback": r.i32(), "playbackSpeed": r.f32(), "playbackSpeedType": r.i32(),
         "length": r.f32(), "xorigin": r.i32(), "yorigin": r.i32(), "volume": r.f32(), "width": r.f32(),
         "height": r.f32()}
    s["events"] = keyframes(r, "messages")
    s["tracks"] = [track(r) for _ in range(r.count("track"))]
    s["eventToFunction"] = [{"eventId": r.i32(), "scriptIndex": r.i32()} for _ in range(r.count("event script"))]
    s["moments"] = keyframes(r, "moment")
    return s


def timeline(r):
    """The moment records follow the offset table, back to back."""
    t = {"name": r.string(), "moments": []}
    for offset in [r.i32() for _ in range(r.count("moment"))]:
        if offset != r.pos:
            raise ParseError(f"moment record at {offset}, the last one ended at {r.pos}")
        t["moments"].append({"moment": r.i32(), "scriptIndex": r.i32(), "eventType": r.i32(), "eventNum": r.i32(),
                             "name": r.string()})
    return t


def chunks(data):
    """{id: (payload position, size)} of the archive's chunks."""
    if data[:4] != b"FORM":
        raise ParseError("no FORM header")
    out, p = {}, 8
    while p + 8 <= len(data):
        cid = data[p:p + 4].decode("ascii")
        size = struct.unpack_from("<I", data, p + 4)[0]
        out[cid] = (p + 8, size)
        p += 8 + size
    return out


def records(data, found, cid, read):
    """Each record of the chunk; records lie back to back, the first right after the offset table."""
    if cid not in found:
        return []
    payload, size = found[cid]
    end = payload + size
    table = Reader(data, payload, end)
    offsets = [table.i32() for _ in range(table.count("record"))]
    out, expected = [], table.pos
    for offset in offsets:
        if offset != expected:
            raise ParseError(f"{cid} record at {offset}, the last one ended at {expected}")
        r = Reader(data, offset, end)
        out.append(read(r))
        expected = r.pos
    if any(data[expected:end]):
        raise ParseError(f"{cid}: bytes after the last record")
    return out


def sprite_sequences(data, found):
    """The sequence each SPRT record points at (word 19), or None."""
    if "SPRT" not in found:
        return []
    payload, size = found["SPRT"]
    table = Reader(data, payload, payload + size)
    out = []
    for offset in [table.i32() for _ in range(table.count("sprite"))]:
        at = struct.unpack_from("<i", data, offset + 4 * 19)[0]
        out.append(sequence(Reader(data, at, payload + size)) if at else None)
    return out


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    found = chunks(data)
    return {"curves": records(data, found, "ACRV", lambda r: curve(r, True)),
            "sequences": records(data, found, "SEQN", sequence),
            "timelines": records(data, found, "TMLN", timeline),
            "sprite_sequences": sprite_sequences(data, found)}
