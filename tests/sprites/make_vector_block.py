#!/usr/bin/env python3
"""Writes vector sprite blocks (the data a type-1 sprite record carries after its version word) from a small
scene description, with Python's struct. Nothing is checked: lists that disagree with each other make
damaged blocks on purpose.

Scene (a dict, or JSON with the same keys):
  version      format version (4 writes the old header without a version word); default 8
  tables       bytes of shared JPEG tables (hex string in JSON), or "auto": those of the first encoding-0 bitmap
  items        list of items, each {"kind": "bitmap" | "shape" | int, "id": n, ...}
    bitmap, version < 8: "encoding", "width", "height" and either "pixels" (rows of [r, g, b, a]) encoded
                 here, or raw "data", "alpha", "colours" bytes
    bitmap, version >= 8: "frame" (the sprite frame holding it)
    shape: "bounds" [4], "subshapes": [{"fills": [...], "lines": [colour], "sets": [...]}]
      fill: {"solid": colour} | {"gradient": type, "frame": k, "matrix": [a, c, tx, b, d, ty],
             "stops": [[ratio, colour]]} | {"bitmap": id, "type": t, "matrix": [...]} | {"kind": n}
      set: "fill", "line", "verts", "tris", "line_verts", "line_tris", "fringe_edges", "fringe_offsets",
           "line_fringe_edges", "line_fringe_offsets", "reserved_pairs"
  bounds       timeline bounds [min x, max x, min y, max y] in twips
  frames       [{"bounds": [...], "objects": [{"type", "item", "depth", "clip", "mult" [r, g, b, a],
                "add" [r, g, b, a], "bounds", "matrix"}]}]
  masks        {"width", "height", "codes": [bytes]}: run-length collision masks
Colours are words with red in the low byte and alpha in the high byte.

  make_vector_block.py scene.json out.bin     one block from a JSON scene
  make_vector_block.py --scene NAME out.bin   one of the named scenes below
  make_vector_block.py --fuzz-seeds DIR       the vector fuzzer's seeds (an options byte, then a block)
"""
import io
import json
import struct
import sys
import zlib

IDENTITY = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]


def _words(fmt, *values):
    return struct.pack("<" + fmt, *values)


def _c(v):
    """A colour word: an int, or a string such as "0xFF0000FF"."""
    return (int(v, 0) if isinstance(v, str) else v) & 0xFFFFFFFF


def _b(v):
    """Bytes from bytes, a hex string or a list of ints."""
    return bytes.fromhex(v) if isinstance(v, str) else bytes(v)


def _pad4(data):
    return data + b"\0" * (-len(data) % 4)


def _rgba_rows(pixels):
    return [tuple(p) for row in pixels for p in row]


def _pil_image(item):
    from PIL import Image
    image = Image.new("RGBA", (item["width"], item["height"]))
    image.putdata(_rgba_rows(item["pixels"]))
    return image


def _split_jpeg(data):
    """A JPEG as (tables, image): the quantisation and Huffman segments move into a stream of their own."""
    pos, tables, rest = 2, b"\xff\xd8", b"\xff\xd8"
    while pos < len(data):
        marker = data[pos + 1]
        if marker == 0xDA:
            rest += data[pos:]
            break
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        segment = data[pos:pos + 2 + length]
        if marker in (0xDB, 0xC4):
            tables += segment
        else:
            rest += segment
        pos += 2 + length
    return tables + b"\xff\xd9", rest


