"""Lays out UILR node records byte by byte with struct, for the reader's tests: each fixture is an image whose
first int32 is the number of records and whose next int32s are the records' offsets (the chunk body's form),
followed by the records and their string records (int32 length, the characters, a zero byte).

usage: make_uilr.py OUT_DIR
"""
import os
import struct
import sys


class Image:
    def __init__(self, records):
        self.data = bytearray(struct.pack("<i", records) + b"\0" * (4 * records))
        self.records = 0

    def here(self):
        return len(self.data)

    def put(self, fmt, *values):
        at = self.here()
        self.data += struct.pack("<" + fmt, *values)
        return at

    def patch(self, at, value):
        struct.pack_into("<i", self.data, at, value)

    def string(self, text):
        at = self.here()
        raw = text.encode()
        self.data += struct.pack("<i", len(raw)) + raw + b"\0"
        return at

    def record(self, offset):
        self.records += 1
        self.patch(4 * self.records, offset)


def cp(direction=0, justify=0, padding=(0.0, 0)):
    """alignItems, flexDirection, flexWrap, alignContent, gaps, four padding pairs, justify, layout direction."""
    return struct.pack("<4i2f", 4, direction, 0, 1, 0.0, 0.0) + struct.pack("<fi", *padding) * 4 + \
        struct.pack("<2i", justify, 0)


assert len(cp()) == 64


def flex7(visible=1, anchor=0, sw=0, sh=0, th=0, tv=0, keep=0):
    return struct.pack("<7i", visible, anchor, sw, sh, th, tv, keep)


def element(img, node_type, body):
    """An element node: header with the data offset at node + 12 and no children, then its fields."""
    at = img.here()
    img.put("3i", node_type, at + 12, 0)
    img.data += body
    return at


def instance(img, x, y, image_index, name=0):
    body = struct.pack("<6i3fii f i", name, x, y, 0, -1, -1, 1.0, 1.0, 1.0, image_index, -1, 0.0, -1) + flex7()
    assert len(body) == 80
    return element(img, 3, body)


def graphic(img, node_type, index, name=0):
    body = struct.pack("<4i2fifi2f", name, index, 0, 0, 1.0, 1.0, -1, 1.0, 0, 0.0, 0.0) + flex7()
    assert len(body) == 72
    return element(img, node_type, body)


def text_item(img, text_ref, name=0):
    body = struct.pack("<4i3fi2f3i5f2i", name, -1, 0, 0, 1.0, 1.0, 0.0, -1, 0.0, 0.0, 0, text_ref, 0,
                       0.0, 0.0, 0.0, 100.0, 50.0, 0, 0) + flex7()
    assert len(body) == 108
    return element(img, 6, body)


def container(img, node_type, children):
    """A layer or panel node: type, data offset (patched by the caller), child count and offsets."""
    at = img.put("3i", node_type, 0, len(children))
    img.put("%di" % len(children), *children) if children else None
    return at


def layer_block(img, node, name_ref, draw_kind=1, visible=1, direction=0):
    img.patch(node + 4, img.here())
    img.put("3i", name_ref, draw_kind, visible)
    img.data += cp(direction)


def panel_block(img, node, name_ref=0, width=(0.0, 0), clip=0):
    img.patch(node + 4, img.here())
    img.put("i", name_ref)
    img.put("fi", *width)
    img.data += struct.pack("<fi", 0.0, 0) * 9
    img.put("3i", clip, 1, 0)
    img.data += struct.pack("<fi", 0.0, 0) * 4
    img.put("2f", 0.0, 1.0)
    img.data += cp()


def two_panels(out):
    """Two layers. The first: panel A (sprite, text) and panel B (instance at (-3, 7) with image 2, sequence),
    then a zero offset and nodes of types 2 and 7; panel A's width is 50 with unit 0, B's 80 points. The
    second layer holds one sprite."""
    img = Image(2)
    names = {t: img.string(t) for t in ("hud", "A", "B", "second", "hello")}
    sprite = graphic(img, 5, 0)
    text = text_item(img, names["hello"])
    a = container(img, 1, [sprite, text])
    panel_block(img, a, names["A"], width=(50.0, 0))
    inst = instance(img, -3, 7, 2)
    seq = graphic(img, 4, 0)
    b = container(img, 1, [inst, seq])
    panel_block(img, b, names["B"], width=(80.0, 1))
    odd2 = img.put("3i", 2, 0, 0)
    odd7 = img.put("3i", 7, 0, 0)
    layer = container(img, 0, [a, b, 0, odd2, odd7])
    layer_block(img, layer, names["hud"])
    img.record(layer)
    lone = graphic(img, 5, 1)
    second = container(img, 0, [lone])
    layer_block(img, second, names["second"], draw_kind=2)
    img.record(second)
    return img


def unnamed(out):
    """A layer whose name offset is 0 holding a text item whose text offset is 0."""
    img = Image(1)
    text = text_item(img, 0)
    layer = container(img, 0, [text])
    layer_block(img, layer, 0)
    img.record(layer)
    return img


def cycle(out):
    """A panel whose child is the layer above it."""
    img = Image(1)
    # The panel is written first; its only child is patched to the layer once that exists.
    panel = container(img, 1, [0])
    panel_block(img, panel)
    layer = container(img, 0, [panel])
    layer_block(img, layer, 0)
    img.patch(panel + 12, layer)
    img.record(layer)
    return img


def outside(out):
    """A layer whose second child offset lies past the image's end."""
    img = Image(1)
    sprite = graphic(img, 5, 0)
    layer = container(img, 0, [sprite, 1 << 24])
    layer_block(img, layer, 0)
    img.record(layer)
    return img


def bad_string(out):
    """A layer whose name offset lies past the image's end."""
    img = Image(1)
    layer = container(img, 0, [])
    layer_block(img, layer, 1 << 24)
    img.record(layer)
    return img


def deep(out):
    """Panels nested 1,001 levels below the layer."""
    img = Image(1)
    child = 0
    for _ in range(1001):
        panel = container(img, 1, [child] if child else [])
        panel_block(img, panel)
        child = panel
    layer = container(img, 0, [child])
    layer_block(img, layer, 0)
    img.record(layer)
    return img


def shared(out):
    """One panel listed twice under the layer."""
    img = Image(1)
    panel = container(img, 1, [])
    panel_block(img, panel)
    layer = container(img, 0, [panel, panel])
    layer_block(img, layer, 0)
    img.record(layer)
    return img


FIXTURES = [two_panels, unnamed, cycle, outside, bad_string, deep, shared]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for make in FIXTURES:
        img = make(out)
        with open(os.path.join(out, make.__name__ + ".uilr"), "wb") as f:
            f.write(bytes(img.data))


if __name__ == "__main__":
    main()
