#!/usr/bin/env python3
"""ztpack's asset pipeline end to end, through a build of ztpack with a test resource kind ("test_images": named
resources of PNG frames, each frame record pointing at its TPAG entry). The archive is read back with the struct
module and a PNG decoder written here, and every frame is rebuilt from its page and compared with its source
(pixels we wrote ourselves, or ImageMagick's reading of a palette PNG). Then: packing is repeatable to the byte,
a changed frame changes only its own group's page, broken inputs are refused with one line and no archive, the
compile shows progress on a terminal, the program loads the archive, and the README's field reference is what
`ztpack --list-fields` prints.

usage: ztpack_assets_test.py ZTPACK_TEST_KINDS ZTPACK README TESSALUNE"""
import json
import os
import pty
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import pack_file  # noqa: E402
import wad_records  # noqa: E402

ztpack_kinds, ztpack, readme, tessalune = sys.argv[1:5]
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def png_bytes(w, h, pixels, ihdr_size=None):
    """An 8-bit RGBA PNG; pixels is a list of rows of (r, g, b, a). ihdr_size overrides the header's size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    hw, hh = ihdr_size or (w, h)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", hw, hh, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_png(data):
    """Decodes an 8-bit RGBA or RGB, non-interlaced PNG into (w, h, rows of (r, g, b, a))."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    p, idat = 8, b""
    while p < len(data):
        n, kind = struct.unpack_from(">I4s", data, p)
        body = data[p + 8:p + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and ctype in (2, 6) and interlace == 0, (depth, ctype, interlace)
        elif kind == b"IDAT":
            idat += body
        p += 12 + n
    bpp = 4 if ctype == 6 else 3
    raw, stride = zlib.decompress(idat), w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + bpp]) + ((255,) if bpp == 3 else ()) for x in range(w)])
        prev = line
    return w, h, rows


def magick_rgba(path):
    """ImageMagick's own reading of an image, as rows of RGBA."""
    identify = subprocess.run(["/usr/bin/identify", "-format", "%w %h", path], capture_output=True, text=True,
                              check=True).stdout.split()
    w, h = int(identify[0]), int(identify[1])
    raw = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [[tuple(raw[(y * w + x) * 4:(y * w + x) * 4 + 4]) for x in range(w)] for y in range(h)]


def pattern(w, h, seed, margin=0):
    """Distinct opaque pixels inside a transparent margin (whose colour bytes are not zero)."""
    return [[(x * 7 + seed & 255, y * 11 + seed & 255, (x ^ y) + seed & 255, 255)
             if margin <= x < w - margin and margin <= y < h - margin else (9, 9, 9, 0) for x in range(w)]
            for y in range(h)]


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def project_file(folder, fields):
    project = {"name": "assets", "rooms": [{"name": "rm_main", "width": 64, "height": 64}]}
    project.update(fields)
    path = os.path.join(folder, "project.json")
    with open(path, "w") as f:
        json.dump(project, f)
    return path


def read_archive(path):
    """{resource: [frame as rows of RGBA]}, the page data by key, the TPAG payload bytes and the group names."""
    with open(path, "rb") as f:
        a = wad_records.Archive(f.read())
    pages = {}
    for rec in a.chunk_records("TXTR"):
        key, _scale, _mips, fmt, size, pw, ph, data = struct.unpack_from("<IiiiiiiI", a.data, rec)
        check("page format", fmt == 0, fmt)
        pages[key] = (pw, ph, a.data[data:data + size])
    groups = [a.string(a.i32(rec)) for rec in a.table(a.chunks["TGIN"][0] + 4)]
    resources = {}
    for rec in a.chunk_records("TIMG"):
        name, count = a.string(a.i32(rec)), a.i32(rec + 4)
        frames = []
        for k in range(count):
            entry = a.i32(rec + 8 + 4 * k)
            x, y, w, h, xo, yo, cw, ch, ow, oh, key = struct.unpack_from("<10hI", a.data, entry)
            pw, ph, data = pages[key]
            dw, dh, rows = read_png(data)
            check(f"{name} page size", (dw, dh) == (pw, ph), (dw, dh, pw, ph))
            check(f"{name}[{k}] not halved", (w, h) == (cw, ch), (w, h, cw, ch))
            full = [[(0, 0, 0, 0)] * ow for _ in range(oh)]
            for j in range(ch):
                for i in range(cw):
                    full[yo + j][xo + i] = rows[y + j][x + i]
            frames.append(full)
        resources[name] = frames
    tpag_at, tpag_size = a.chunks["TPAG"]
    return resources, pages, a.data[tpag_at:tpag_at + tpag_size], groups