def encode_bitmap(item):
    """(data, alpha, colours) of a bitmap item from its pixels."""
    enc, w, h = item["encoding"], item["width"], item["height"]
    rows = _rgba_rows(item["pixels"])
    if enc in (5, 8):
        palette = sorted(set(rows))
        index = {c: i for i, c in enumerate(palette)}
        stride = (w + 3) & ~3
        data = bytearray(stride * h)
        for y in range(h):
            for x in range(w):
                data[y * stride + x] = index[rows[y * w + x]]
        colours = b"".join(bytes((b, g, r, a)) for r, g, b, a in palette)
        return bytes(data), b"", colours
    if enc in (6, 7, 9):
        return b"".join(bytes((b, g, r, a)) for r, g, b, a in rows), b"", b""
    out = io.BytesIO()
    image = _pil_image(item)
    if enc in (0, 1, 2):
        image.convert("RGB").save(out, "JPEG", quality=100, subsampling=0)
        data = out.getvalue()
        if enc == 0:
            data = _split_jpeg(data)[1]
        alphas = item.get("alpha_values", [p[3] for p in rows])
        alpha = zlib.compress(bytes(alphas)) if enc == 2 else b""
        return data, alpha, b""
    image.save(out, "PNG" if enc == 3 else "GIF")
    return out.getvalue(), b"", b""


def jpeg_tables_for(item):
    out = io.BytesIO()
    _pil_image(item).convert("RGB").save(out, "JPEG", quality=100, subsampling=0)
    return _split_jpeg(out.getvalue())[0]


def _matrix(values):
    return _words("6f", *values)


def _fill(fill, version):
    if "solid" in fill:
        return _words("iI", 1, _c(fill["solid"]))
    if "gradient" in fill:
        out = _words("i", 2) + _words("i", fill["gradient"])
        if version >= 8:
            out += _words("i", fill.get("frame", -1))
        out += _matrix(fill.get("matrix", IDENTITY)) + _words("3i", 0, 0, 0)
        stops = fill.get("stops", [])
        out += _words("i", len(stops))
        for ratio, colour in stops:
            out += _words("iI", ratio, _c(colour))
        return out
    if "bitmap" in fill:
        return (_words("iii", 3, fill.get("type", 0), fill["bitmap"]) + _matrix(fill.get("matrix", IDENTITY)) +
                _words("3i", 0, 0, 0))
    return _words("i", fill["kind"])


def _set(s, version):
    arrays = [("verts", "2f"), ("reserved_pairs", "2i"), ("tris", "3i"), ("line_verts", "2f"),
              ("line_tris", "3i"), ("fringe_edges", "2i"), ("fringe_offsets", "2f"),
              ("line_fringe_edges", "2i"), ("line_fringe_offsets", "2f")]
    if version < 5:
        arrays = arrays[:5]
    elif version == 5:
        arrays = arrays[:7]
    head = _words("iii", s.get("reserved", 0), s.get("fill", -1), s.get("line", -1))
    head += b"".join(_words("i", len(s.get(name, []))) for name, _ in arrays)
    body = b"".join(_words(fmt, *e) for name, fmt in arrays for e in s.get(name, []))
    return head + body


def _item(item, version, tables):
    kind = {"shape": 1, "bitmap": 2}.get(item["kind"], item["kind"])
    out = _words("ii", kind, item.get("id", 0))
    if kind == 2 and version >= 8:
        return out + _words("4i", 0, 0, 0, item["frame"])
    if kind == 2:
        if "data" in item:
            data, alpha, colours = _b(item["data"]), _b(item.get("alpha", b"")), _b(item.get("colours", b""))
        else:
            data, alpha, colours = encode_bitmap(item)
        out += _words("6i", item["encoding"], item["width"], item["height"], len(data), len(alpha), len(colours))
        return out + _pad4(data + alpha + colours)
    if kind == 1:
        out += _words("4f", *item.get("bounds", [0, 0, 0, 0])) + _words("i", len(item["subshapes"]))
        for sub in item["subshapes"]:
            fills, lines, sets = sub.get("fills", []), sub.get("lines", []), sub.get("sets", [])
            out += _words("3i", len(fills), len(lines), len(sets))
            out += b"".join(_fill(f, version) for f in fills)
            out += b"".join(_words("I", _c(c)) for c in lines)
            out += b"".join(_set(s, version) for s in sets)
    return out


