#!/usr/bin/env python3
"""A packed game meets hostile files in its save area: a named pipe behind every kind of loader, a folder and
junk where a sound should be, a zip bomb (four entries that honestly inflate to 2,100 MiB each, 8 MB packed),
a zip whose entry inflates far past the size it declares, beside a good entry, a PNG signature followed by
noise, a WAV that announces more samples than it holds. Each loader must refuse at once (the WAV streams
what it holds) with a line naming the file and the reason, the good entries must still be extracted, the game must
end by itself, and its peak memory (from wait4) must stay under 256 MB. The archives are built here with
zlib's deflate; zip_unzip answers the archive's entry count.

usage: hostile_files_program_test.py TESSALUNE ZTPACK"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT_NAME = "HostileFiles"
MIB = 1 << 20
BOMB_ENTRY = 2100 * MIB  # past the 2 GiB a file of the save area can hold
GOOD = b"the good entry\n"
LONG_NAME = "n" * 5000


def png(width, height):
    """An 8-bit RGBA PNG, every pixel opaque white, written with zlib."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff" * 4 * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# A PNG signature and then noise, whose bytes 16 to 23 (where an IHDR chunk keeps the size) read as sides far
# above 65,535; a mono 8-bit WAV whose data chunk announces 0xFFFFFFFF bytes and holds 100.
NOISE_PNG = b"\x89PNG\r\n\x1a\n" + bytes((i * 151 + 7) % 251 for i in range(8)) + b"\xff" * 8 + bytes(
    (i * 89 + 3) % 253 for i in range(232))
LIAR_WAV = (b"RIFF" + struct.pack("<I", 136) + b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 11025, 11025, 1, 8) +
            b"data" + struct.pack("<I", 0xFFFFFFFF) + bytes(range(100)))


