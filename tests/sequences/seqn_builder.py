"""Builds game archives that hold sequence ("SEQN"), curve ("ACRV"), script ("SCPT") and sprite ("SPRT")
records, laid out field by field from the record tables of the sequence chunk, independently of the
runtime's readers and writers.

As a module: Wad collects chunks and strings and gives the image; sequence(), track(), keyframe() and
curve() describe records as plain dicts (see their defaults). As a program:

    seqn_builder.py fixtures <folder>   the reader tests' archives (<name>.wad), one per FIXTURES entry
    seqn_builder.py corpus <folder>     chunk bodies that seed the fuzz target (see fuzz_input)
    seqn_builder.py bench <file> [n]    n sequences (2,000 unless given) of 10 tracks x 20 keyframes

Strings live in a "STRG" chunk at the end; a string field holds the absolute offset of a string's length
word. Link ids in type-0 tags are track numbers within the chunk: the chunk's tracks counted in reading
order, a track before its sub-tracks, from 0.
"""
import struct
import sys

# Track kinds by the text after a stored class name's two-character prefix.
KIND = {
    "GraphicTrack": "graphic", "AudioTrack": "audio", "RealTrack": "real", "ColourTrack": "colour",
    "BoolTrack": "bool", "StringTrack": "string", "SequenceTrack": "sequence", "ClipMaskTrack": None,
    "ClipMask_Mask": None, "ClipMask_Subject": None, "GroupTrack": None, "SpriteFramesTrack": "spriteframes",
    "InstanceTrack": "instance", "TextTrack": "text", "ParticleTrack": "particle",
    "AudioEffectTrack": "audioeffect",
}
PARAMETER_KINDS = ("real", "colour", "audioeffect")


def sequence(name="seq", loopmode=0, speed=30.0, speed_type=0, length=60.0, xorigin=0, yorigin=0, volume=1.0,
             width=0.0, height=0.0, messages=(), tracks=(), event_scripts=(), moments=()):
    """messages and moments: keyframe() dicts whose channels hold message lists and moment name lists;
    event_scripts: (event id, script id) pairs."""
    return dict(locals())


def track(cls, name="", subtype=0, traits=0, creation=0, tags=(), owned=(), tracks=(), interpolation=0,
          keyframes=None, raw_class=None):
    """tags: ints, or (0, linked track number) for a link; owned: curve() dicts (written as "ZTAnimCurve") or
    other model names; keyframes: keyframe() dicts (None: an empty list for kinds that have one). raw_class
    replaces the class name field by a raw int32 (0: no string)."""
    return dict(locals())


def keyframe(frame, channels=(), length=1.0, stretch=0, disabled=0, count=None):
    """channels: (channel number, payload) pairs; count overrides the stored channel count."""
    return dict(locals())


def curve(name=None, graph=0, channels=()):
    """channels: dicts of name, type, iterations and points (six floats each)."""
    return dict(locals())


def channel(name="x", type=0, iterations=16, points=()):
    return dict(locals())


def timeline(name="tl", moments=()):
    """moments: (step, script id, event name) triples; a name of None writes a string field of 0."""
    return dict(locals())


