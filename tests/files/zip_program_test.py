#!/usr/bin/env python3
"""The program plays a packed game whose create event unzips <wd>/assets/levels.zip into its save area,
prints digests of files and strings and base64 texts, unzips hostile archives, zips a file of its save area
and starts three asynchronous extractions. Its save/load async event prints each event's map; after the
fourth it saves the zip again under another name, after the fifth it unzips that and ends the game. Every
archive is made with python3's zipfile (the hostile ones patched by hand), every digest and text comes from
hashlib and base64, the saved archives are checked with zipfile, unzip -t and zipinfo -1, and nothing may be
written outside the destinations.

usage: zip_program_test.py TESSALUNE ZTPACK"""
import base64
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stdlib"))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from support.ztir_builder import display  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT_NAME = "ZipCheck"

A_TEXT = b"alpha level\n"
B_TEXT = b"beta level " * 300  # compresses
NOTES = b"notes kept in the save area\n"
SAVE_COPY, BUNDLE_COPY = b"the save area's copy", b"the bundle's copy"


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = compression
            if data is None:
                info.external_attr = 0o40755 << 16 | 0x10
                z.writestr(info, b"")
            else:
                z.writestr(info, data)
    return out.getvalue()


def eocd(data):
    at = data.rindex(b"PK\x05\x06")
    size, offset = struct.unpack_from("<II", data, at + 12)
    return at, size, offset


def stated_size(data, size):
    """The one entry's uncompressed size in its local header and its central record."""
    data = bytearray(data)
    struct.pack_into("<I", data, 22, size)
    _, _, cd = eocd(bytes(data))
    struct.pack_into("<I", data, cd + 24, size)
    return bytes(data)


