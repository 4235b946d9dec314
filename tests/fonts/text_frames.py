#!/usr/bin/env python3
"""The expected 128x64 frame of the text pixel test, placed from the glyph metrics and drawn with numpy:
the built-in font's glyphs from its atlas and glyph table, DejaVu Sans at 12 points as FreeType's Python
binding renders it (96 dpi, normal mode, the face's own kerning), each glyph a quad one texel larger than its
cell on every side, blended in drawing order; vertex colours interpolated over the quad's two triangles.

With "game" the third line is drawn in the face as well, as the game of text_game_test.py draws it in its
packed font.

usage: text_frames.py ATLAS_INC FACE OUT.png [game]"""
import io
import re
import sys

import freetype
import numpy as np
from PIL import Image

W, H = 128, 64
BACKGROUND = (40, 40, 40)


def builtin_font(inc_path):
    text = open(inc_path).read()
    png = text[text.index("kBuiltinFontPNG[] = {") + 21:]
    png = bytes(int(v) for v in re.findall(r"\d+", png[:png.index("};")]))
    atlas = np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"), dtype=np.float64) / 255.0
    table = text[text.index("kBuiltinFontGlyphs[] = {"):]
    glyphs = {}
    for row in re.findall(r"\{(\d+), (\d+), (\d+), (\d+), (\d+), (\d+), (\d+)\}", table):
        code, x, y, w, h, shift, offset = map(int, row)
        glyphs[code] = (x, y, w, h, shift, offset)
    return atlas, glyphs


def quad(img, texels, left, top, colours):
    """Draws texels (rows, columns, RGBA) with its top-left at an integer pixel; colours are the corner
    colours top-left, top-right, bottom-right, bottom-left, interpolated over the triangles (TL, TR, BR) and
    (BR, BL, TL)."""
    rows, cols = texels.shape[:2]
    c = [np.array(k, dtype=np.float64) / 255.0 for k in colours]
    for j in range(rows):
        for i in range(cols):
            x, y = left + i, top + j
            if not (0 <= x < W and 0 <= y < H):
                continue
            u, v = (i + 0.5) / cols, (j + 0.5) / rows
            if u >= v:  # upper-right triangle
                colour = c[0] * (1 - u) + c[1] * (u - v) + c[2] * v
            else:
                colour = c[0] * (1 - v) + c[3] * (v - u) + c[2] * u
            t = texels[j, i]
            a = t[3]
            img[y, x] = t[:3] * colour * a + img[y, x] * (1 - a)


def mix(a, b, t):
    return tuple(min(255, ((256 - t) * a[k] >> 8) + ((t + 1) * b[k] >> 8)) for k in range(3))


def draw_builtin(img, atlas, glyphs, x, y, text, colours=None):
    width = sum(glyphs[ord(ch)][4] for ch in text)
    pen, total = x, 0
    for ch in text:
        gx, gy, w, h, shift, offset = glyphs[ord(ch)]
        if colours is None:
            corner = ((255, 255, 255),) * 4
        else:
            c1, c2, c3, c4 = colours
            t0, t1 = min(255, 255 * total // width), min(255, 255 * (total + shift) // width)
            corner = (mix(c1, c2, t0), mix(c1, c2, t1), mix(c4, c3, t1), mix(c4, c3, t0))
        if w * h > 0:
            quad(img, atlas[gy - 1:gy + h + 1, gx - 1:gx + w + 1], pen + offset - 1, y - 1, corner)
        pen += shift
        total += shift


def draw_freetype(img, face_path, size, x, y, text, colour, gradient=None):
    """gradient: the four corner colours of the line as for draw_builtin, in place of colour."""
    face = freetype.Face(face_path)
    face.set_char_size(0, int(size * 64), 96, 96)
    asc = face.size.ascender
    pen, previous, total = x, None, 0
    width = 0
    for ch in text:
        face.load_char(ch, freetype.FT_LOAD_DEFAULT)
        width += (face.glyph.metrics.horiAdvance + 63) >> 6
    for ch in text:
        if previous is not None and 32 <= ord(previous) <= 127:
            kern = face.get_kerning(previous, ch).x  # the binding looks both characters up itself
            if kern != 0:
                pen += (kern + 63) >> 6
        face.load_char(ch, freetype.FT_LOAD_DEFAULT)
        face.glyph.render(freetype.FT_RENDER_MODE_NORMAL)
        g = face.glyph
        bitmap = g.bitmap
        t = (asc - g.metrics.horiBearingY + 63) >> 6
        correction = min(t, 0)
        t = max(t, 0)
        offset = (g.metrics.horiBearingX + 63) >> 6
        w, rows = bitmap.width, bitmap.rows
        h = t + rows
        shift = (g.metrics.horiAdvance + 63) >> 6
        if gradient is None:
            corner = (colour,) * 4
        else:
            c1, c2, c3, c4 = gradient
            t0, t1 = min(255, 255 * total // width), min(255, 255 * (total + shift) // width)
            corner = (mix(c1, c2, t0), mix(c1, c2, t1), mix(c4, c3, t1), mix(c4, c3, t0))
        if w * h > 0:
            texels = np.zeros((h + 2, w + 2, 4))
            texels[..., :3] = 1.0
            data = np.array(bitmap.buffer, dtype=np.float64).reshape(rows, bitmap.pitch)[:, :w] / 255.0
            texels[1 + t:1 + t + rows, 1:1 + w, 3] = data
            quad(img, texels, pen + offset - 1, y + correction - 1, corner)
        pen += shift
        total += shift
        previous = ch


GRADIENT = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255))


def main():
    inc, face, out = sys.argv[1], sys.argv[2], sys.argv[3]
    game = len(sys.argv) > 4 and sys.argv[4] == "game"
    img = np.zeros((H, W, 3))
    img[:, :] = np.array(BACKGROUND) / 255.0
    atlas, glyphs = builtin_font(inc)
    draw_builtin(img, atlas, glyphs, 4, 2, "Hi, Tess!")
    draw_freetype(img, face, 12, 4, 22, "Kerning AV To", (255, 255, 0))
    if game:
        # The game's third line is in its packed font: the same face and size through ztpack.
        draw_freetype(img, face, 12, 4, 42, "GRADIENT", None, GRADIENT)
    else:
        draw_builtin(img, atlas, glyphs, 4, 42, "GRADIENT", GRADIENT)
    rgba = np.concatenate([np.clip(np.rint(img * 255.0), 0, 255), np.full((H, W, 1), 255.0)], axis=2)
    Image.fromarray(rgba.astype(np.uint8), "RGBA").save(out)


if __name__ == "__main__":
    main()