def _object(o):
    r, g, b, a = o.get("mult", [255, 255, 255, 255])
    ar, ag, ab, aa = o.get("add", [0, 0, 0, 0])
    return (_words("4i", o.get("type", 1), o["item"], o.get("depth", 1), o.get("clip", 0)) +
            _words("8i", b, g, r, a, ab, ag, ar, aa) + _words("4f", *o.get("bounds", [0, 0, 0, 0])) +
            _matrix(o.get("matrix", IDENTITY)) + _words("3i", 0, 0, 0))


def block(scene):
    version = scene.get("version", 8)
    tables = scene.get("tables", b"")
    if tables == "auto":
        # The tables of the first encoding-0 bitmap (the encoder gives the same tables for the same settings).
        tables = next(jpeg_tables_for(i) for i in scene["items"] if i.get("encoding") == 0 and "pixels" in i)
    tables = _b(tables)
    out = _words("I", len(tables)) if version == 4 else _words("Ii", 0x80000000 | len(tables), version)
    out += _pad4(tables)
    items = scene.get("items", [])
    out += _words("i", len(items)) + b"".join(_item(i, version, tables) for i in items)
    frames = scene.get("frames", [])
    masks = scene.get("masks", {"width": 0, "height": 0, "codes": []})
    out += _words("ii", 0, len(frames)) + _words("4f", *scene.get("bounds", [0, 0, 0, 0]))
    out += _words("3i", len(masks["codes"]), masks["width"], masks["height"])
    for frame in frames:
        objects = frame.get("objects", [])
        out += _words("i", len(objects)) + _words("4f", *frame.get("bounds", [0, 0, 0, 0]))
        out += b"".join(_object(o) for o in objects)
    for code in masks["codes"]:
        out += _words("i", len(_b(code))) + _pad4(_b(code))
    return out


# ---- Shapes and scenes

def rect_set(x0, y0, x1, y1, fill=-1, line=-1, fringe=1.0):
    """A rectangle of two triangles in twips with a fringe pushing each corner out by `fringe` along both axes."""
    s = {"fill": fill, "line": line, "verts": [(x0, y0), (x1, y0), (x1, y1), (x0, y1)],
         "tris": [(0, 1, 2), (0, 2, 3)]}
    if fringe:
        s["fringe_edges"] = [(0, 1), (1, 2), (2, 3), (3, 0)]
        s["fringe_offsets"] = [(-fringe, -fringe), (fringe, -fringe), (fringe, fringe), (-fringe, fringe)]
    return s


def shape(item_id, fills, sets, lines=()):
    return {"kind": "shape", "id": item_id, "subshapes": [{"fills": fills, "lines": list(lines), "sets": sets}]}


def obj(item, depth, clip=0, matrix=IDENTITY, mult=(255, 255, 255, 255), add=(0, 0, 0, 0)):
    return {"type": 1, "item": item, "depth": depth, "clip": clip, "matrix": list(matrix), "mult": list(mult),
            "add": list(add)}


def checker(w, h):
    return [[[(x * 40) % 256, (y * 60) % 256, 200 if (x + y) % 2 else 30, 255] for x in range(w)] for y in range(h)]


def px(v):
    return v * 20.0


