#!/usr/bin/env python3
"""The program loads its initial archives: --wad paths (relative ones from the launch folder), archive lists
and default archives found in the bundle folder; scripts in SCPT records are installed and their start-up
functions run; failed readers and damaged archives end the run with exit code 1."""
import functools
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm, make_wad = sys.argv[1], sys.argv[2], sys.argv[3]
assemble = functools.partial(program_checks.assemble, ztasm)


def script(folder, name, message=None):
    """A module defining the function `name`; with a message, a start-up function throws it."""
    body = "  retv\n"
    startup = ""
    if message:
        startup = f".startup {name}\n"
        body = f'.const #m string "{message}"\n.block\n  ldc r3, #m\n  throw r3\n'
    else:
        body = ".block\n" + body
    return assemble(folder, name, f"{startup}.function {name} ztl\n.regs 4\n{body}")


def make(path, *items):
    subprocess.run([make_wad, path, *items], check=True, capture_output=True)
    return path


def run(*args, cwd=None):
    return subprocess.run([tessalune, "--noloop", *args], capture_output=True, text=True, timeout=60, cwd=cwd)


with tempfile.TemporaryDirectory() as root:
    boot = script(root, "scr_boot", "booted from the archive")
    helper = script(root, "scr_helper")

    # A relative --wad path names the file in the launch folder, though the working directory changes.
    game = make(os.path.join(root, "game.wad"), f"scpt:scr_helper:{helper}", f"scpt:scr_boot:{boot}", "scpt:scr_helper",
                "raw:ZZZZ")
    r = run("--wad=game.wad", cwd=root)
    check("archive script runs", r.returncode == 1 and "Unhandled exception: booted from the archive" in r.stderr,
          f"exit {r.returncode}: {r.stderr}")
    check("unknown chunk warns", "Warning: no handler found for chunk with ID: ZZZZ\n" in r.stderr, r.stderr)
    check("string table is no unknown chunk", "no handler found for chunk with ID: STRG" not in r.stderr, r.stderr)

    # A relative path with folders: its folder above "assets" becomes the working directory, and the archive
    # is still read from where the path pointed at launch.
    os.makedirs(os.path.join(root, "G", "assets"))
    make(os.path.join(root, "G", "assets", "g.wad"), f"scpt:scr_boot:{boot}")
    r = run("--wad", os.path.join("G", "assets", "g.wad"), cwd=root)
    check("relative path with folders runs", r.returncode == 1 and "booted from the archive" in r.stderr,
          f"exit {r.returncode}: {r.stderr}")
    check("relative path sets the working directory",
          "Startup: Initial working directory G\n" in r.stderr, r.stderr)

    # Named from inside the game's folder, the archive's folder lies in the launch folder: that is the working
    # directory, and the bundle is its assets folder. The start-up function throws what the bundle's note says.
    reader = program_checks.ZtirFunction("scr_note")
    handle = reader.call("file_text_open_read", "note.txt")
    reader.body.append("  throw " + reader.call("file_text_read_string", handle))
    note = assemble(root, "scr_note", ".startup scr_note\n" + reader.text())
    make(os.path.join(root, "G", "assets", "inside.wad"), f"scpt:scr_note:{note}")
    with open(os.path.join(root, "G", "assets", "note.txt"), "w") as f:
        f.write("read from the bundle")
    game = os.path.realpath(os.path.join(root, "G"))
    r = run("--wad", os.path.join("assets", "inside.wad"), cwd=game)
    check("from inside the game's folder: the game's folder is the working directory",
          f"Startup: Initial working directory {game}\n" in r.stderr, r.stderr)
    check("from inside the game's folder: the bundle is read",
          r.returncode == 1 and "Unhandled exception: read from the bundle" in r.stderr, f"exit {r.returncode}: {r.stderr}")

    quiet = make(os.path.join(root, "quiet.wad"), f"scpt:scr_helper:{helper}")
    r = run("--wad", quiet)
    check("quiet archive exits 0", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")

    # A record whose script has no function fails like a handler.
    missing = make(os.path.join(root, "missing.wad"), "scpt:scr_missing")
    r = run("--wad", missing)
    lines = [line for line in r.stderr.splitlines() if line]
    check("missing script exits 1", r.returncode == 1, f"exit {r.returncode}: {r.stderr}")
    check("missing script lines",
          len(lines) >= 3 and lines[-3].startswith(f"Error: WAD '{missing}': chunk SCPT at offset ")
          and lines[-3].endswith(": Failed to load script scr_missing from wad")
          and lines[-2] == "Handler failed to parse chunk with ID: SCPT"
          and lines[-1] == "WAD loading failed, process exiting.", r.stderr)

    # Damage by byte edits: a chunk size past the end, a record offset outside the archive, the options and the
    # script chunks cut to less than their count (the walk would go on inside their old payloads), and archives
    # of none of the chunks games are made of: a header and its pad, a header alone, an unknown chunk.
    with open(quiet, "rb") as f:
        image = bytearray(f.read())
    assert image[16:20] == b"SCPT"
    long_chunk = bytearray(image)
    struct.pack_into("<I", long_chunk, 20, len(image))
    cut = bytearray(image)
    struct.pack_into("<i", cut, 28, len(image) + 100)  # the table's only entry
    with open(make(os.path.join(root, "with_options.wad"), f"scpt:scr_boot:{boot}", "optn:Orbit:-1:2:0x20"), "rb") as f:
        with_options = f.read()
    options_at = with_options.index(b"OPTN")
    no_options = bytearray(with_options)
    struct.pack_into("<I", no_options, options_at + 4, 0)
    short_script = bytearray(with_options)
    struct.pack_into("<I", short_script, 20, 2)
    unknown = b"ZZZZ" + struct.pack("<I", 8) + bytes(8)
    damaged = [("long chunk", long_chunk, "chunk SCPT at offset 16: a chunk runs past the end"),
               ("record outside", cut, "chunk SCPT at offset 24: "),
               ("options cut to nothing", no_options,
                f"chunk OPTN at offset {options_at}: its size is 0 bytes, too small for the count it begins with"),
               ("script cut to 2 bytes", short_script,
                "chunk SCPT at offset 16: its size is 2 bytes, too small for the count it begins with"),
               ("header and pad", b"FORM" + struct.pack("<I", 8) + bytes(8),
                "chunk none at offset 16: the archive holds no chunk a game is made of"),
               ("header alone", b"FORM" + struct.pack("<I", 0),
                "chunk none at offset 8: the archive holds no chunk a game is made of"),
               ("an unknown chunk alone", b"FORM" + struct.pack("<I", len(unknown) + 8) + bytes(8) + unknown,
                "chunk none at offset 32: the archive holds no chunk a game is made of")]
    for name, data, what in damaged:
        path = os.path.join(root, "damaged.wad")
        with open(path, "wb") as f:
            f.write(data)
        r = run("--wad", path)
        check(f"{name} exits 1", r.returncode == 1, f"exit {r.returncode}: {r.stderr}")
        check(f"{name} is reported", f"Error: damaged WAD '{path}': {what}" in r.stderr, r.stderr)
        check(f"{name} no crash", "Sanitizer" not in r.stderr and "runtime error" not in r.stderr, r.stderr)
        check(f"{name} runs no script", "booted from the archive" not in r.stderr, r.stderr)

    # Autodetection: an archive list in the bundle folder names its archives; without one, default archives.
    for case, files in [("list", {"x.wadlist.json": b'\xef\xbb\xbf["main"]', "game.main.wad": None}),
                        ("default", {"only.Default.wad": None})]:
        folder = os.path.join(root, case)
        assets = os.path.join(folder, "assets")
        os.makedirs(assets)
        for name, data in files.items():
            path = os.path.join(assets, name)
            if data is None:
                make(path, f"scpt:scr_boot:{boot}")
            else:
                with open(path, "wb") as f:
                    f.write(data)
        r = run("--wd", folder)
        check(f"autodetected {case} runs", r.returncode == 1 and "booted from the archive" in r.stderr,
              f"exit {r.returncode}: {r.stderr}")
        check(f"autodetected {case} is announced", "autodetected:\n\t" + next(iter(files)) + "\n" in r.stderr,
              r.stderr)

    # The options record: its "ZT.Framework" values reach the framework start and the game timer.
    options = make(os.path.join(root, "options.wad"), f"scpt:scr_helper:{helper}", "optn:Orbit:-1:2:0x20")
    r = run("--norendering", "--wad", options)
    check("options run exits 0", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    check("options reach the framework",
          'Framework start: "Orbit", 4294967295 frames per second, sleep margin 2 ms\n' in r.stderr, r.stderr)
    check("lifted sandbox is announced", "turned the file sandbox off" in r.stderr, r.stderr)
    r = run("--norendering", "--wad", quiet)
    check("defaults without options",
          'Framework start: "Made in Tessalune", 60 frames per second, sleep margin 0 ms\n' in r.stderr, r.stderr)
    check("no sandbox line without options", "sandbox" not in r.stderr, r.stderr)

    # Version 3 is refused: the load ends with exit code 1 and the framework never starts.
    with open(options, "rb") as f:
        image = bytearray(f.read())
    chunk = image.index(b"OPTN")
    record = struct.unpack_from("<i", image, chunk + 12)[0]
    struct.pack_into("<i", image, record, 3)
    v3 = os.path.join(root, "options_v3.wad")
    with open(v3, "wb") as f:
        f.write(image)
    r = run("--norendering", "--wad", v3)
    check("version 3 exits 1", r.returncode == 1, f"exit {r.returncode}: {r.stderr}")
    check("version 3 is reported", "any WAD version other than V2 not supported" in r.stderr
          and "Framework start" not in r.stderr, r.stderr)

if failures:
    print("\n".join(failures))
    print(f"0 passed, {len(failures)} failed")
    sys.exit(1)
print("1 passed, 0 failed")
