"""An archive reader written apart from the runtime and from ztpack: it walks the container with `struct` and
decodes the PRJT, OPTN, SCPT, OBJT, ROOM and TAGS records into plain dicts. Every reference is checked against the
file, and the records that the runtime reads with a running position (OBJT's component block, the parts of a
ROOM record) must lie exactly where that position says."""
import struct


class WadFormatError(Exception):
    pass


class Archive:
    def __init__(self, data):
        self.data = data
        if len(data) < 8 or data[:4] != b"FORM":
            raise WadFormatError("no FORM header")
        if self.u32(4) != len(data) - 8:
            raise WadFormatError(f"FORM length {self.u32(4)} is not the file length minus 8 ({len(data) - 8})")
        self.chunks = {}
        p = 8
        while p < len(data) and data[p] == 0:
            p += 1
        while p < len(data):
            if p + 8 > len(data):
                raise WadFormatError(f"chunk header at {p} runs past the end")
            cid = data[p:p + 4].decode("ascii")
            size = self.u32(p + 4)
            if p + 8 + size > len(data):
                raise WadFormatError(f"chunk {cid} runs past the end")
            if size:
                if cid in self.chunks:
                    raise WadFormatError(f"two {cid} chunks")
                self.chunks[cid] = (p + 8, size)
            p += 8 + size
        self._check_string_table()

    # Primitive reads.
    def _unpack(self, fmt, pos):
        size = struct.calcsize(fmt)
        if pos < 0 or pos + size > len(self.data):
            raise WadFormatError(f"read of {size} bytes at {pos} is outside the file")
        return struct.unpack_from(fmt, self.data, pos)[0]

    def i32(self, pos):
        return self._unpack("<i", pos)

    def u32(self, pos):
        return self._unpack("<I", pos)

    def f32(self, pos):
        return self._unpack("<f", pos)

    def u8(self, pos):
        return self._unpack("<B", pos)

    def string(self, ref):
        """The text of a string reference; None for 0. The reference must point at a STRG entry."""
        if ref == 0:
            return None
        if ref not in self.string_refs:
            raise WadFormatError(f"string reference {ref} does not point at a string table entry")
        n = self.i32(ref)
        return self.data[ref + 4:ref + 4 + n].decode("utf-8")

    def table(self, pos):
        count = self.i32(pos)
        if count < 0:
            raise WadFormatError(f"negative count at {pos}")
        return [self.i32(pos + 4 + 4 * i) for i in range(count)]

    def chunk_records(self, cid):
        """The record offsets of a resource chunk (its payload is one offset table)."""
        if cid not in self.chunks:
            return None
        payload, size = self.chunks[cid]
        offsets = self.table(payload)
        for o in offsets:
            if not payload <= o < payload + size:
                raise WadFormatError(f"{cid} record offset {o} is outside the chunk")
        return offsets

    def _check_string_table(self):
        if "STRG" not in self.chunks:
            raise WadFormatError("no STRG chunk")
        payload, size = self.chunks["STRG"]
        count = self.i32(payload)
        p = payload + 4
        texts = []
        self.string_refs = set()
        for _ in range(count):
            n = self.i32(p)
            raw = self.data[p + 4:p + 4 + n]
            if len(raw) != n or self.data[p + 4 + n] != 0 or b"\0" in raw:
                raise WadFormatError(f"bad string record at {p}")
            texts.append(raw)
            self.string_refs.add(p)
            p += n + 5
        if p > payload + size:
            raise WadFormatError("string table runs past its chunk")
        if texts != sorted(texts) or len(set(texts)) != len(texts):
            raise WadFormatError("string table is not in byte order without repeats")


def read_project(a):
    out = []
    for r in a.chunk_records("PRJT") or []:
        m = a.i32(r + 52)
        lists = [a.i32(r + 40), a.i32(r + 44)]
        out.append({
            "name": a.string(a.i32(r)),
            "first_room": a.i32(r + 4),
            "width": a.i32(r + 8),
            "height": a.i32(r + 12),
            "string_lists": [a.table(p) for p in lists],
            "last_instance_id": a.i32(r + 48),
            "room_order": [a.i32(r + 56 + 4 * i) for i in range(m)],
        })
    return out


def read_components(a, pos):
    """A component list: {id: payload position}; returns (components, bytes taken = size field + 4)."""
    size = a.i32(pos)
    comps = {}
    for o in a.table(pos + 4):
        if o:
            comps[a.string(a.i32(o))] = o + 4
    return comps, size + 4


