"""Writes the FreeType fixtures and what FreeType's own Python binding says of them.

fixture.ttf: DejaVu Sans cut down to ASCII, U+25AF and U+1F600, with one kerning pair (A then V) in a
"kern" table of its own; truncated.ttf: its first 300 bytes; random.bin: bytes that are no font.
metrics.txt: the face at 20 points and 96 dpi, every value rounded up from 26.6 fixed point:
  face <codes in the map> <line height> <cell width> <ascender 26.6>
  glyph <code> <w> <h> <shift> <offset>
  kern <left code> <right code> <amount>
bitmaps.txt: a few glyphs at 20 points rendered by the binding, normal and monochrome, from the fixture and
(U+00C5, which rises above the line top) from DejaVu Sans itself:
  bitmap <fixture|DejaVuSans> <code> <normal|mono> <width> <rows> <rows from the line top, negative above it>
         <alpha bytes in hex, row by row>
"""
import random
import sys

import freetype
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SIZE = 20


def up(v):
    return (v + 63) >> 6


def fixed_mul(a, b):
    # 16.16 product rounded half away from zero.
    sign = -1 if (a < 0) != (b < 0) else 1
    return sign * ((abs(a) * abs(b) + 0x8000) >> 16)


def main(out):
    font = TTFont(SOURCE)
    options = Options()
    options.drop_tables += ["GPOS", "GSUB", "GDEF", "kern"]
    options.layout_features = []
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=list(range(0x20, 0x7F)) + [0x25AF, 0x1F600])
    subsetter.subset(font)
    cmap = font.getBestCmap()
    kern = newTable("kern")
    kern.version = 0
    table = KernTable_format_0()
    table.version = 0
    table.coverage = 1
    table.format = 0
    table.tupleIndex = None
    table.kernTable = {(cmap[ord("A")], cmap[ord("V")]): -300}
    kern.kernTables = [table]
    font["kern"] = kern
    font.save(f"{out}/fixture.ttf")

    data = open(f"{out}/fixture.ttf", "rb").read()
    open(f"{out}/truncated.ttf", "wb").write(data[:300])
    rng = random.Random(72)
    open(f"{out}/random.bin", "wb").write(bytes(rng.randrange(256) for _ in range(4096)))

    face = freetype.Face(f"{out}/fixture.ttf")
    face.set_char_size(0, SIZE * 64, 96, 96)
    face.select_charmap(freetype.FT_ENCODING_UNICODE)
    # The binding also yields the walk's terminating (0, 0).
    codes = [c for c, g in face.get_chars() if g != 0]
    m = face.size
    lines = [f"face {len(codes)} {up(m.height)} {up(m.max_advance) + 4} {m.ascender}"]
    for code in codes:
        if code > 0xFFFF:
            continue
        face.load_char(code, freetype.FT_LOAD_DEFAULT)
        g = face.glyph.metrics
        lines.append(f"glyph {code} {up(g.width)} {up(g.height + m.ascender - g.horiBearingY)} "
                     f"{up(g.horiAdvance)} {up(g.horiBearingX)}")
    # The binding's kerning call answers 0 here, so the pair comes from the table and is scaled as
    # FreeType's default mode documents it: font units times the 16.16 x scale, then rounded to pixels.
    units = font["kern"].kernTables[0].kernTable[(cmap[ord("A")], cmap[ord("V")])]
    scaled = fixed_mul(units, m.x_scale)
    lines.append(f"kern {ord('A')} {ord('V')} {up((scaled + 32) & -64)}")
    open(f"{out}/metrics.txt", "w").write("\n".join(lines) + "\n")

    bitmaps = []
    full = freetype.Face(SOURCE)
    full.set_char_size(0, SIZE * 64, 96, 96)
    for source, glyph_face, text in (("fixture", face, "AVHigj|"), ("DejaVuSans", full, "\u00c5")):
        for ch in text:
            for mode, name in ((freetype.FT_RENDER_MODE_NORMAL, "normal"), (freetype.FT_RENDER_MODE_MONO, "mono")):
                glyph_face.load_char(ord(ch), freetype.FT_LOAD_DEFAULT)
                top = up(glyph_face.size.ascender - glyph_face.glyph.metrics.horiBearingY)
                glyph_face.glyph.render(mode)
                b = glyph_face.glyph.bitmap
                alpha = bytearray()
                for r in range(b.rows):
                    row = b.buffer[r * b.pitch:(r + 1) * b.pitch]
                    for c in range(b.width):
                        alpha.append((255 if row[c >> 3] & (0x80 >> (c & 7)) else 0) if name == "mono" else row[c])
                bitmaps.append(f"bitmap {source} {ord(ch)} {name} {b.width} {b.rows} {top} {alpha.hex() or '-'}")
    open(f"{out}/bitmaps.txt", "w").write("\n".join(bitmaps) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