class Wad:
    def __init__(self):
        self.data = bytearray(b"FORM\0\0\0\0")
        self.strings = []  # (text, [positions of fields to patch])
        self.string_index = {}
        self.chunk_start = None
        self.fixed = {}  # texts of a leading string chunk, by text: the position of their length word

    def strings_first(self, texts):
        """A "STRG" chunk at the start holding these texts; string fields of them refer to it."""
        self.begin_chunk("STRG")
        self.i32(len(texts))
        for text in texts:
            encoded = text.encode()
            self.fixed[text] = self.pos
            self.i32(len(encoded))
            self.data += encoded + b"\0"
        self.end_chunk()

    @property
    def pos(self):
        return len(self.data)

    def i32(self, v):
        self.data += struct.pack("<i", v)

    def u32(self, v):
        self.data += struct.pack("<I", v & 0xFFFFFFFF)

    def f32(self, v):
        self.data += struct.pack("<f", v)

    def byte(self, v):
        self.data += bytes([v & 0xFF])

    def string(self, text):
        """A string field; None writes 0."""
        if text is None:
            self.i32(0)
            return
        if text in self.fixed:
            self.i32(self.fixed[text])
            return
        if text not in self.string_index:
            self.string_index[text] = len(self.strings)
            self.strings.append((text, []))
        self.strings[self.string_index[text]][1].append(self.pos)
        self.i32(-1)

    def align4(self):
        while self.pos % 4:
            self.data.append(0)

    def begin_chunk(self, chunk_id):
        self.end_chunk()
        self.chunk_start = self.pos
        self.data += chunk_id.encode() + b"\0\0\0\0"

    def end_chunk(self):
        """Pads to 4 inside the chunk, as the archive writer does, then sets its size."""
        if self.chunk_start is not None:
            self.align4()
            struct.pack_into("<I", self.data, self.chunk_start + 4, self.pos - self.chunk_start - 8)
            self.chunk_start = None

    def offset_table(self, n):
        """The count and n slots; returns the slots' positions."""
        self.i32(n)
        slots = []
        for _ in range(n):
            slots.append(self.pos)
            self.i32(0)
        return slots

    def patch(self, slot, value=None):
        struct.pack_into("<i", self.data, slot, self.pos if value is None else value)

    def image(self):
        self.begin_chunk("STRG")
        self.i32(len(self.strings))
        for text, fields in self.strings:
            encoded = text.encode()
            for field in fields:
                struct.pack_into("<i", self.data, field, self.pos)
            self.i32(len(encoded))
            self.data += encoded + b"\0"
        self.end_chunk()
        struct.pack_into("<I", self.data, 4, len(self.data) - 8)
        return bytes(self.data)

    # ---- Records

    def resource_chunk(self, chunk_id, records, write):
        self.begin_chunk(chunk_id)
        slots = self.offset_table(len(records))
        for slot, record in zip(slots, records):
            if record is None:
                continue
            self.patch(slot)
            write(record)

    def sequence_record(self, s):
        self.string(s["name"])
        self.i32(s["loopmode"])
        self.f32(s["speed"])
        self.i32(s["speed_type"])
        self.f32(s["length"])
        self.i32(s["xorigin"])
        self.i32(s["yorigin"])
        self.f32(s["volume"])
        self.f32(s["width"])
        self.f32(s["height"])
        self.keyframes(s["messages"], "message")
        self.i32(len(s["tracks"]))
        for t in s["tracks"]:
            self.track_record(t)
        self.i32(len(s["event_scripts"]))
        for event, script in s["event_scripts"]:
            self.i32(event)
            self.i32(script)
        self.keyframes(s["moments"], "moment")

    def track_record(self, t):
        if t["raw_class"] is not None:
            self.i32(t["raw_class"])
        else:
            self.string(t["cls"])
        self.string(t["name"])
        self.i32(t["subtype"])
        self.i32(t["traits"])
        self.i32(t["creation"])
        self.i32(len(t["tags"]))
        self.i32(len(t["owned"]))
        self.i32(len(t["tracks"]))
        for tag in t["tags"]:
            if isinstance(tag, tuple):
                self.i32(tag[0])
                self.i32(tag[1])
            else:
                self.i32(tag)
        for resource in t["owned"]:
            if isinstance(resource, dict):
                self.string("ZTAnimCurve")
                self.curve_record(resource, embedded=True)
            else:
                self.string(resource)
        for sub in t["tracks"]:
            self.track_record(sub)
        kind = KIND.get(t["cls"][2:]) if t["cls"] else None
        if kind is None:
            return
        self.align4()
        if kind in PARAMETER_KINDS:
            self.i32(t["interpolation"])
        self.keyframes(t["keyframes"] or (), kind)

    def keyframes(self, frames, kind):
        self.i32(len(frames))
        for k in frames:
            self.f32(k["frame"])
            self.f32(k["length"])
            self.i32(k["stretch"])
            self.i32(k["disabled"])
            self.i32(len(k["channels"]) if k["count"] is None else k["count"])
            for number, payload in k["channels"]:
                self.i32(number)
                self.payload(kind, payload)

    def payload(self, kind, p):
        if kind in ("graphic", "instance", "sequence", "particle", "spriteframes"):
            self.i32(p)
        elif kind == "audio":
            for v in p:
                self.i32(v)
        elif kind == "text":
            self.string(p.get("text"))
            self.i32(p.get("wrap", 0))
            self.i32(p.get("alignment", 0))
            self.i32(p.get("font", -1))
            self.i32(p.get("wrap_mode", 0))
            self.i32(p.get("origin", 0))
        elif kind == "bool":
            self.byte(p)
        elif kind == "string":
            self.string(p)
        elif kind in PARAMETER_KINDS:
            if kind == "colour":
                self.u32(p.get("value", 0xFFFFFFFF))
            else:
                self.f32(p.get("value", 0.0))
            embedded = p.get("embedded")
            self.i32(1 if embedded is not None else 0)
            self.i32(p.get("curve", -1))
            if embedded is not None:
                self.curve_record(embedded, embedded=True)
        elif kind == "message":
            self.i32(len(p))
            for text in p:
                self.string(text)
        elif kind == "moment":
            # A list of names: the count, then the first name only. (count, name) writes the count given.
            count, name = (p if isinstance(p, tuple) else (len(p), p[0] if p else None))
            self.i32(count)
            if count > 0:
                self.string(name)
        else:
            raise ValueError(kind)

    def curve_record(self, c, embedded=False):
        if not embedded:
            self.string(c["name"])
        self.i32(c["graph"])
        self.i32(len(c["channels"]))
        for ch in c["channels"]:
            self.string(ch["name"])
            self.i32(ch["type"])
            self.i32(ch["iterations"])
            self.i32(len(ch["points"]))
            for point in ch["points"]:
                for v in point:
                    self.f32(v)

    def timeline_record(self, t):
        self.string(t["name"])
        slots = self.offset_table(len(t["moments"]))
        for slot, (step, script, name) in zip(slots, t["moments"]):
            self.patch(slot)
            self.i32(step)
            self.i32(script)
            self.i32(0)  # event type, not read
            self.i32(step)  # event number, not read
            self.string(name)

    def script_record(self, name):
        """A script without code whose name is a global function the runtime already has."""
        self.string(name)
        self.i32(0)

    def sprite_record(self, name, sequence_record=None, xorig=0, yorig=0):
        """An empty bitmap sprite (no frames, no masks), with an embedded sequence when given."""
        start = self.pos
        words = [0] * 21
        words[1] = words[2] = 16
        words[12], words[13] = xorig, yorig
        self.string(name)
        for v in words[1:]:
            self.i32(v)
        self.i32(0)  # frames
        self.i32(0)  # masks
        if sequence_record is not None:
            struct.pack_into("<i", self.data, start + 4 * 19, self.pos)
            self.sequence_record(sequence_record)