def cut_central_directory(data):
    at, size, offset = eocd(data)
    return data[:offset + size // 2] + data[at:]


levels = zip_bytes([("a.txt", A_TEXT), ("sub/", None), ("sub/b.txt", B_TEXT)])
hostile = zip_bytes([("../evil", b"1"), ("/abs", b"2"), ("a/../../x", b"3"), ("A.txt", b"upper"),
                     ("a.txt", b"lower"), ("good.txt", b"good")])
huge = stated_size(zip_bytes([("big.bin", b"0123456789")]), 0xFFFFFFFE)
cut = cut_central_directory(levels)
many_entries = [("d%05d/" % i, None) for i in range(100000 - 1)] + [("last.txt", b"last")]
many = zip_bytes(many_entries, zipfile.ZIP_STORED)


def md5(b):
    return hashlib.md5(b).hexdigest()


def sha1(b):
    return hashlib.sha1(b).hexdigest()


p = create_event(temps=("m", "k"), ends=False)
p.call("zip_unzip", "levels.zip", "out")
p.print_value("unzip levels", expected=3)
p.call("md5_file", "out/a.txt")
p.print_value("md5 out/a.txt", expected=md5(A_TEXT))
p.call("sha1_file", "out/sub/b.txt")
p.print_value("sha1 out/sub/b.txt", expected=sha1(B_TEXT))
p.call("md5_file", "levels.zip")
p.print_value("md5 of the bundle's zip", expected=md5(levels))
p.call("sha1_file", "both.txt")
p.print_value("sha1 of a name in both roots", expected=sha1(SAVE_COPY))
p.call("md5_file", "missing.txt")
p.print_value("md5 of a missing file", expected="")
for text in ("abc", "ab", ""):
    p.call("base64_encode", text)
    p.print_value("base64 of '%s'" % text, expected=base64.b64encode(text.encode()).decode())
for text in ("YWI=YWJj", "YW-Jj", "YW_Jj"):
    p.call("base64_decode", text)
    alphabet = re.match(r"[A-Za-z0-9+/]*", text).group(0)  # decoding stops at the first other character
    p.print_value("decoded '%s'" % text, expected=base64.b64decode(alphabet + "=" * (-len(alphabet) % 4)).decode())
p.call("md5_string_unicode", "a")
p.print_value("md5 unicode a", expected=md5("a".encode("utf-16-le")))
p.call("md5_string_utf8", "a")
p.print_value("md5 utf8 a", expected=md5(b"a"))
p.call("md5_string_unicode", "\U0001F600")
p.print_value("md5 unicode U+1F600", expected=md5(bytes([0x00, 0xF6, 0x01, 0x00])))
p.call("sha1_string_unicode", "h\u00e9llo")
p.print_value("sha1 unicode h\u00e9llo", expected=sha1("h\u00e9llo".encode("utf-16-le")))
p.call("sha1_string_utf8", "")
p.print_value("sha1 utf8 of nothing", expected=sha1(b""))
p.call("zip_unzip", "hostile.zip", "hostile")
p.print_value("unzip hostile", expected=6)  # the archive's entry count, though three entries were refused
p.call("zip_unzip", "cut.zip", "cut")
p.print_value("unzip cut", expected=0)
p.call("zip_create", into="%b")
p.set("%self", "zip", "%b")
p.call("zip_add_file", "%b", "a.txt", "notes/a.txt")
p.print_value("add", expected=0)
p.call("zip_save", "%b", "out.zip", into="%c")
p.set("%self", "save_id", "%c")
p.print_value("save id", "%c", expected="<id>")
p.caught("second save", lambda p: p.call("zip_save", "%b", "out.zip"), "message",
         expected="zip_save() - can't trigger another save while a save of the given zip file is in progress")
p.caught("add while saving", lambda p: p.call("zip_add_file", "%b", "b.txt", "out/sub/b.txt"), "message",
         expected="zip_add_file() - can't add new a file while given zip file is being saved")
p.caught("add to a number", lambda p: p.call("zip_add_file", 5, "b.txt", "out/sub/b.txt"), "message",
         expected="type error")
for name in ("huge", "many", "missing"):
    p.call("zip_unzip_async", name + ".zip", name)
    p.print_value("async " + name, expected="<id>")
p.load("%r", 0)
p.set("%self", "count", "%r")
create = p.text()

e = create_event("on_async", temps=("m", "k"), ends=False)
e.get("%global", "async_load", into="%m")
for key in ("id", "status"):
    e.call("ds_map_find_value", "%m", key)
    e.print_value("event " + key, expected="<event>")
e.get("%self", "count", into="%k")
e.load("%a0", 1)
e.body.append("  add %k, %k, %a0")
e.set("%self", "count", "%k")
e.load("%a0", 4)
e.load("%a1", 5)
e.body += ["  eq %k, %a0", "  bt @resave", "  b @next", ".block @next", "  eq %k, %a1", "  bt @finish", "  retv",
           ".block @resave"]
e.get("%self", "zip", into="%b")
e.call("zip_add_file", "%b", "b.txt", "out/sub/b.txt")
e.call("zip_save", "%b", "out2.zip")
e.print_value("resave id", expected="<id>")
e.body += ["  retv", ".block @finish"]
e.call("zip_unzip", "out2.zip", "again")
e.print_value("unzip again", expected=2)
e.call("md5_file", "again/b.txt")
e.print_value("md5 again/b.txt", expected=md5(B_TEXT))
e.call("game_end", 0, into="%u")
on_async = e.text()

PROJECT = {
    "name": PROJECT_NAME,
    "scripts": [{"source": "zips.zasm"}],
    "objects": [{"name": "obj_zips", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_save_load", "function": "on_async"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_zips", "x": 0, "y": 0}]}]}],
}


def files_below(folder):
    found = set()
    for base, _, names in os.walk(folder):
        for n in names:
            found.add(os.path.relpath(os.path.join(base, n), folder))
    return found


