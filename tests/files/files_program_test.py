#!/usr/bin/env python3
"""The program plays a packed game whose room creation code copies, renames, lists and deletes files of its
bundle (<w>/assets) and save area (<d>/<project>, with XDG_DATA_HOME=<d>), printing each result with
show_debug_message. Python works out what each call should give and lists the save area the run should
leave: the file search from os.listdir and fnmatch, the copies' bytes from the files it wrote. A second game
lies beside the player's home folder, so that its working directory holds its save area: a text file it writes
by a relative name must land once in the save area and read back.

usage: files_program_test.py TESSALUNE ZTPACK"""
import fnmatch
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT_NAME = "FilesCheck"
BUNDLE = {"data.txt": b"bundled data\n", "levels/one.txt": b"level one", "readme.md": b"read me"}
SAVE = {"old.txt": b"an old save", "keep.txt": b"kept", ".hidden.txt": b"h"}


def checked_call(p, builtin, args, want=None, label=None):
    """Calls the builtin into %r and, with want given, prints "m: <label> <result>" (the label the builtin's name
    unless given) and expects want there."""
    p.call(builtin, *args)
    if want is not None:
        p.print_value(label or builtin, "%r", expected=want)


def search(save_names, bundle_names, mask):
    """file_find_first/next with the attributes 0: the files of the save area, then those of the bundle (the
    top folder only), each name once, each folder in byte order, the mask matched ignoring case."""
    names = []
    for folder in (save_names, bundle_names):
        for name in folder:
            if "/" not in name and fnmatch.fnmatch(name.lower(), mask.lower()) and name not in names:
                names.append(name)
    return names


def tree(folder):
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


with tempfile.TemporaryDirectory() as root:
    w, d = os.path.join(root, "w"), os.path.join(root, "d")
    bundle, save = os.path.join(w, "assets"), os.path.join(d, PROJECT_NAME)
    for base, files in ((bundle, BUNDLE), (save, SAVE)):
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(base, name)), exist_ok=True)
            with open(os.path.join(base, name), "wb") as f:
                f.write(data)

    p = ZtirFunction("room_start", registers=("r", "t", "u"), arguments=4, reals=True)
    checked_call(p, "file_exists", ["data.txt"], 1)
    checked_call(p, "file_delete", ["data.txt"], 0, "delete bundled")
    checked_call(p, "file_copy", ["data.txt", "copies/data.txt"], 0)
    checked_call(p, "file_copy", ["missing.txt", "x.txt"], -1, "copy missing")
    checked_call(p, "file_rename", ["old.txt", "new.txt"], 1)
    checked_call(p, "file_rename", ["new.txt", "keep.txt"], 0, "rename onto existing")
    checked_call(p, "directory_create", ["slots/one"], 1)
    checked_call(p, "directory_exists", ["levels"], 1, "bundle folder exists")
    # The save area's files when the search runs, as the calls above leave them; the bundle is as written.
    listing_save = {"new.txt", "keep.txt", ".hidden.txt"}
    found = search(sorted(listing_save), sorted(BUNDLE), "*.txt")
    checked_call(p, "file_find_first", ["*.txt", 0], found[0] if found else "", "find 0")
    for i, name in enumerate(found[1:] + [""]):
        checked_call(p, "file_find_next", [], name, "find %d" % (i + 1))
    checked_call(p, "file_find_close", [])
    checked_call(p, "file_delete", ["keep.txt"], 1, "delete saved")
    checked_call(p, "file_copy", [os.path.join(root, "outside.txt"), "stolen.txt"], -1, "copy outside")
    checked_call(p, "directory_destroy", ["slots"])
    checked_call(p, "directory_exists", ["slots"], 0, "destroyed")
    checked_call(p, "filename_name", ["a/b\\c.txt"], "c.txt")

    with open(os.path.join(root, "outside.txt"), "wb") as f:
        f.write(b"secret")
    project = {
        "name": PROJECT_NAME,
        "scripts": [{"source": "files.zasm"}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}],
    }
    with open(os.path.join(root, "files.zasm"), "w") as f:
        p.end_game("%a0")
        f.write(p.text())
    packed, wad = run_ztpack(ztpack, root, project, "game.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        env = dict(os.environ, XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], capture_output=True,
                             text=True, timeout=120, env=env)
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        for want, line in zip(p.expected, got):
            check(want, want == line, "got " + line)
        check("line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected), output))
        want_save = {"new.txt": SAVE["old.txt"], ".hidden.txt": SAVE[".hidden.txt"],
                     os.path.join("copies", "data.txt"): BUNDLE["data.txt"]}
        check("save area", tree(save) == want_save, "%s\n%s" % (sorted(tree(save)), output))
        check("bundle unchanged", tree(bundle) == BUNDLE, str(sorted(tree(bundle))))
        check("nothing beside the game", sorted(os.listdir(w)) == ["assets"], str(os.listdir(w)))

# A game beside the player's home folder: the archive at <h>/home/user/game.wad makes <h>/home the working
# directory, which holds the save area <h>/home/user/.local/share/<project> (XDG_DATA_HOME unset). A relative
# name still lands once in the save area, and reads there.
with tempfile.TemporaryDirectory() as root:
    home = os.path.join(root, "home", "user")
    os.makedirs(home)
    f = ZtirFunction("room_start")
    handle = f.call("file_text_open_write", "closed.txt")
    f.call("file_text_write_string", handle, "kept")
    f.call("file_text_close", handle)
    f.show("exists", f.call("file_exists", "closed.txt"))
    handle = f.call("file_text_open_read", "closed.txt")
    f.show("read", f.call("file_text_read_string", handle))
    f.call("file_text_close", handle)
    f.call("game_end", 0)
    with open(os.path.join(root, "home.zasm"), "w") as out:
        out.write(f.text())
    project = {"name": PROJECT_NAME, "scripts": [{"source": "home.zasm"}],
               "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}]}
    packed, wad = run_ztpack(ztpack, root, project, os.path.join(home, "game.wad"))
    check("home: packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        env = {k: v for k, v in os.environ.items() if k != "XDG_DATA_HOME"}
        env.update(HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=env, cwd=root)
        output = run.stdout + run.stderr
        check("home: exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("home: the working directory holds the save area",
              f"Startup: Initial working directory {os.path.join(root, 'home')}\n" in output, output)
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("home: the file exists and reads back", got == ["m: exists 1", "m: read kept"], output)
        save = os.path.join(home, ".local", "share", PROJECT_NAME)
        check("home: written once into the save area", tree(save) == {"closed.txt": b"kept"},
              str(sorted(tree(save))))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