def build(sequences=(), curves=(), scripts=(), sprites=(), timelines=()):
    """An image of the given records; each list may hold None for an empty table slot."""
    w = Wad()
    if scripts:
        w.resource_chunk("SCPT", list(scripts), w.script_record)
    if timelines:
        w.resource_chunk("TMLN", list(timelines), w.timeline_record)
    if curves:
        w.resource_chunk("ACRV", list(curves), w.curve_record)
    if sequences:
        w.resource_chunk("SEQN", list(sequences), w.sequence_record)
    if sprites:
        w.resource_chunk("SPRT", list(sprites), lambda s: w.sprite_record(*s))
    return w.image()


# ---- The reader tests' archives

LINEAR = channel("y", 0, 16, [(0, 0, 0, 0, 0, 0), (1, 1, 0, 0, 0, 0)])


def every_key_kind():
    """One track of each keyed kind with the payloads the key tests check; the bool track's keyframe of two
    channels is 30 bytes and is followed by a second keyframe and by the string track's aligned list."""
    kf = keyframe
    return sequence("keys", tracks=[
        track("ZTGraphicTrack", "graphic", keyframes=[kf(0, [(0, 0)]), kf(5, [(0, 7)])]),
        track("ZTInstanceTrack", "instance", keyframes=[kf(0, [(0, 3)])]),
        track("ZTSequenceTrack", "sequence", keyframes=[kf(0, [(0, 1)]), kf(1, [(0, 9)])]),
        track("ZTAudioTrack", "audio", keyframes=[kf(0, [(2, (4, 5, 6))])]),
        track("ZTParticleTrack", "particle", keyframes=[kf(0, [(0, 0)])]),
        track("ZTTextTrack", "text", keyframes=[
            kf(0, [(0, dict(text="hello", wrap=1, alignment=0x102, font=-1, wrap_mode=3, origin=4))]),
            kf(1, [(0, dict(text="", wrap=2))])]),
        track("ZTSpriteFramesTrack", "frames", keyframes=[kf(0, [(0, 11)])]),
        track("ZTBoolTrack", "bool", keyframes=[kf(0, [(0, 1), (1, 0)]), kf(2, [(0, 2)])]),
        track("ZTStringTrack", "string", keyframes=[kf(0, [(0, "words"), (1, None)])]),
        track("ZTColourTrack", "colour", interpolation=1, keyframes=[kf(0, [(0, dict(value=0x80402010))])]),
        track("ZTRealTrack", "real", interpolation=1, keyframes=[
            kf(0, [(0, dict(value=2.5))]),
            kf(10, [(0, dict(value=-1.0, curve=0, embedded=curve(graph=3, channels=[LINEAR])))]),
            kf(10, [(0, dict(value=99.0))])]),
        track("ZTAudioEffectTrack", "effect", keyframes=[kf(0, [(0, dict(value=0.5, curve=5))])]),
    ], messages=[kf(1, [(0, ["one", None])])], moments=[
        kf(0, [(0, [])]),
        kf(1, [(0, [""])]),
        kf(2, [(0, ["animcurve_exists"])]),
        kf(3, [(0, ["no_such_function"])]),
        kf(4, [(0, (3, "animcurve_get"))]),
    ])