def raw_deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def zeros_deflate(size):
    """A raw deflate stream of `size` zero bytes (a multiple of 1 MiB) and its CRC-32, made from one
    full-flushed piece repeated: after a full flush the compressor starts afresh, so every piece packs the
    same."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    zero = bytes(MIB)
    piece = c.compress(zero) + c.flush(zlib.Z_FULL_FLUSH)
    again = c.compress(zero) + c.flush(zlib.Z_FULL_FLUSH)
    assert piece == again
    crc = 0
    for _ in range(size // MIB):
        crc = zlib.crc32(zero, crc)
    return piece * (size // MIB) + c.flush(), crc


def zip_file(entries):
    """A zip archive of deflated entries (name, packed bytes, CRC-32, declared size) as written; the declared
    size need not be the truth."""
    out, central = bytearray(), bytearray()
    for name, packed, crc, size in entries:
        n = name.encode()
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, len(packed), size, len(n),
                               0, 0, 0, 0, 0, len(out)) + n
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(packed), size, len(n), 0) + n + packed
    at = len(out)
    out += central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), at, 0)
    return bytes(out)


bomb_packed, bomb_crc = zeros_deflate(BOMB_ENTRY)
bomb = zip_file([("b%d.bin" % i, bomb_packed, bomb_crc, BOMB_ENTRY) for i in range(4)])
liar_bytes = bytes(64 * MIB)
liar = zip_file([("big.bin", raw_deflate(liar_bytes), zlib.crc32(liar_bytes), 10),
                 ("good.txt", raw_deflate(GOOD), zlib.crc32(GOOD), len(GOOD))])

p = create_event()
# Named pipes behind the loaders: none may block, each refuses.
p.call("audio_create_stream", "pipe.wav")
p.print_value("stream of a pipe", expected=-1)
p.call("audio_create_stream", "folder.wav")
p.print_value("stream of a folder", expected=-1)
p.call("audio_create_stream", "junk.wav")
p.print_value("stream of junk", expected=-1)
p.call("zip_unzip", "pipe.zip", "from_pipe")
p.print_value("unzip a pipe", expected=0)
for builtin, args, failed in (("file_text_open_read", ["pipe"], -1), ("buffer_load", ["pipe"], -1),
                              ("md5_file", ["pipe"], ""), ("file_exists", ["pipe"], False),
                              ("load_csv", ["pipe"], -1), ("sprite_add", ["pipe.png", 1, False, False, 0, 0], -1)):
    p.call(builtin, *args)
    p.print_value("%s of a pipe" % builtin, expected=failed)
# A 16-pixel strip cut into more frames than it has columns is refused; 16 frames of 1 pixel are fine. An
# image that does not decode is named by its file.
p.call("sprite_add", "strip.png", 17, False, False, 0, 0)
p.print_value("sprite of 17 frames from 16 pixels", expected=-1)
p.call("sprite_add", "strip.png", 16, False, False, 0, 0, into="%b")
p.call("sprite_get_number", "%b")
p.print_value("frames of the 16-frame sprite", expected=16)
p.call("sprite_get_width", "%b")
p.print_value("width of its frames", expected=1)
p.call("sprite_add", "junk.png", 1, False, False, 0, 0)
p.print_value("sprite of junk", expected=-1)
p.call("sprite_add", "noise.png", 1, False, False, 0, 0)
p.print_value("sprite of a PNG signature and noise", expected=-1)
# A WAV whose header announces more samples than it holds streams what is there, and a line names it.
p.call("audio_create_stream", "liar.wav")
# Sizes are refused as the script gave them; a name no file system can hold is called too long.
p.caught("buffer of 1e12 bytes", lambda p: p.call("buffer_create", 1e12, 1, 1), "message",
         expected="buffer_create: Illegal size 1000000000000")
p.call("file_text_open_read", LONG_NAME)
p.print_value("a 5,000-byte name", expected=-1)
# The zips: refused entries do not stop the good ones, and the count is the archive's.
p.call("zip_unzip", "bomb.zip", "bomb")
p.print_value("unzip the bomb", expected=4)
p.call("zip_unzip", "liar.zip", "liar")
p.print_value("unzip the liar", expected=2)
p.call("md5_file", "liar/good.txt")
p.print_value("md5 of the good entry", expected=__import__("hashlib").md5(GOOD).hexdigest())

PROJECT = {
    "name": PROJECT_NAME,
    "scripts": [{"source": "hostile.zasm"}],
    "objects": [{"name": "obj_hostile", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_hostile", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as root:
    w, d = os.path.join(root, "w"), os.path.join(root, "d")
    save = os.path.join(d, PROJECT_NAME)
    os.makedirs(os.path.join(w, "assets"))
    os.makedirs(os.path.join(save, "folder.wav"))
    for name in ("pipe", "pipe.wav", "pipe.zip", "pipe.png"):
        os.mkfifo(os.path.join(save, name))
    for name, data in (("bomb.zip", bomb), ("liar.zip", liar), ("junk.wav", b"this is no sound at all" * 8),
                       ("strip.png", png(16, 1)), ("junk.png", b"this is no image at all" * 8),
                       ("noise.png", NOISE_PNG), ("liar.wav", LIAR_WAV)):
        with open(os.path.join(save, name), "wb") as f:
            f.write(data)
    with open(os.path.join(root, "hostile.zasm"), "w") as f:
        f.write(p.text())
    wad = pack_project(ztpack, root, PROJECT, "hostile.wad")
    if wad:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        child = subprocess.Popen([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, env=env)
        try:
            out, _ = child.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            child.kill()
            out, _ = child.communicate()
            check("ends by itself", False, out.decode(errors="replace")[-3000:])
        # ru_maxrss of the waited children: the runtime is the largest of them.
        peak_kib = __import__("resource").getrusage(__import__("resource").RUSAGE_CHILDREN).ru_maxrss
        output = out.decode(errors="replace")
        check("exit code 0", child.returncode == 0, f"exit {child.returncode}\n{output[-3000:]}")
        check("peak memory under 256 MB", peak_kib < 256 * 1024, "%d KiB" % peak_kib)
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("printed lines", got == p.expected, "got:\n" + "\n".join(got) + "\nwanted:\n" + "\n".join(p.expected))

        def at(name):
            return os.path.join(save, name)

        not_regular = "it is not a regular file (a pipe, socket or device)"
        for line in ("audio_create_stream: could not open file 'pipe.wav': " + not_regular,
                     "Failed to open file stream '%s': File is not of RIFF format" % at("junk.wav"),
                     "Unable to open %s for decompression: %s" % (at("pipe.zip"), not_regular),
                     "UNZIP: Refusing entry 'big.bin' of %s: it inflates past its declared 10 bytes" % at("liar.zip")):
            check("logged: " + line, line in output, output[-3000:])
        for i in range(4):
            line = ("UNZIP: Refusing entry 'b%d.bin' of %s: it declares %d bytes, more than the 2 GiB a file can hold"
                    % (i, at("bomb.zip"), BOMB_ENTRY))
            check("logged: " + line, line in output, output[-3000:])
        check("folder stream named", "'folder.wav'" in output, output[-3000:])
        check("noise is not called too large", "larger than 65535 texels" not in output, output[-3000:])
        for line in ("Cannot cut 'strip.png' into 17 frames: the image is only 16 pixels wide",
                     "Image file 'junk.png': the data is not a recognised image",
                     "Image file 'noise.png': the image does not decode (",
                     "Warning: WAV file '%s': its 'data' chunk announces 4294967295 bytes but only 100 bytes of whole "
                     "frames are there, which play" % at("liar.wav"),
                     "File name too long: '%s...' has 5000 bytes" % LONG_NAME[:48]):
            check("logged: " + line, line in output, output[-3000:])
        written = sorted(os.path.relpath(os.path.join(b, n), save) for b, _, names in os.walk(save) for n in names)
        check("only the good entry extracted", [n for n in written if "/" in n] == ["liar/good.txt"], str(written))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
