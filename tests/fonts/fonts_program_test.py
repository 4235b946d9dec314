#!/usr/bin/env python3
"""Fonts packed by ztpack through the real program. The project's `fonts` kind packs DejaVu Sans at 16
points as fnt_ui.

With rendering off, the game prints the font's reference, asset type, face name, size, range and the width
and height of text in it, which must be what FreeType's Python binding gives for the face (advances and line
height rounded up from 26.6). The probe, headless, reports the font's page resident after start. Damaged
FONT records (a glyph offset past the end, 2^31 glyphs, kerning pairs past the chunk, codes out of order)
end the load with exit code 1 and the reason, and the sanitizer build reports nothing.

On lavapipe the game draws "Hi" and, below it, "AV" (a kerning pair of the face) in white on black onto the
back buffer and into a surface; both must equal the frame placed from the binding's own glyph bitmaps
(ImageMagick compare -metric AE -fuzz 1%: 0 pixels). White text on black blends to the glyph's alpha, the
texture is sampled at texel centres (pixel interpolation off), so each pixel may differ from the alpha only
by the rounding of the blend, one level in 255; 1% (2.55 levels) allows that and nothing else.

usage: fonts_program_test.py TESSALUNE ZTPACK FONT_PROBE"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import freetype
import numpy
from fontTools.ttLib import TTFont
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import in_ci, lavapipe_missing  # noqa: E402
from program_checks import check, failures, one_object_project, pack_project, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack, probe = sys.argv[1], sys.argv[2], sys.argv[3]
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SIZE = 16
PROJECT = "Fonts Check"


def up(v):
    return (v + 63) >> 6


def fixed_mul(a, b):
    # 16.16 product rounded half away from zero, as FreeType scales font units.
    sign = -1 if (a < 0) != (b < 0) else 1
    return sign * ((abs(a) * abs(b) + 0x8000) >> 16)


face = freetype.Face(DEJAVU)
face.set_char_size(0, SIZE * 64, 96, 96)
face.select_charmap(freetype.FT_ENCODING_UNICODE)
cmap = TTFont(DEJAVU).getBestCmap()
kern_table = TTFont(DEJAVU)["kern"].kernTables[0].kernTable


def kerning(left, right):
    """FreeType's default kerning mode: the table's font units scaled and rounded to whole pixels."""
    units = kern_table.get((cmap[ord(left)], cmap[ord(right)]), 0)
    return up((fixed_mul(units, face.size.x_scale) + 32) & -64)


def advance(ch):
    face.load_char(ch, freetype.FT_LOAD_DEFAULT)
    return up(face.glyph.metrics.horiAdvance)


LINE_HEIGHT = up(face.size.height)


def reference(lines, width, height, x0, y0):
    """White text on black, each glyph the binding's bitmap at the pen plus its offset (after the kerning
    pair with the glyph before), from the line top plus the rows between the ascender and the glyph's top."""
    frame = numpy.zeros((height, width), dtype=numpy.float64)
    for row, text in enumerate(lines):
        pen = x0
        previous = None
        for ch in text:
            if previous is not None:
                pen += kerning(previous, ch)
            face.load_char(ch, freetype.FT_LOAD_DEFAULT)
            m = face.glyph.metrics
            top = max(0, up(face.size.ascender - m.horiBearingY))
            left = pen + up(m.horiBearingX)
            shift = up(m.horiAdvance)
            face.glyph.render(freetype.FT_RENDER_MODE_NORMAL)
            b = face.glyph.bitmap
            for r in range(b.rows):
                for c in range(b.width):
                    # White over what is there: kerned glyphs overlap.
                    alpha = b.buffer[r * b.pitch + c] / 255.0
                    y, x = y0 + row * LINE_HEIGHT + top + r, left + c
                    frame[y, x] = 255.0 * alpha + frame[y, x] * (1.0 - alpha)
            pen += shift
            previous = ch
    frame = numpy.rint(frame)
    rgb = numpy.stack([frame] * 3 + [numpy.full_like(frame, 255)], axis=-1).astype(numpy.uint8)
    return rgb


def chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4].decode("latin-1"), struct.unpack_from("<i", data, pos + 4)[0]
        yield cid, pos + 8, size
        pos += 8 + size


UI_FONT = {"name": "fnt_ui", "file": "DejaVuSans.ttf", "size": SIZE}
# Distance fields of spread 4, monochrome, capitals only.
SDF_FONT = {"name": "fnt_sdf", "file": "DejaVuSans.ttf", "size": 12, "first": 65, "last": 90, "bold": True,
            "antialias": False, "sdf": True, "spread": 4}