def track_structure():
    """Class names, sub-track order, tags, owned curves and links (track numbers in reading order)."""
    return [
        sequence("structure", tracks=[
            track("xxRealTrack", "prefix"),                                             # 0
            track("ZTGroupTrack", "group", tags=[1, 2], tracks=[                          # 1
                track("ZTBoolTrack", "a"), track("ZTBoolTrack", "b"), track("ZTBoolTrack", "c")]),  # 2 3 4
            track("ZTGraphicTrack", "linked", tags=[(0, 7), 5]),                        # 5
            track("ZTGraphicTrack", "owner", owned=[curve(channels=[LINEAR]), "ZTSomething",
                                                    curve(channels=[LINEAR, LINEAR])]),  # 6
            track("ZTBoolTrack", "seven", keyframes=[keyframe(4, [(0, 1)])]),            # 7
        ]),
        # C, then B linked to C, then A linked to B: A's keys go into C's store. Then a cycle D <-> E.
        sequence("chain", tracks=[
            track("ZTRealTrack", "C", keyframes=[keyframe(0, [(0, dict(value=1.0))])]),  # 8
            track("ZTRealTrack", "B", tags=[(0, 8)]),                                    # 9
            track("ZTRealTrack", "A", tags=[(0, 9)], keyframes=[keyframe(5, [(0, dict(value=2.0))])]),  # 10
            track("ZTRealTrack", "D", tags=[(0, 12)]),                                   # 11
            track("ZTRealTrack", "E", tags=[(0, 11)]),                                   # 12
            track("ZTGraphicTrack", "G", tags=[(0, 14)], keyframes=[keyframe(1, [(0, 0)])]),  # 13
            track("ZTGraphicTrack", "H", keyframes=[keyframe(2, [(0, 0)])]),             # 14
        ]),
    ]


