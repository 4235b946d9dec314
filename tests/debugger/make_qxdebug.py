#!/usr/bin/env python3
"""Writes debug-information (.qxdebug) files with the struct module, as the IDE lays them out: an 8-byte header,
then chunks of a 4-byte tag, a u32 payload size and the payload. SCPX lists script records {u32 base address,
u32 size, u32 name offset}, SCPT records whose first u32 is a name offset, OBJX object records {u32 name offset,
i32 event count, event record offsets} with event records {i32 type, i32 subtype, u32 script index}. Offsets
count from the file's first byte; names are NUL-terminated UTF-8. Each chunk keeps its records and names inside
its own payload.

usage: make_qxdebug.py FIXTURE_DIR            writes the reader's fixtures (named below) into the folder
       make_qxdebug.py --json DESCRIPTION OUT        writes one file from {"scripts": [[name, base, size]...],
                                              "objects": [[name, [[type, subtype, script index]...]]...],
                                              "sources": [name...]}
"""
import json
import os
import struct
import sys


def _names_block(start, names):
    """The names packed from `start`: their offsets and the bytes."""
    offsets, blob = [], bytearray()
    for name in names:
        offsets.append(start + len(blob))
        blob += name.encode() + b"\0"
    return offsets, bytes(blob)


def scpx(start, scripts):
    n = len(scripts)
    records_at = start + 4 + 4 * n
    names_at = records_at + 12 * n
    name_offsets, names = _names_block(names_at, [s[0] for s in scripts])
    out = struct.pack("<i", n) + b"".join(struct.pack("<I", records_at + 12 * i) for i in range(n))
    out += b"".join(struct.pack("<III", base, size, name_offsets[i]) for i, (_, base, size) in enumerate(scripts))
    return out + names


def scpt(start, sources):
    n = len(sources)
    records_at = start + 4 + 4 * n
    name_offsets, names = _names_block(records_at + 8 * n, sources)
    out = struct.pack("<i", n) + b"".join(struct.pack("<I", records_at + 8 * i) for i in range(n))
    out += b"".join(struct.pack("<II", name_offsets[i], 0xABCD) for i in range(n))  # the second field is not read
    return out + names


def objx(start, objects):
    n = len(objects)
    at = start + 4 + 4 * n
    records, record_offsets = bytearray(), []
    # Object records first (each followed by its event records), names last.
    name_list = [o[0] for o in objects]
    layout = []
    for name, events in objects:
        record_offsets.append(at)
        event_at = at + 8 + 4 * len(events)
        layout.append((at, event_at, events))
        at = event_at + 12 * len(events)
    name_offsets, names = _names_block(at, name_list)
    for i, (record_at, event_at, events) in enumerate(layout):
        records += struct.pack("<Ii", name_offsets[i], len(events))
        records += b"".join(struct.pack("<I", event_at + 12 * e) for e in range(len(events)))
        records += b"".join(struct.pack("<iiI", t, s, idx) for t, s, idx in events)
    out = struct.pack("<i", n) + b"".join(struct.pack("<I", o) for o in record_offsets)
    return out + bytes(records) + names


def qxdebug(scripts=(), objects=(), sources=None, order=("SCPX", "SCPT", "OBJX"), extra=None):
    """The file's bytes. `extra` maps a position in `order` to a raw (tag, payload) chunk inserted there."""
    out = bytearray(b"QXDB\x01\0\0\0")
    chunks = list(order)
    for position, chunk in sorted((extra or {}).items(), reverse=True):
        chunks.insert(position, chunk)
    for chunk in chunks:
        start = len(out) + 8
        if isinstance(chunk, tuple):
            tag, payload = chunk
        elif chunk == "SCPX":
            tag, payload = chunk, scpx(start, list(scripts))
        elif chunk == "SCPT":
            if sources is None:
                continue
            tag, payload = chunk, scpt(start, list(sources))
        else:
            tag, payload = chunk, objx(start, list(objects))
        out += tag.encode() + struct.pack("<I", len(payload)) + payload
    return bytes(out)


PLAYER_STEP = "objects/obj_player/Step_0.ztl"
HELPER = "scripts/helper/helper.ztl"


