#!/usr/bin/env python3
"""Writes a ZTIR module byte by byte, without flatc and without our schema file.

Tables are laid out by field id straight from the module format's id tables, so a reader whose schema put a
field under the wrong id reads this module wrong. The ids the runtime never reads carry junk on purpose.
The expected decoding is spelled out in ztir_reader_test.cpp (RawModuleMatchesTheFieldIds).

usage: write_raw_module.py OUTPUT
"""
import struct
import sys

SCALARS = {  # kind: (struct format, size)
    "u8": ("B", 1), "bool": ("?", 1), "u16": ("H", 2), "i32": ("i", 4), "u32": ("I", 4),
    "i64": ("q", 8), "u64": ("Q", 8), "f64": ("d", 8),
}
VECTOR_ELEMENTS = {"vec_u8": "u8", "vec_u16": "u16", "vec_u64": "u64"}


def table(**fields):
    """A table whose fields are keyword arguments f<id>=(kind, value)."""
    return {int(name[1:]): value for name, value in fields.items()}


class Writer:
    """Lays objects out front to back: every offset points forward, as unsigned offsets must."""

    def __init__(self):
        self.buf = bytearray()

    def pad_to(self, alignment, extra=0):
        while (len(self.buf) + extra) % alignment:
            self.buf.append(0)

    def patch_offset(self, slot, target):
        assert target > slot
        struct.pack_into("<I", self.buf, slot, target - slot)

    def table(self, fields):
        ids = sorted(fields)
        slots = ids[-1] + 1 if ids else 0
        # Inline fields after the 4-byte vtable offset, widest first so each sits at its natural alignment.
        layout = {}
        size = 4
        for field_id in sorted(ids, key=lambda i: -self.inline_size(fields[i][0])):
            width = self.inline_size(fields[field_id][0])
            size = (size + width - 1) // width * width
            layout[field_id] = size
            size += width
        self.pad_to(2)
        vtable = len(self.buf)
        self.buf += struct.pack("<HH", 4 + 2 * slots, size)
        for field_id in range(slots):
            self.buf += struct.pack("<H", layout.get(field_id, 0))
        self.pad_to(8)
        start = len(self.buf)
        self.buf += bytes(size)
        struct.pack_into("<i", self.buf, start, start - vtable)
        references = []
        for field_id, offset in layout.items():
            kind, value = fields[field_id]
            if kind in SCALARS:
                struct.pack_into("<" + SCALARS[kind][0], self.buf, start + offset, value)
            else:
                references.append((start + offset, kind, value))
        for slot, kind, value in references:
            self.patch_offset(slot, self.object(kind, value))
        return start

    @staticmethod
    def inline_size(kind):
        return SCALARS[kind][1] if kind in SCALARS else 4

    def object(self, kind, value):
        if kind == "table":
            return self.table(value)
        if kind == "str":
            data = value.encode("utf-8")
            self.pad_to(4)
            start = len(self.buf)
            self.buf += struct.pack("<I", len(data)) + data + b"\0"
            return start
        if kind in VECTOR_ELEMENTS:
            fmt, width = SCALARS[VECTOR_ELEMENTS[kind]]
            self.pad_to(max(width, 4), extra=4)  # the elements start aligned after the length
            start = len(self.buf)
            self.buf += struct.pack("<I", len(value))
            for item in value:
                self.buf += struct.pack("<" + fmt, item)
            return start
        if kind == "vec_table":
            self.pad_to(4)
            start = len(self.buf)
            self.buf += struct.pack("<I", len(value)) + bytes(4 * len(value))
            for i, item in enumerate(value):
                self.patch_offset(start + 4 + 4 * i, self.table(item))
            return start
        raise ValueError(kind)

    def finish(self, root):
        self.buf += bytes(4)
        self.patch_offset(0, self.table(root))
        return bytes(self.buf)


def location(line, file, junk=None):
    fields = table(f2=("str", file))
    if line is not None:
        fields[0] = ("u32", line)
    if junk is not None:
        fields[1] = ("u32", junk)  # id 1: not read
    return ("table", fields)


def instruction(op, operands, loc):
    return table(f0=("u16", op), f1=("vec_u16", operands), f2=loc)


def value(kind, payload):
    return table(f0=(kind, payload))


first = table(
    f0=("u32", 0xDEADBEEF),  # not read
    f1=("str", "first"),
    f2=("str", "First!"),
    f3=("u32", 0x21),
    f4=("i32", 2),
    f5=("u16", 1),
    f6=("u32", 6),  # not read
    f7=("u32", 7),  # not read
    f8=("vec_table", [table(f0=("str", "this")), table(), table(f0=("str", "global")), table(f0=("str", "x"))]),
    f9=("vec_u8", [1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 200, 7]),
    f10=("vec_table", [
        value("f64", 1.5), value("i32", -5), value("i64", 1 << 40), value("bool", True), value("str", "hi"),
        value("str", "px"), value("u8", 2), value("str", "g"), value("str", "g2"), table(), table(), table(),
    ]),
    f11=("vec_table", [
        table(
            f0=("u32", 99),  # not read
            f3=("vec_table", [
                instruction(19, [3, 0], location(11, "a.ztl")),
                instruction(57, [0], location(12, "a.ztl", junk=5)),
                instruction(15, [1], location(13, "a.ztl")),
            ])),
        table(
            f2=("table", table(f0=("i32", 2))),
            f3=("vec_table", [
                instruction(37, [3, 0, 5], location(14, "other.ztl")),
                instruction(21, [], location(None, "a.ztl")),
            ])),
        table(
            f1=("table", table(f0=("u16", 3))),
            f3=("vec_table", [instruction(20, [3], location(15, "a.ztl"))])),
    ]),
    f12=location(10, "a.ztl"),
)

second = table(
    f1=("str", "second"),
    f3=("u32", 2),
    f8=("vec_table", [table(), table(), table()]),
    f10=("vec_table", []),  # an empty pool without its type vector
    f11=("vec_table", [table(f3=("vec_table", [instruction(21, [], location(None, ""))]))]),
    f12=location(None, "second.ztl"),
)

module = table(
    f0=("i32", -7),
    f1=("u32", 0xDEADBEEF),  # not read
    f2=("vec_table", [first, second]),
    f3=("vec_u64", [1, 0]),
)

with open(sys.argv[1], "wb") as out:
    out.write(Writer().finish(module))