FRAMEWORK_FLAGS = ["interpolatePixels", "useNewAudio", "showCursor", "screenKey", "fullScreen", "borderless",
                   "sizeable", "stayOnTop"]


def read_options(a):
    out = []
    for r in a.chunk_records("OPTN") or []:
        flags = a.u8(r + 4)
        comps, _ = read_components(a, r + 24)
        rec = {"version": a.i32(r), "switches": [bool(flags >> i & 1) for i in range(5)],
               "lift_sandbox": bool(flags & 0x20)}
        if "ZT.Framework" in comps:
            p = comps["ZT.Framework"]
            fl = a.i32(p)
            fw = {name: bool(fl >> i & 1) for i, name in enumerate(FRAMEWORK_FLAGS)}
            fw.update({
                "drawColour": a.u32(p + 4), "scale": a.i32(p + 8), "windowColour": a.u32(p + 12),
                "displayName": a.string(a.i32(p + 16)), "versionMajor": a.i32(p + 20),
                "versionMinor": a.i32(p + 24), "versionBuild": a.i32(p + 28), "versionRevision": a.i32(p + 32),
                "sleepMargin": a.i32(p + 36), "gameSpeed": a.i32(p + 40)})
            rec["framework"] = fw
        if "ZT.Core" in comps:
            rec["core"] = {"config": a.string(a.i32(comps["ZT.Core"]))}
        out.append(rec)
    return out


def read_scripts(a):
    out = []
    for r in a.chunk_records("SCPT") or []:
        code = a.i32(r + 4)
        module = None
        if code:
            n = a.i32(code)
            module = a.data[code + 4:code + 4 + n]
            if len(module) != n:
                raise WadFormatError(f"script module at {code} runs past the end")
        out.append({"name": a.string(a.i32(r)), "module": module})
    return out


def read_objects(a):
    out = []
    for r in a.chunk_records("OBJT") or []:
        n = a.i32(r + 16)
        events = []
        for i in range(n):
            e = a.i32(r + 20 + 4 * i)
            events.append({"subtype": a.i32(e), "type": a.i32(e + 4), "script": a.i32(e + 8)})
        comps, _ = read_components(a, r + 20 + 16 * n)
        obj = {"name": a.string(a.i32(r)), "parent": a.i32(r + 4), "persistent": a.i32(r + 8) != 0,
               "visible": a.i32(r + 12) != 0, "events": events, "solid": None, "sprite": None, "mask": None}
        if "ZT.Systems.collision" in comps:
            obj["solid"] = a.i32(comps["ZT.Systems.collision"]) == 1
        if "ZT.Systems.spritemanager" in comps:
            p = comps["ZT.Systems.spritemanager"]
            obj["sprite"], obj["mask"] = a.i32(p), a.i32(p + 4)
        out.append(obj)
    return out


def _expect_at(what, offset, running):
    if offset != running:
        raise WadFormatError(f"{what} is at {offset}, the running position says {running}")