def pack(folder, p, fonts=(UI_FONT,), expect_error=None):
    """Packs the program with the fonts; with expect_error, checks that ztpack refuses the project with
    that text and writes no archive."""
    shutil.copy(DEJAVU, os.path.join(folder, "DejaVuSans.ttf"))
    project = dict(one_object_project(PROJECT, "fonts.zasm", "obj_fonts", 320, 240), fonts=list(fonts))
    with open(os.path.join(folder, "fonts.zasm"), "w") as f:
        f.write(p.text())
    if expect_error is not None:
        packed, wad = run_ztpack(ztpack, folder, project, "game.wad")
        check(f"refused: {expect_error}", packed.returncode == 1 and expect_error in packed.stderr, packed.stderr)
        check(f"no archive: {expect_error}", not os.path.exists(wad), "")
        return None
    return pack_project(ztpack, folder, project, "game.wad", name="ztpack packs the font")


def run(program, args, wad, folder, env_extra=None):
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **(env_extra or {}))
    return subprocess.run([program, *args, f"--wad={wad}"], capture_output=True, text=True, timeout=120, env=env)


def check_lines(p, result, what):
    output = result.stdout + result.stderr
    check(f"{what}: exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    for want, line in zip(p.expected, got):
        check(want, want == line, "got " + line)
    check(f"{what}: line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))


webgpu = {"ZT_WEBGPU_LIBRARY": os.path.join(os.path.dirname(tessalune), "libwebgpu_wrapper.so")}

# ---- Rendering off: the resource and its metrics

p = create_event()
p.load("%r", "@fnt_ui")
p.print_value("global", expected="ref font fnt_ui")
for builtin, want in (("asset_get_type", 7),  # asset_font
                      ("font_get_fontname", face.family_name.decode()), ("font_get_size", SIZE),
                      ("font_get_first", 32), ("font_get_last", 127), ("font_get_bold", False)):
    p.call(builtin, "@fnt_ui")
    p.print_value(builtin, expected=want)
p.call("draw_set_font", "@fnt_ui")
for text in ("Hi", "AV", "Hello, World"):
    p.call("string_width", text)
    # Text width adds advances; kerning moves glyphs when they are drawn, not the measure.
    p.print_value("width of " + text, expected=sum(advance(ch) for ch in text))
p.call("string_height", "Hi")
p.print_value("height", expected=LINE_HEIGHT)
p.call("string_height", "Hi\nAV")
p.print_value("two lines", expected=2 * LINE_HEIGHT)
p.call("draw_text", 10, 10, "Hi")
p.call("font_get_info", "@fnt_ui")
p.body.append("  pget %%r, %%r, %s" % p.const("name", '"ascender"'))
p.print_value("ascender", expected=up(face.size.ascender))
p.call("font_get_info", "@fnt_sdf", into="%s")
for key, want in (("sdfEnabled", True), ("sdfSpread", 4), ("bold", True)):
    p.body.append("  pget %%r, %%s, %s" % p.const("name", '"%s"' % key))
    p.print_value("fnt_sdf " + key, expected=want)
for builtin, want in (("font_get_first", 65), ("font_get_last", 90)):
    p.call(builtin, "@fnt_sdf")
    p.print_value("fnt_sdf " + builtin, expected=want)

with tempfile.TemporaryDirectory() as folder:
    # What ztpack refuses, naming the field.
    refused = [
        ({"file": "nope.ttf"}, "fonts[0].file: 'nope.ttf': there is no such file"),
        ({"file": "project.json"}, "fonts[0].file: 'project.json': not a font file FreeType can open"),
        ({"size": 0}, "fonts[0].size: expected a size above 0"),
        ({"first": 100, "last": 90}, "fonts[0].last: expected a code from `first` to 65535"),
        ({"last": 65536}, "fonts[0].last"),
        ({"sdf": True, "spread": 1}, "fonts[0].spread: expected 2 to 32"),
        ({"texture_group": "ui"}, "fonts[0].texture_group: no texture group is named 'ui'"),
        ({"size": 200, "last": 255}, "pixels, more than 2048 a side"),
    ]
    for change, error in refused:
        pack(folder, create_event(), [dict(UI_FONT, **change)], expect_error=error)

    wad = pack(folder, p, (UI_FONT, SDF_FONT))
    if wad:
        check_lines(p, run(tessalune, ["--norendering"], wad, folder), "norendering")

        # The page the font's glyphs are on is uploaded when the framework starts.
        r = run(probe, ["--headless", "--noloop"], wad, folder, webgpu)
        check("probe runs", r.returncode == 0, f"exit {r.returncode}: {r.stdout}{r.stderr}")
        pages = [line for line in r.stdout.splitlines() if line.startswith("font fnt_ui page ")]
        check("the font's page is resident after start, its CPU copy freed",
              len(pages) == 1 and pages[0].endswith(" resident 1 image 0"), r.stdout)

        # ---- Damaged records
        data = bytes(open(wad, "rb").read())
        payload = next(at for cid, at, _ in chunks(data) if cid == "FONT")
        record = struct.unpack_from("<I", data, payload + 4)[0]
        count = struct.unpack_from("<I", data, record + 0x38)[0]
        glyphs = [struct.unpack_from("<I", data, record + 0x3C + 4 * i)[0] for i in range(count)]
        check("95 glyphs, space to tilde, ascending", count == 95 and
              [struct.unpack_from("<H", data, g)[0] for g in glyphs] == list(range(32, 127)), str(count))
        v = next(g for g in glyphs if struct.unpack_from("<H", data, g)[0] == ord("V"))
        pairs = struct.unpack_from("<H", data, v + 16)[0]
        check("V carries a kerning pair", pairs > 0, str(pairs))
        # Antialias levels 1 and 0 are stored plus 1 (0 would read back as the default 1); the spread only
        # with distance fields.
        sdf_record = struct.unpack_from("<I", data, payload + 8)[0]
        for name, at, antialias, spread in (("fnt_ui", record, 2, 0), ("fnt_sdf", sdf_record, 1, 4)):
            packed = struct.unpack_from("<I", data, at + 0x14)[0]
            check(f"{name} antialias byte {antialias}", packed >> 24 == antialias, hex(packed))
            check(f"{name} spread {spread}", struct.unpack_from("<i", data, at + 0x30)[0] == spread, "")
        damages = [
            ("a glyph offset past the end", record + 0x3C + 4, struct.pack("<I", len(data) + 64),
             "an offset points outside the archive"),
            ("2^31 glyphs", record + 0x38, struct.pack("<I", 1 << 31), "font glyph offsets lies outside its chunk"),
            ("pairs past the chunk", glyphs[-1] + 16, struct.pack("<H", 60000), "font glyph lies outside its chunk"),
            ("codes out of order", glyphs[1], struct.pack("<H", 20), "font glyph codes not ascending"),
        ]
        for what, at, patch, reason in damages:
            damaged = bytearray(data)
            damaged[at:at + len(patch)] = patch
            path = os.path.join(folder, "damaged.wad")
            with open(path, "wb") as f:
                f.write(damaged)
            r = run(tessalune, ["--norendering", "--noloop"], path, folder)
            output = r.stdout + r.stderr
            check(f"{what}: exit code 1", r.returncode == 1, f"exit {r.returncode}: {output}")
            check(f"{what}: the reason", any("chunk FONT" in line and reason in line for line in output.splitlines()),
                  output)
            check(f"{what}: no sanitizer report", "Sanitizer" not in output, output)

# ---- On lavapipe: the glyphs' pixels

missing = lavapipe_missing(os.environ)
if missing is None:
    W, H = 96, 64
    q = create_event()
    q.call("camera_create_view", 0, 0, 320, 240, into="%b")
    q.call("camera_apply", "%b")
    q.call("draw_clear", 0)
    q.call("draw_set_colour", 0xFFFFFF)
    q.call("draw_set_font", "@fnt_ui")
    q.call("draw_text", 10, 6, "Hi\nAV")
    q.call("screen_save_part", "screen.png", 0, 0, W, H)
    q.call("surface_create", W, H, into="%c")
    q.call("surface_set_target", "%c")
    q.call("draw_clear_alpha", 0, 1)
    q.call("draw_text", 10, 6, "Hi\nAV")
    q.call("surface_reset_target")
    q.call("surface_save", "%c", "surface.png")
    with tempfile.TemporaryDirectory() as folder:
        wad = pack(folder, q)
        if wad:
            r = run(tessalune, ["--headless", "--prefer-render-backend=vulkan"], wad, folder, webgpu)
            check("the drawing game runs", r.returncode == 0, f"exit {r.returncode}: {r.stdout}{r.stderr}")
            want = reference(["Hi", "AV"], W, H, 10, 6)
            ref = os.path.join(folder, "reference.png")
            Image.fromarray(want, "RGBA").save(ref)
            save = os.path.join(folder, PROJECT)
            for shot in ("screen.png", "surface.png"):
                path = os.path.join(save, shot)
                check(f"{shot} saved", os.path.exists(path), r.stdout + r.stderr)
                if not os.path.exists(path):
                    continue
                # Colour only: how a surface's alpha comes out of blending is not the text's business.
                differing = pixels_differing(path, ref, "-alpha", "off",
                                             difference=os.path.join(folder, "diff_" + shot))
                check(f"{shot} equals the binding's glyphs", differing == "0", differing)
                lit = numpy.asarray(Image.open(path).convert("RGB"))[:, :, 0]
                check(f"{shot} has text in it", int((lit > 128).sum()) > 40, str(int((lit > 128).sum())))
elif in_ci(os.environ):
    check("lavapipe is required under CI=true", False, missing)
else:
    print(f"lavapipe part skipped: {missing}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