# The 64 x 64 pixel scene: two solid rectangles, a linear gradient from red to blue over 32 pixels, an 8 x 8
# bitmap mapped one texel to a pixel, and a clip (a white rectangle that is never seen) through which the
# last object, a magenta rectangle, shows. Shape coordinates in twips (20 per pixel); a gradient's matrix maps
# twips onto the gradient square -16384..16384, a bitmap fill's onto texels.
def scene_pixels():
    bitmap = {"kind": "bitmap", "id": 9, "encoding": 6, "width": 8, "height": 8, "pixels": checker(8, 8)}
    gradient = {"gradient": 0, "frame": -1, "matrix": [32768.0 / px(32), 0, -16384.0 - px(4) * 32768.0 / px(32),
                                                       0, 1, 0],
                "stops": [[0, 0xFF0000FF], [255, 0xFFFF0000]]}
    return {
        "version": 7,
        "items": [
            bitmap,
            shape(1, [{"solid": 0xFF0000FF}], [rect_set(px(2), px(2), px(30), px(30), fill=0)]),
            shape(2, [{"solid": 0xFF00FF00}], [rect_set(px(34), px(2), px(62), px(30), fill=0)]),
            shape(3, [gradient], [rect_set(px(4), px(34), px(36), px(46), fill=0)]),
            shape(4, [{"bitmap": 9, "type": 1, "matrix": [0.05, 0, -40.0, 0, 0.05, -34.0]}],
                  [rect_set(px(40), px(34), px(48), px(42), fill=0)]),
            shape(5, [{"solid": 0xFFFFFFFF}], [rect_set(px(0), px(48), px(40), px(60), fill=0)]),
            shape(6, [{"solid": 0xFFFF00FF}], [rect_set(px(8), px(44), px(60), px(64), fill=0)]),
        ],
        "bounds": [0, px(64), 0, px(64)],
        "frames": [{"bounds": [0, px(64), 0, px(64)], "objects": [
            obj(1, 1), obj(2, 2), obj(3, 3), obj(4, 4), obj(5, 5, clip=7), obj(6, 6)]}],
    }


SCENES = {"pixels": scene_pixels}


def fuzz_seeds():
    """(name, options byte, scene) of the vector fuzzer's seeds: the options choose the sprite's frame table
    size (bits 0-1), its per-pixel check (bit 2) and the fringes (bit 3)."""
    seeds = []
    for version in (4, 5, 6, 7):
        scene = scene_pixels()
        scene["version"] = version
        seeds.append(("pixels_v%d" % version, 0x0C, scene))
    seeds.append(("pages_v8", 0x0A, {
        "version": 8,
        "items": [{"kind": "bitmap", "id": 3, "frame": 1},
                  shape(4, [{"bitmap": 3, "type": 2, "matrix": [0.05, 0, 0, 0, 0.05, 0]},
                            {"gradient": 1, "frame": 0, "stops": [[0, 0xFF00FF00], [128, 0x8000FF00]]}],
                        [rect_set(0, 0, px(8), px(8), fill=0), rect_set(px(8), 0, px(16), px(8), fill=1)],
                        lines=[0xFF0000FF])],
        "bounds": [0, px(16), 0, px(8)],
        "frames": [{"objects": [obj(1, 1)]}, {"objects": [obj(1, 1, clip=3), obj(1, 2)]}]}))
    bitmaps = [{"kind": "bitmap", "id": 10 + e, "encoding": e, "width": 3, "height": 2, "pixels": checker(3, 2)}
               for e in (3, 5, 6)]
    seeds.append(("bitmaps_masks", 0x04, {
        "version": 6, "items": bitmaps + [shape(20, [{"bitmap": 15, "type": 0}], [rect_set(0, 0, 60, 40, fill=0)])],
        "bounds": [0, 60, 0, 40], "frames": [{"objects": [obj(3, 1)]}],
        "masks": {"width": 3, "height": 2, "codes": [[0x82, 0x01], [0x85]]}}))
    return seeds


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-seeds":
        import os
        for name, options, scene in fuzz_seeds():
            with open(os.path.join(argv[2], name + ".bin"), "wb") as f:
                f.write(bytes([options]) + block(scene))
        return
    if len(argv) == 4 and argv[1] == "--scene":
        data = block(SCENES[argv[2]]())
        out = argv[3]
    elif len(argv) == 3:
        with open(argv[1]) as f:
            data = block(json.load(f))
        out = argv[2]
    else:
        sys.exit(__doc__)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