def read_rooms(a):
    out = []
    for r in a.chunk_records("ROOM") or []:
        room = {"name": a.string(a.i32(r)), "creationCode": a.i32(r + 4), "width": a.i32(r + 8),
                "height": a.i32(r + 12), "persistent": a.i32(r + 16) != 0, "enableViews": a.i32(r + 20) != 0,
                "clearDisplayBuffer": a.i32(r + 24) != 0, "clearViewportBackground": a.i32(r + 28) != 0}
        nv = a.i32(r + 32)
        if not 0 <= nv <= 8:
            raise WadFormatError(f"room with {nv} views")
        views = []
        for i in range(nv):
            v = a.i32(r + 36 + 4 * i)
            _expect_at(f"view {i}", v, r + 36 + 4 * nv + 56 * i)
            keys = ["xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport", "hborder", "vborder",
                    "hspeed", "vspeed", "object"]
            view = {"visible": a.i32(v) != 0}
            view.update({k: a.i32(v + 4 + 4 * j) for j, k in enumerate(keys)})
            views.append(view)
        room["views"] = views
        p = r + 36 + 60 * nv
        ni = a.i32(p)
        instances = []
        for i in range(ni):
            o = a.i32(p + 4 + 4 * i)
            _expect_at(f"instance {i}", o, p + 4 + 4 * ni + 52 * i)
            name_ref = a.i32(o)
            if name_ref == 0:
                raise WadFormatError(f"instance {i} without a name")
            instances.append({
                "name": a.string(name_ref), "x": a.i32(o + 4), "y": a.i32(o + 8), "object": a.i32(o + 12),
                "id": a.i32(o + 16), "creation_code": a.i32(o + 20), "xscale": a.f32(o + 24),
                "yscale": a.f32(o + 28), "image_speed": a.f32(o + 32), "image_index": a.i32(o + 36),
                "colour": a.u32(o + 40), "angle": a.f32(o + 44), "pre_creation_code": a.i32(o + 48)})
        room["instances"] = instances
        p = p + 4 + 56 * ni
        nl = a.i32(p)
        offsets = [a.i32(p + 4 + 4 * i) for i in range(nl)]
        running = p + 4 + 4 * nl
        layers = []
        for i, o in enumerate(offsets):
            _expect_at(f"layer {i}", o, running)
            layer = {"name": a.string(a.i32(o)), "id": a.i32(o + 4), "type": a.i32(o + 8), "depth": a.i32(o + 16),
                     "x": a.f32(o + 20), "y": a.f32(o + 24), "hspeed": a.f32(o + 28), "vspeed": a.f32(o + 32),
                     "visible": a.i32(o + 36) != 0}
            q = o + 40
            if layer["type"] == 1:
                layer["background"] = {
                    "visible": a.i32(q) != 0, "foreground": a.i32(q + 4) != 0, "sprite": a.i32(q + 8),
                    "htiled": a.i32(q + 12) != 0, "vtiled": a.i32(q + 16) != 0, "stretch": a.i32(q + 20) != 0,
                    "colour": a.u32(q + 24), "image_index": a.f32(q + 28), "image_speed": a.f32(q + 32),
                    "speed_type": a.i32(q + 36)}
                q += 40
            elif layer["type"] == 2:
                n = a.i32(q)
                layer["instances"] = [a.i32(q + 4 + 4 * k) for k in range(n)]
                q += 4 + 4 * n
            elif layer["type"] == 4:
                width, height = a.i32(q + 4), a.i32(q + 8)
                layer["tilemap"] = {"tileset": a.i32(q), "width": width, "height": height,
                                    "cells": [a.u32(q + 12 + 4 * k) for k in range(width * height)]}
                q += 12 + 4 * width * height
            else:
                raise WadFormatError(f"layer type {layer['type']} is not one ztpack writes")
            comps, taken = read_components(a, q)
            layer["components"] = sorted(comps)
            running = q + taken
            layers.append(layer)
        room["layers"] = layers
        comps, taken = read_components(a, running)
        room["components"] = sorted(comps)
        out.append(room)
    return out


def read_tags(a):
    """TAGS v1: [version][T][T string refs][A][A record offsets]; a record is [reserved u8][type u8][index i32]
    [n i32][n offsets][n string refs], each offset pointing at its string reference. The head list holds the
    distinct texts of the records."""
    if "TAGS" not in a.chunks:
        return []
    payload, size = a.chunks["TAGS"]
    end = payload + size
    if a.i32(payload) != 1:
        raise WadFormatError(f"TAGS version {a.i32(payload)}")
    t = a.i32(payload + 4)
    head = [a.string(a.i32(payload + 8 + 4 * i)) for i in range(t)]
    out = []
    for r in a.table(payload + 8 + 4 * t):
        n = a.i32(r + 6)
        if not (payload <= r and r + 10 + 8 * n <= end):
            raise WadFormatError(f"TAGS record at {r} is outside the chunk")
        tags = []
        for i in range(n):
            offset = a.i32(r + 10 + 4 * i)
            if offset != r + 10 + 4 * n + 4 * i:
                raise WadFormatError(f"TAGS record at {r}: tag {i} points at {offset}, not at its string reference")
            tags.append(a.string(a.i32(offset)))
        out.append({"reserved": a.u8(r), "type": a.u8(r + 1), "index": a.i32(r + 2), "tags": tags})
    used = {tag for record in out for tag in record["tags"]}
    if len(head) != len(set(head)) or set(head) != used:
        raise WadFormatError(f"TAGS head list {head} is not the distinct texts of the records {sorted(used)}")
    return out


def read_all(path):
    with open(path, "rb") as f:
        a = Archive(f.read())
    return {"chunks": sorted(a.chunks), "project": read_project(a), "options": read_options(a),
            "scripts": read_scripts(a), "objects": read_objects(a), "rooms": read_rooms(a), "tags": read_tags(a)}