def _name_without_nul():
    """A script whose name offset points at the last chunk, four 0xff bytes that end the file."""
    data = bytearray(qxdebug(scripts=[(PLAYER_STEP, 100, 10)]))
    struct.pack_into("<I", data, 32, len(data) + 8)  # the record (at 24) holds its name offset at 32
    return bytes(data) + b"JUNK" + struct.pack("<I", 4) + b"\xff" * 4


def fixtures():
    """Name to bytes: the files the reader's tests read."""
    good = {
        # Step_0 is used by two events of obj_player and one of obj_other; helper by none.
        "player.qxdebug": qxdebug(
            scripts=[(PLAYER_STEP, 100, 10), (HELPER, 200, 5)],
            objects=[("obj_player", [(3, 0, 0), (0, 0, 0)]), ("obj_other", [(3, 0, 0)])],
            sources=["Step_0", "helper"]),
        "unused.qxdebug": qxdebug(scripts=[(PLAYER_STEP, 100, 10)], objects=[("obj_player", [])]),
        "header_only.qxdebug": qxdebug(order=()),
        "duplicate.qxdebug": qxdebug(scripts=[("dup.ztl", 0, 10), ("dup.ztl", 50, 10)]),
        "unknown_chunk.qxdebug": qxdebug(scripts=[(PLAYER_STEP, 100, 10)], objects=[("obj_player", [(3, 0, 0)])],
                                         order=("SCPX", "OBJX"), extra={1: ("JUNK", b"\xff" * 13)}),
        "stream.qxdebug": qxdebug(scripts=[("C:\\a\\b.c.ztl:x", 7, 3)]),
        # The requests' tests: dbg.ztl holds lines 1 to 60 at 1000 to 1059; an obj_a event of type 20 lies
        # outside the IDE's event groups.
        "requests.qxdebug": qxdebug(scripts=[("dbg.ztl", 1000, 60), ("tail.ztl", 2000, 10)],
                                    objects=[("obj_a", [(3, 4, 0), (3, 1, 0), (20, 0, 0)])]),
        # More source names than scripts: the extra ones are dropped.
        "extra_sources.qxdebug": qxdebug(scripts=[("a.ztl", 0, 1)], sources=["one", "two"]),
    }
    base = qxdebug(scripts=[(PLAYER_STEP, 100, 10)], objects=[("obj_player", [(3, 0, 0)])])
    scpx_size_at = 12  # the u32 size of the first chunk
    malformed = {
        "short_header.qxdebug": b"QXDB",
        "chunk_past_end.qxdebug": base[:scpx_size_at] + struct.pack("<I", len(base)) + base[scpx_size_at + 4:],
        "truncated_chunk_header.qxdebug": base + b"JUN",
        "script_index_out_of_range.qxdebug": qxdebug(scripts=[(PLAYER_STEP, 100, 10)],
                                                     objects=[("obj_player", [(3, 0, 1)])]),
        "huge_count.qxdebug": base[:16] + struct.pack("<i", 0x7FFFFFFF) + base[20:],
        "record_offset_outside.qxdebug": base[:20] + struct.pack("<I", 0xFFFFFFF0) + base[24:],
        "objects_before_scripts.qxdebug": qxdebug(scripts=[(PLAYER_STEP, 100, 10)],
                                                  objects=[("obj_player", [(3, 0, 0)])], order=("OBJX", "SCPX")),
        "name_without_nul.qxdebug": _name_without_nul(),
        "two_script_chunks.qxdebug": qxdebug(scripts=[("a.ztl", 0, 1)], order=("SCPX", "SCPX")),
    }
    good.update({"malformed_" + k: v for k, v in malformed.items()})
    return good


def main(argv):
    if len(argv) == 4 and argv[1] == "--json":
        with open(argv[2]) as f:
            description = json.load(f)
        data = qxdebug(scripts=[tuple(s) for s in description.get("scripts", [])],
                       objects=[(o[0], [tuple(e) for e in o[1]]) for o in description.get("objects", [])],
                       sources=description.get("sources"))
        with open(argv[3], "wb") as f:
            f.write(data)
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(argv[1], name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
