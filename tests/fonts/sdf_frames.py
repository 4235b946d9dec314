#!/usr/bin/env python3
"""The expected 128x64 frame of the distance-field text test: DejaVu Sans glyphs rendered by FreeType's Python
binding as the glyph cache renders them (normal mode, then the bitmap turned into a distance field of spread
8), placed one texel per pixel, and shaded with numpy in 32-bit floats as the built-in distance-field
programs shade them: one line plain, one with thickness, outline, glow and a drop-shadow pass drawn first.

usage: sdf_frames.py FACE OUT.png"""
import sys

import freetype
import numpy as np
from PIL import Image

W, H = 128, 64
BACKGROUND = (40, 40, 40)
SPREAD = 8
F = np.float32

# The settings the test gives the effect line (colours 0xBBGGRR as scripts write them).
EFFECTS = dict(thickness=1.0, core=(0xFFFFFF, 1.0), outline=(2.0, 0x0000FF, 1.0), glow=(0.0, 5.0, 0x00FF00, 0.75),
               shadow=(4.0, 3, 2, 0xFF0000, 0.5))


def colour(c, alpha):
    return np.array([(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, alpha], dtype=F)


def clamp_threshold(v):
    return F(min(0.9999, max(0.001, v)))


def ramp(lo, hi, d):
    t = np.clip((d - F(lo)) / F(max(F(hi) - F(lo), F(0.0001))), F(0), F(1))
    return t * t * (F(3) - F(2) * t)


def glyph_fields(face_path, size, text):
    """(left, top, field) per glyph at pen 0, baseline row 0, field rows x columns in 0..1 with the one-texel
    margin, as text drawing places the cell: offset and top correction less the spread and the margin."""
    face = freetype.Face(face_path)
    face.set_char_size(0, int(size * 64), 96, 96)
    asc = face.size.ascender
    out, pen, previous = [], 0, None
    for ch in text:
        if previous is not None and 32 <= ord(previous) <= 127:
            kern = face.get_kerning(previous, ch).x
            if kern != 0:
                pen += (kern + 63) >> 6
        face.load_char(ch, freetype.FT_LOAD_DEFAULT)
        face.glyph.render(freetype.FT_RENDER_MODE_NORMAL)
        face.glyph.render(freetype.FT_RENDER_MODE_SDF)
        g = face.glyph
        bitmap = g.bitmap
        t = (asc - g.metrics.horiBearingY + 63) >> 6
        correction = min(t, 0)
        t = max(t, 0)
        offset = (g.metrics.horiBearingX + 63) >> 6
        w, rows = bitmap.width, bitmap.rows
        h = t + rows
        if w * h > 0:
            field = np.zeros((h + 2, w + 2), dtype=F)
            data = np.array(bitmap.buffer, dtype=np.float64).reshape(rows, bitmap.pitch)[:, :w]
            field[1 + t:1 + t + rows, 1:1 + w] = (data / 255.0).astype(F)
            out.append((pen + offset - 1 - SPREAD, correction - 1 - SPREAD, field))
        pen += (g.metrics.horiAdvance + 63) >> 6
        previous = ch
    return out


def blend(img, left, top, rgb, alpha):
    rows, cols = alpha.shape
    for j in range(rows):
        for i in range(cols):
            x, y = left + i, top + j
            if 0 <= x < W and 0 <= y < H:
                a = float(alpha[j, i])
                img[y, x] = rgb[j, i] * a + img[y, x] * (1 - a)


def plain(d, tint, w):
    cover = ramp(F(0.5) - w, F(0.5) + w, d)
    rgb = np.broadcast_to(tint[:3], d.shape + (3,))
    return rgb, cover * tint[3]


def effects(d, tint, w):
    k = F(1.0 / (2 * SPREAD))
    th = F(EFFECTS["thickness"])
    thr = lambda dist: clamp_threshold(1.0 - ((F(dist) + th) * k + F(0.5)))
    core_c = colour(*EFFECTS["core"])
    odist, ocol, oalpha = EFFECTS["outline"]
    gstart, gend, gcol, galpha = EFFECTS["glow"]
    out_c, glow_c = colour(ocol, oalpha), colour(gcol, galpha)
    ct = thr(0)
    core = ramp(ct - w, ct + w, d) * core_c[3]
    total = (core_c[:3] * tint[:3])[None, None, :] * core[..., None]
    cover = core
    ot = thr(odist)
    outline = ramp(ot - w, ot + w, d) * out_c[3]
    total = total + out_c[:3][None, None, :] * (outline * (F(1) - cover))[..., None]
    cover = cover + outline * (F(1) - cover)
    glow = ramp(thr(gend), thr(gstart), d) * glow_c[3]
    total = total + glow_c[:3][None, None, :] * (glow * (F(1) - cover))[..., None]
    cover = cover + glow * (F(1) - cover)
    return total / np.maximum(cover, F(1e-6))[..., None], cover * tint[3]


def shadow(d, tint, w):
    k = F(1.0 / (2 * SPREAD))
    th = F(EFFECTS["thickness"])
    softness, _, _, c, alpha = EFFECTS["shadow"]
    s = F(softness) * F(0.5)
    lo = clamp_threshold(1.0 - ((th + s) * k + F(0.5)))
    hi = F(1) - ((th - s) * k + F(0.5))
    col = colour(c, alpha)
    rgb = np.broadcast_to(col[:3], d.shape + (3,))
    return rgb, ramp(lo, hi, d) * col[3] * tint[3]


def draw(img, glyphs, x, y, shade, tint, w):
    for left, top, field in glyphs:
        rgb, alpha = shade(field, tint, w)
        blend(img, x + left, y + top, rgb, alpha)


def main():
    face, out = sys.argv[1], sys.argv[2]
    img = np.zeros((H, W, 3))
    img[:, :] = np.array(BACKGROUND) / 255.0
    # One texel a pixel on a square cache: the smoothing band is 0.4 / spread of the field.
    w = F(0.4) / F(SPREAD)
    white = np.array([1, 1, 1, 1], dtype=F)
    draw(img, glyph_fields(face, 18, "Sdf"), 4, 4, plain, np.array([1, 1, 0, 1], dtype=F), w)
    glyphs = glyph_fields(face, 18, "Ag")
    _, dx, dy, _, _ = EFFECTS["shadow"]
    draw(img, glyphs, 60 + dx, 30 + dy, shadow, white, w)
    draw(img, glyphs, 60, 30, effects, white, w)
    rgba = np.concatenate([np.clip(np.rint(img * 255.0), 0, 255), np.full((H, W, 1), 255.0)], axis=2)
    Image.fromarray(rgba.astype(np.uint8), "RGBA").save(out)


if __name__ == "__main__":
    main()