with tempfile.TemporaryDirectory() as root:
    w, d = os.path.join(root, "w"), os.path.join(root, "d")
    assets = os.path.join(w, "assets")
    save = os.path.join(d, PROJECT_NAME)
    os.makedirs(assets)
    os.makedirs(os.path.join(save, "notes"))
    for name, data in (("levels.zip", levels), ("hostile.zip", hostile), ("huge.zip", huge), ("cut.zip", cut),
                       ("many.zip", many), ("both.txt", BUNDLE_COPY)):
        with open(os.path.join(assets, name), "wb") as f:
            f.write(data)
    with open(os.path.join(save, "both.txt"), "wb") as f:
        f.write(SAVE_COPY)
    with open(os.path.join(save, "notes", "a.txt"), "wb") as f:
        f.write(NOTES)
    with open(os.path.join(root, "zips.zasm"), "w", encoding="utf-8") as f:
        f.write(create + on_async)
    packed, wad = run_ztpack(ztpack, root, PROJECT, "zips.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], capture_output=True,
                             text=True, timeout=300, env=env)
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-4000:]}")
        check("no sanitizer report", "Sanitizer" not in output, output[-4000:])

        # The ids the create event printed, then the events in the order the one worker ran the jobs.
        ids = {}
        for line in got:
            m = re.match(r"m: (save id|async \w+|resave id) (\d+)$", line)
            if m:
                ids[m.group(1)] = m.group(2)
        check("ids printed", len(ids) == 5 and len(set(ids.values())) == 5, "\n".join(got))
        want = []
        for line in p.expected:
            label = line[3:].rsplit(" ", 1)[0]
            want.append("m: %s %s" % (label, ids.get(label, "?")) if line.endswith(" <id>") else line)
        for key, status in (("save id", 0), ("async huge", -1), ("async many", 0), ("async missing", -1)):
            want += ["m: event id %s" % ids.get(key, "?"), "m: event status %d" % status]
        want.append("m: resave id %s" % ids.get("resave id", "?"))
        want += ["m: event id %s" % ids.get("resave id", "?"), "m: event status 0", "m: unzip again 2",
                 "m: md5 again/b.txt " + md5(B_TEXT)]
        check("printed lines", got == want, "\n".join(got) + "\n---- wanted\n" + "\n".join(want))

        for message in ("UNZIP: Refusing entry 'big.bin' of %s: it declares 4294967294 bytes, more than the 2 GiB a "
                        "file can hold" % os.path.join(assets, "huge.zip"), "Refusing entry '../evil'", "Refusing entry '/abs'", "Refusing entry 'a/../../x'",
                        "Unable to open %s for decompression" % os.path.join(assets, "cut.zip"),
                        "Unable to open %s for decompression" % os.path.join(save, "missing.zip")):
            check("logged: " + message, message in output, output[-3000:])

        def contents(relative):
            path = os.path.join(save, relative)
            return open(path, "rb").read() if os.path.isfile(path) else None

        check("out/a.txt", contents("out/a.txt") == A_TEXT, repr(contents("out/a.txt")))
        check("out/sub/b.txt", contents("out/sub/b.txt") == B_TEXT, repr(contents("out/sub/b.txt"))[:80])
        check("twins keep their own bytes", (contents("hostile/A.txt"), contents("hostile/a.txt")) == (b"upper", b"lower"),
              repr((contents("hostile/A.txt"), contents("hostile/a.txt"))))
        check("huge entry not written", not os.path.exists(os.path.join(save, "huge", "big.bin")),
              str(files_below(save)))
        check("many: last entry written", contents("many/last.txt") == b"last", repr(contents("many/last.txt")))
        expected_files = {"both.txt", "notes/a.txt", "out/a.txt", "out/sub/b.txt", "hostile/A.txt", "hostile/a.txt",
                          "hostile/good.txt", "many/last.txt", "out.zip", "out2.zip", "again/a.txt", "again/b.txt"}
        check("nothing lands outside the destinations", files_below(save) == expected_files,
              str(sorted(files_below(save) ^ expected_files)))
        check("the bundle is untouched", files_below(w) == {os.path.join("assets", n) for n in
              ("levels.zip", "hostile.zip", "huge.zip", "cut.zip", "many.zip", "both.txt")}, str(files_below(w)))
        check("nothing at the root", not os.path.exists("/abs") and not os.path.exists(os.path.join(d, "evil")),
              "")

        for name, entries in (("out.zip", [("a.txt", NOTES)]), ("out2.zip", [("a.txt", NOTES), ("b.txt", B_TEXT)])):
            path = os.path.join(save, name)
            if not os.path.isfile(path):
                check(name + " written", False, str(files_below(save)))
                continue
            with zipfile.ZipFile(path) as z:
                read = [(i.filename, z.read(i)) for i in z.infolist()]
            check(name + " entries", read == entries, repr(read)[:200])
            if shutil.which("unzip"):
                tested = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
                check(name + " passes unzip -t", tested.returncode == 0, tested.stdout + tested.stderr)
            if shutil.which("zipinfo"):
                listed = subprocess.run(["zipinfo", "-1", path], capture_output=True, text=True)
                check(name + " zipinfo -1", listed.stdout.split() == [n for n, _ in entries], listed.stdout)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