def same_image(name, got, expected):
    if len(got) != len(expected) or len(got[0]) != len(expected[0]):
        check(name, False, f"size {len(got[0])}x{len(got)}, expected {len(expected[0])}x{len(expected)}")
        return
    for y, (grow, erow) in enumerate(zip(got, expected)):
        for x, (g, e) in enumerate(zip(grow, erow)):
            # A transparent source pixel only has to stay transparent.
            if (g[3] if e[3] == 0 else g) != (0 if e[3] == 0 else e):
                check(name, False, f"pixel ({x}, {y}) is {g}, expected {e}")
                return


def pack_round_trip(scratch):
    folder = os.path.join(scratch, "game")
    sources = {"f0.png": pattern(20, 12, 1, margin=3), "f1.png": pattern(7, 9, 2), "b0.png": pattern(16, 16, 3, 2)}
    for name, rows in sources.items():
        write(folder, "art/" + name, png_bytes(len(rows[0]), len(rows), rows))
    # A palette PNG from ImageMagick: the decoder must expand it; ImageMagick says what it holds.
    subprocess.run(["/usr/bin/convert", "-size", "5x4", "xc:#3060c0", "-fill", "#ff8000", "-draw", "point 1,2",
                    "PNG8:" + os.path.join(folder, "art/f2.png")], check=True)
    sources["f2.png"] = magick_rgba(os.path.join(folder, "art/f2.png"))
    project = project_file(folder, {
        "texture_groups": [{"name": "g2", "compressFormat": "png"}],
        "test_images": [{"name": "spr_a", "frames": ["art/f0.png", "art/f1.png", "art/./f2.png"]},
                        {"name": "spr_b", "frames": ["art/b0.png"], "texture_group": "g2", "trim": False}]})
    out = os.path.join(scratch, "out", "game.wad")
    os.makedirs(os.path.dirname(out))
    r = pack_file(ztpack_kinds, project, out)
    check("pack", r.returncode == 0 and r.stderr == "", r.stderr)
    if r.returncode != 0:
        return
    resources, pages, tpag, groups = read_archive(out)
    check("groups", groups == ["Default", "g2"], groups)
    for res, names in (("spr_a", ["f0.png", "f1.png", "f2.png"]), ("spr_b", ["b0.png"])):
        check(f"{res} frames", len(resources.get(res, [])) == len(names), resources.keys())
        for k, (got, name) in enumerate(zip(resources.get(res, []), names)):
            same_image(f"{res}[{k}] {name}", got, sources[name])

    # The program reads the texture chunks (the test kind's chunk has no reader, which is only a warning).
    r = subprocess.run([tessalune, "--noloop", "--norendering", "--wad", out], capture_output=True, text=True,
                       timeout=60)
    check("program loads the archive", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    for ident in ("TPAG", "TXTR", "TGIN"):
        check(f"{ident} has a reader", f"no handler found for chunk with ID: {ident}" not in r.stderr, r.stderr)

    # Packing again, from the cache and from an empty one, writes the same bytes.
    first = open(out, "rb").read()
    check("repack from cache",
          pack_file(ztpack_kinds, project, out).returncode == 0 and open(out, "rb").read() == first)
    fresh = os.path.join(scratch, "fresh.wad")
    pack_file(ztpack_kinds, project, fresh, "--cache", os.path.join(scratch, "other-cache"))
    check("repack without cache", open(fresh, "rb").read() == first)

    # One changed pixel of spr_b's frame (same size, same opaque bounds): only group g2's page changes.
    rows = sources["b0.png"]
    rows[5][5] = (1, 2, 3, 255)
    write(folder, "art/b0.png", png_bytes(16, 16, rows))
    check("pack after change", pack_file(ztpack_kinds, project, out).returncode == 0)
    changed, changed_pages, changed_tpag, _ = read_archive(out)
    same_image("changed frame", changed["spr_b"][0], rows)
    differing = {key for key in pages if pages[key] != changed_pages.get(key)}
    check("changed pages", len(differing) == 1 and len(pages) == 2, f"{len(differing)} of {len(pages)} differ")
    check("entries unchanged", tpag == changed_tpag)
    check("unchanged frames", changed["spr_a"] == resources["spr_a"])


BROKEN = [
    # (name, frame file written or None, frames entry, field the error names, text the error holds)
    ("missing file", None, "art/none.png", "test_images[0].frames[1]", "art/none.png"),
    ("not a PNG", ("art/text.png", b"just some text, not an image"), "art/text.png", "test_images[0].frames[1]",
     "not a PNG"),
    ("0x0 image", ("art/empty.png", png_bytes(0, 0, [], (0, 0))), "art/empty.png", "test_images[0].frames[1]",
     "0 x 0"),
    ("larger than a page", ("art/wide.png", png_bytes(2049, 1, [[(1, 2, 3, 255)] * 2049])), "art/wide.png",
     "test_images[0].frames[1]", "2049 x 1"),
    ("damaged PNG", ("art/cut.png", png_bytes(4, 4, pattern(4, 4, 1))[:-30]), "art/cut.png",
     "test_images[0].frames[1]", "art/cut.png"),
    ("outside the folder", None, "../outside.png", "test_images[0].frames[1]", "../outside.png"),
    ("absolute path", None, "/etc/hostname", "test_images[0].frames[1]", "/etc/hostname"),
    ("link out of the folder", ("link", None), "link/outside.png", "test_images[0].frames[1]", "outside"),
]


def broken_inputs(scratch):
    cases = [(name, {"test_images": [{"name": "spr", "frames": ["art/ok.png", frame]}]}, extra, field, text)
             for name, extra, frame, field, text in BROKEN]
    cases += [
        ("duplicate names", {"test_images": [{"name": "spr", "frames": ["art/ok.png"]},
                                             {"name": "spr", "frames": ["art/ok.png"]}]}, None,
         "test_images[1].name", "'spr' is already"),
        ("name of a room", {"test_images": [{"name": "rm_main", "frames": ["art/ok.png"]}]}, None,
         "test_images[0].name", "'rm_main' is already"),
        ("unknown group", {"test_images": [{"name": "spr", "frames": ["art/ok.png"], "texture_group": "g9"}]},
         None, "test_images[0].texture_group", "'g9'"),
        ("no frames", {"test_images": [{"name": "spr", "frames": []}]}, None, "test_images[0].frames", "at least"),
        ("unknown field", {"test_images": [{"name": "spr", "frames": ["art/ok.png"], "speed": 2}]}, None,
         "test_images[0].speed", ""),
        ("bad format", {"texture_groups": [{"name": "g", "compressFormat": "jpg"}]}, None,
         "texture_groups[0].compressFormat", "'jpg'"),
        ("group file names clash", {"texture_groups": [{"name": "a.b"}, {"name": "a-b"}]}, None,
         "texture_groups[1].name", "'a.b'"),
    ]
    for name, fields, extra, field, text in cases:
        folder = os.path.join(scratch, name.replace(" ", "_"), "game")
        write(folder, "art/ok.png", png_bytes(4, 4, pattern(4, 4, 5)))
        write(os.path.dirname(folder), "outside.png", png_bytes(4, 4, pattern(4, 4, 6)))
        if extra and extra[1] is None:
            os.symlink(os.path.dirname(folder), os.path.join(folder, extra[0]))
        elif extra:
            write(folder, extra[0], extra[1])
        project = project_file(folder, fields)
        out = os.path.join(folder, "game.wad")
        write(folder, "game.wad", b"an archive from an earlier build")
        r = pack_file(ztpack_kinds, project, out)
        lines = r.stderr.splitlines()
        check(f"{name}: exit status", r.returncode == 1, r.returncode)
        check(f"{name}: one line naming file and field",
              len(lines) == 1 and "project.json" in lines[0] and field in lines[0] and text in lines[0], lines)
        check(f"{name}: no archive",
              not os.path.exists(out) and not any(n.startswith(".game.wad.") for n in os.listdir(folder)))


def progress_on_terminal(scratch):
    folder = os.path.join(scratch, "progress")
    write(folder, "a.png", png_bytes(4, 4, pattern(4, 4, 7)))
    project = project_file(folder, {"test_images": [{"name": "spr", "frames": ["a.png"]}]})
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(ztpack_kinds, [ztpack_kinds, project, "-o", os.path.join(folder, "g.wad")])
    output = b""
    while True:
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        output += data
    _, status = os.waitpid(pid, 0)
    check("progress: exit", os.waitstatus_to_exitcode(status) == 0, output)
    check("progress shown", b"stage 12 of 12" in output, output[-200:])
    r = pack_file(ztpack_kinds, project, os.path.join(folder, "g.wad"))
    check("no progress off a terminal", r.returncode == 0 and r.stderr == "", r.stderr)


def element_flex():
    return {"visible": True, "anchor": 0, "stretchWidth": False, "stretchHeight": False, "tileH": False,
            "tileV": False, "keepAspect": False}


def names_for_indexes(scratch):
    """Fields that name a sprite, object, font or function take the name as well as the archive index: the
    archive packed with names equals the one packed with the indexes they stand for, byte for byte."""
    folder = os.path.join(scratch, "names")
    write(folder, "a.png", png_bytes(2, 2, pattern(2, 2, 1)))
    write(folder, "b.png", png_bytes(3, 3, pattern(3, 3, 2)))
    write(folder, "code.zasm", b".function f_create ztl\n.regs 3\n.block\n  retv\n"
                               b".function f_pre ztl\n.regs 3\n.block\n  retv\n")

    def fields(sprite, obj, create, pre):
        instance = {"class": "ZTInstance", "name": "i", "x": 0, "y": 0, "index": obj, "id": -1,
                    "compiledIndex": create, "scaleX": 1.0, "scaleY": 1.0, "imageSpeed": 1.0, "imageIndex": 0,
                    "colour": -1, "rotation": 0.0, "compiledPreCreateIndex": pre, "flexProperties": element_flex()}
        graphic = {"class": "ZTSpriteGraphic", "name": "g", "index": sprite, "x": 0, "y": 0, "xScale": 1.0,
                   "yScale": 1.0, "blend": 0xFFFFFF, "alpha": 1.0, "animationFPS": 0.0, "animationSpeedType": 0,
                   "headPosition": 0.0, "rotation": 0.0, "flexProperties": element_flex()}
        layer = {"class": "ZTUILayer", "name": "HUD", "draw_space": 0, "visible": True, "children": [instance, graphic],
                 "flexProperties": {"alignItems": 0, "flexDirection": 0, "flexWrap": 0, "alignContent": 0,
                                    "gapRow": 0.0, "gapColumn": 0.0, "justifyContent": 0, "layoutDirection": 0,
                                    **{k: {"value": 0.0, "unit": 0} for k in ("paddingLeft", "paddingRight",
                                                                             "paddingTop", "paddingBottom")}}}
        return {"scripts": [{"source": "code.zasm"}],
                "sprites": [{"name": "spr_a", "frames": ["a.png"]}, {"name": "spr_b", "frames": ["b.png"]}],
                "objects": [{"name": "obj_x"}, {"name": "obj_y"}],
                "particle_systems": [{"name": "ps", "emitters": [{"spriteId": sprite}]}],
                "ui_layers": [{"name": "HUD", "data": layer}]}

    archives = []
    for label, values in (("names", ("spr_b", "obj_y", "f_create", "f_pre")), ("indexes", (1, 1, 0, 1))):
        out = os.path.join(folder, label + ".wad")
        r = pack_file(ztpack, project_file(folder, fields(*values)), out)
        check(f"pack with {label}", r.returncode == 0, r.stderr)
        archives.append(open(out, "rb").read() if r.returncode == 0 else None)
    check("names pack as their indexes", archives[0] is not None and archives[0] == archives[1])
    for what, change, where in [
            ("emitter sprite", lambda f: f["particle_systems"][0]["emitters"][0].update(spriteId="spr_c"),
             "particle_systems[0].emitters[0].spriteId: no entry of the project's sprites is named 'spr_c'"),
            ("emitter texture", lambda f: f["particle_systems"][0]["emitters"][0].update(texture=14),
             "particle_systems[0].emitters[0].texture: expected an integer from 0 to 13"),
            ("negative emitter texture", lambda f: f["particle_systems"][0]["emitters"][0].update(texture=-1),
             "particle_systems[0].emitters[0].texture: expected an integer from 0 to 13"),
            ("UI instance object", lambda f: f["ui_layers"][0]["data"]["children"][0].update(index="obj_z"),
             "ui_layers[0].data: data.children[0].index: no entry of the project's objects is named 'obj_z'")] + [
            # A layer is laid out in screen space (0) or view space (1) only.
            (f"UI draw space {space}", lambda f, space=space: f["ui_layers"][0]["data"].update(draw_space=space),
             f"ui_layers[0].data: data.draw_space: 0 (screen space) or 1 (view space), not {space}")
            for space in (2, 5, -1)]:
        project = fields("spr_b", "obj_y", "f_create", "f_pre")
        change(project)
        r = pack_file(ztpack, project_file(folder, project), os.path.join(folder, "bad.wad"))
        check(f"unknown {what}", r.returncode == 1 and where in r.stderr, r.stderr)


SHAPES = ["pixel", "disk", "square", "line", "star", "circle", "ring", "sphere", "flare", "spark", "explosion",
          "cloud", "smoke", "snow"]


def embedded_images(path):
    """[(name, original width, original height)] of the archive's EMBI chunk; None without one."""
    with open(path, "rb") as f:
        a = wad_records.Archive(f.read())
    records = a.chunk_records("EMBI")
    if records is None:
        return None
    out = []
    for rec in records:
        entry = a.u32(rec + 4)
        ow, oh = struct.unpack_from("<2h", a.data, entry + 16)
        out.append((a.string(a.u32(rec)), ow, oh))
    return out


def particle_shape_images(scratch):
    """Archives whose particles need shape images get ztpack's 64 x 64 ones for every shape the project brings
    none for (an image whose name contains the shape's name counts); other archives get none."""
    folder = os.path.join(scratch, "shapes")
    write(folder, "own.png", png_bytes(8, 8, pattern(8, 8, 4)))
    write(folder, "types.zasm", b'.function f ztl\n.regs 3\n.const #make link "part_type_create"\n.block\n'
                                b'  static_call r0, #make, r0\n  retv\n')
    write(folder, "plain.zasm", b'.function f ztl\n.regs 3\n.const #note link "show_debug_message"\n.block\n'
                                b'  static_call r0, #note, r0\n  retv\n')
    drawn = [("pt_shape_" + name, 64, 64) for name in SHAPES]
    for what, fields, expected in [
            ("a particle system", {"particle_systems": [{"name": "ps", "emitters": [{"texture": 1}]}],
                                   "embedded_images": {"my_pt_shape_disk": "own.png"}},
             [("my_pt_shape_disk", 8, 8)] + drawn[:1] + drawn[2:]),
            ("a script making types", {"scripts": [{"source": "types.zasm"}]}, drawn),
            ("no particles", {"scripts": [{"source": "plain.zasm"}]}, None)]:
        out = os.path.join(folder, "game.wad")
        r = pack_file(ztpack, project_file(folder, fields), out)
        check(f"shapes: {what} packs", r.returncode == 0, r.stderr)
        if r.returncode == 0:
            got = embedded_images(out)
            check(f"shapes: {what}", got == expected, got)


def field_reference():
    """The README's two field blocks are what `ztpack --list-fields` prints (the project's own sections, then
    the texture groups and kinds), and `--help` prints the same after the usage."""
    text = open(readme, encoding="utf-8").read()
    blocks = []
    for begin, end in (("<!-- ztpack --list-fields: the project's own sections -->\n",
                        "<!-- end of the project's own sections -->\n"),
                       ("<!-- ztpack --list-fields -->\n", "<!-- end of ztpack --list-fields -->\n")):
        check("README markers " + begin.strip(), begin in text and end in text)
        blocks.append(text[text.find(begin) + len(begin):text.find(end)])
    listed = subprocess.run([ztpack, "--list-fields"], capture_output=True, text=True, check=True).stdout
    check("README field reference is current", blocks[0] + "\n" + blocks[1] == listed,
          "regenerate the blocks between the markers from `ztpack --list-fields`")
    helped = subprocess.run([ztpack, "--help"], capture_output=True, text=True, check=True).stdout
    check("--help lists every field", helped.startswith("usage: ztpack") and helped.endswith(listed), helped[:300])
    with_kind = subprocess.run([ztpack_kinds, "--list-fields"], capture_output=True, text=True, check=True).stdout
    check("kind fields listed", "### `test_images`" in with_kind and "| `frames` | array of PNG files | required |"
          in with_kind, with_kind)


scratch = tempfile.mkdtemp(prefix="ztpack_assets_")
try:
    pack_round_trip(scratch)
    broken_inputs(scratch)
    progress_on_terminal(scratch)
    names_for_indexes(scratch)
    particle_shape_images(scratch)
    field_reference()
finally:
    shutil.rmtree(scratch, ignore_errors=True)

for f in failures:
    print("FAIL", f)
print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