def sequence_settings():
    return dict(
        scripts=["animcurve_exists", "animcurve_get"],
        curves=[curve("ac_named", graph=7, channels=[LINEAR, channel("empty", 2, 8, [])])],
        sequences=[
            sequence("settings", loopmode=2, speed=12.5, speed_type=1, length=60.0, xorigin=12, yorigin=-3,
                     volume=0.25, width=64.0, height=32.0,
                     messages=[keyframe(59.99995, [(0, ["end"])], length=5.0), keyframe(59.9, [(0, ["near"])]),
                               keyframe(60.5, [(0, ["after"])])],
                     tracks=[track("ZTGroupTrack", "a"), track("ZTGroupTrack", "b"), track("ZTGroupTrack", "c")],
                     event_scripts=[(3, 0), (-1, 1), (4, 9)],
                     moments=[keyframe(59.99999, [(0, ["animcurve_get"])], length=2.0)]),
            None,
            sequence("second"),
        ],
        sprites=[("spr_plain", None, 3, 4),
                 ("spr_seq", sequence("spr_seq_anim", xorigin=12, yorigin=7, length=4.0, tracks=[
                     track("ZTSpriteFramesTrack", "frames", keyframes=[
                         keyframe(0, [(0, 0)], length=1.0), keyframe(1, [(0, 1)], length=1.0),
                         keyframe(2, [(0, 2)], length=2.0)])]), 0, 0)])


def nested(depth):
    t = track("ZTGroupTrack", "leaf")
    for _ in range(depth - 1):
        t = track("ZTGroupTrack", "n", tracks=[t])
    return t


def with_field(image, marker, value):
    """The image with the aligned int32 field that holds `marker` set to value (it must occur once)."""
    hits = [at for at in range(0, len(image) - 3, 4) if struct.unpack_from("<i", image, at)[0] == marker]
    assert len(hits) == 1, (marker, hits)
    at = hits[0]
    return image[:at] + struct.pack("<i", value) + image[at + 4:]


def hostile():
    """Damaged records, each of which must end the load."""
    cases = {}

    def patched(find, value, **records):
        return with_field(build(**records), find, value)

    # Each count is made distinctive by the number of items it counts, then set to 2^31-1 and to -1.
    for value, label in ((0x7FFFFFFF, "max"), (-1, "minus1")):
        cases[f"keyframe_count_{label}"] = patched(29, value, sequences=[sequence(tracks=[
            track("ZTStringTrack", keyframes=[keyframe(float(k), [(0, None)]) for k in range(29)])])])
        cases[f"channel_count_{label}"] = patched(31, value, sequences=[sequence(tracks=[
            track("ZTStringTrack", keyframes=[keyframe(0, [(k, None) for k in range(31)])])])])
        cases[f"track_count_{label}"] = patched(37, value, sequences=[sequence(tracks=[track("ZTGroupTrack")] * 37)])
        cases[f"sub_track_count_{label}"] = patched(41, value, sequences=[
            sequence(tracks=[track("ZTGroupTrack", tracks=[track("ZTGroupTrack")] * 41)])])
        cases[f"tag_count_{label}"] = patched(43, value, sequences=[sequence(tracks=[track("ZTGroupTrack", tags=[9] * 43)])])
        cases[f"message_count_{label}"] = patched(47, value, sequences=[
            sequence(messages=[keyframe(0, [(0, ["m"] * 47)])])])
        cases[f"event_scripts_{label}"] = patched(53, value, sequences=[sequence(event_scripts=[(21, 22)] * 53)])
        cases[f"curve_channels_{label}"] = patched(59, value, curves=[curve("c", channels=[LINEAR] * 59)])
        cases[f"curve_points_{label}"] = patched(61, value, curves=[
            curve("c", channels=[channel("p", 0, 16, [(0,) * 6] * 61)])])
        cases[f"timeline_moment_count_{label}"] = patched(67, value, timelines=[
            timeline("t", [(k, -1, "m") for k in range(67)])])
    # A moment offset past the chunk, and a moment name past the end of the image.
    image = build(timelines=[timeline("t", [(71, -1, "m")])])
    cases["timeline_moment_offset_past_chunk"] = with_field(image, image.find(struct.pack("<i", 71)),
                                                            len(image) + 64)
    at = build(timelines=[timeline("t", [(73, -1, "victim")])])
    name_field = at.find(struct.pack("<i", 73)) + 16
    cases["timeline_name_past_end"] = at[:name_field] + struct.pack("<i", len(at) + 100) + at[name_field + 4:]
    # A string field that points past the end of the image, and one whose length runs past it.
    image = build(sequences=[sequence(tracks=[track("ZTGroupTrack", "victim")])])
    at = image.find(b"victim") - 4
    field = image.find(struct.pack("<i", at))
    cases["string_past_end"] = image[:field] + struct.pack("<i", len(image) + 100) + image[field + 4:]
    cases["string_length_past_end"] = image[:at] + struct.pack("<i", 1 << 20) + image[at + 4:]
    cases["nesting_10000"] = build(sequences=[sequence(tracks=[nested(10000)])])
    cases["nesting_65"] = build(sequences=[sequence(tracks=[nested(65)])])
    cases["class_field_0"] = build(sequences=[sequence(tracks=[track("ZTGroupTrack", raw_class=0)])])
    cases["class_unknown"] = build(sequences=[sequence(tracks=[track("ZTXRealTrack")])])
    cases["class_short"] = build(sequences=[sequence(tracks=[track("Z")])])
    # A link to a track of another kind: its keyframes cannot go into that store.
    cases["link_other_kind"] = build(sequences=[sequence(tracks=[
        track("ZTStringTrack", "s"), track("ZTBoolTrack", "b", tags=[(0, 0)], keyframes=[keyframe(0, [(0, 1)])])])])
    return cases


FIXTURES = {
    "keys": lambda: build(sequences=[every_key_kind(), sequence("target")]),
    "tracks": lambda: build(sequences=track_structure()),
    "settings": lambda: build(**sequence_settings()),
    "nesting_64": lambda: build(sequences=[sequence(tracks=[nested(64)])]),
    # Scripts 0 and 1 name builtins the runtime has; script id 7 names none. tl_same holds two moments at
    # step 5, tl_missing one whose script is missing, and the third record has a name field of 0.
    "timelines": lambda: build(scripts=["timeline_size", "timeline_clear"], timelines=[
        timeline("tl_same", [(0, 1, "timeline_clear"), (5, 0, "timeline_size"), (5, 1, "timeline_clear")]),
        timeline("tl_missing", [(3, 7, "gone")]),
        timeline(None, [(1, 0, None)])]),
}


# The fuzz target's inputs are a chunk body after one byte that picks the chunk (its value modulo 3: "SEQN",
# "ACRV", "TMLN"); the target puts a "STRG" chunk of these texts first, laid out as strings_first() does, so
# that the bodies' string fields find them. sequence_body_fuzz.cpp holds the same list.
FUZZ_STRINGS = [
    "ZTGraphicTrack", "ZTAudioTrack", "ZTRealTrack", "ZTColourTrack", "ZTBoolTrack", "ZTStringTrack",
    "ZTSequenceTrack", "ZTClipMaskTrack", "ZTClipMask_Mask", "ZTClipMask_Subject", "ZTGroupTrack",
    "ZTSpriteFramesTrack", "ZTInstanceTrack", "ZTTextTrack", "ZTParticleTrack", "ZTAudioEffectTrack",
    "ZTAnimCurve", "", "a", "b", "c", "x", "y", "seq", "animcurve_exists",
]


def fuzz_input(chunk, records):
    w = Wad()
    w.strings_first(FUZZ_STRINGS)
    write = {"SEQN": w.sequence_record, "ACRV": w.curve_record, "TMLN": w.timeline_record}[chunk]
    w.resource_chunk(chunk, records, write)
    start = w.chunk_start
    w.end_chunk()
    return bytes([("SEQN", "ACRV", "TMLN").index(chunk)]) + bytes(w.data[start + 8:])


def fuzz_corpus():
    kf = keyframe
    lin = channel("y", 0, 16, [(0, 0, 0, 0, 0, 0), (1, 1, 0, 0, 0, 0)])
    every_kind = sequence("seq", tracks=[
        track("ZTGraphicTrack", "a", tags=[(0, 3), 1], keyframes=[kf(0, [(0, 0)])]),
        track("ZTAudioTrack", "b", keyframes=[kf(0, [(0, (1, 2, 3))])]),
        track("ZTRealTrack", "c", owned=[curve(channels=[lin])], keyframes=[
            kf(0, [(0, dict(value=1.0, embedded=curve(channels=[lin])))])]),
        track("ZTColourTrack", "x", keyframes=[kf(0, [(0, dict(value=0xFF00FF00))])]),
        track("ZTGroupTrack", "y", tags=[2], tracks=[
            track("ZTBoolTrack", "a", keyframes=[kf(0, [(0, 1), (1, 0)])]),
            track("ZTStringTrack", "b", keyframes=[kf(0, [(0, "x")])]),
            track("ZTTextTrack", "c", keyframes=[kf(0, [(0, dict(text="y", wrap=1))])])]),
        track("ZTSpriteFramesTrack", "a", keyframes=[kf(0, [(0, 1)])]),
        track("ZTInstanceTrack", "a", keyframes=[kf(0, [(0, 0)])]),
        track("ZTSequenceTrack", "a", keyframes=[kf(0, [(0, 0)])]),
        track("ZTParticleTrack", "a", keyframes=[kf(0, [(0, 0)])]),
        track("ZTAudioEffectTrack", "a", tags=[(0, 2)], keyframes=[kf(0, [(0, dict(value=0.5))])]),
        track("ZTClipMaskTrack", "a", tracks=[track("ZTClipMask_Mask"), track("ZTClipMask_Subject")]),
    ], messages=[kf(1, [(0, ["a", None])])], event_scripts=[(3, 0)],
        moments=[kf(0, [(0, ["animcurve_exists"])]), kf(1, [(0, [])])])
    return {
        "seqn_every_kind": fuzz_input("SEQN", [every_kind, None, sequence("seq")]),
        "seqn_links": fuzz_input("SEQN", [sequence("seq", tracks=[
            track("ZTRealTrack", "a", tags=[(0, 1)]), track("ZTRealTrack", "b", tags=[(0, 0)]),
            track("ZTRealTrack", "c", tags=[(0, 0)], keyframes=[kf(2, [(0, dict(value=2.0))])])])]),
        "tmln_moments": fuzz_input("TMLN", [timeline("a", [(0, 0, "animcurve_exists"), (5, -1, "x"), (5, 2, None)]),
                                             None, timeline(None, [])]),
        "acrv_curves": fuzz_input("ACRV", [curve("x", 7, [lin, channel("a", 2, 8, [(0,) * 6] * 3)]),
                                           curve("y", 0, [])]),
    }


def bench_image(n):
    tracks = []
    for t in range(10):
        kind = ("ZTRealTrack", "ZTBoolTrack", "ZTGraphicTrack", "ZTStringTrack", "ZTColourTrack")[t % 5]
        payload = {"ZTRealTrack": lambda k: dict(value=float(k)), "ZTBoolTrack": lambda k: k & 1,
                   "ZTGraphicTrack": lambda k: -1, "ZTStringTrack": lambda k: f"s{k % 4}",
                   "ZTColourTrack": lambda k: dict(value=0xFF000000 | k)}[kind]
        tracks.append(track(kind, f"t{t}", keyframes=[keyframe(float(k), [(0, payload(k))]) for k in range(20)]))
    return build(sequences=[sequence(f"seq{i}", tracks=tracks) for i in range(n)])


def main(argv):
    import os
    sys.setrecursionlimit(100000)  # the 10,000-deep nesting fixture writes its records recursively
    if len(argv) >= 3 and argv[1] == "fixtures":
        os.makedirs(argv[2], exist_ok=True)
        items = {name: make() for name, make in FIXTURES.items()}
        items.update({"hostile_" + name: image for name, image in hostile().items()})
        for name, image in items.items():
            with open(os.path.join(argv[2], name + ".wad"), "wb") as f:
                f.write(image)
        return 0
    if len(argv) >= 3 and argv[1] == "corpus":
        os.makedirs(argv[2], exist_ok=True)
        for name, body in fuzz_corpus().items():
            with open(os.path.join(argv[2], name), "wb") as f:
                f.write(body)
        return 0
    if len(argv) >= 3 and argv[1] == "bench":
        with open(argv[2], "wb") as f:
            f.write(bench_image(int(argv[3]) if len(argv) > 3 else 2000))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
