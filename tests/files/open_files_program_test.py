#!/usr/bin/env python3
"""A packed game run twice over one save area (XDG_DATA_HOME=<d>). The first run finds no notes file: it
loads the bundle's table.csv into a ds_grid and prints cells, writes a text file and closes it, writes an INI
and closes it, and writes a second text file that it leaves open when it calls game_end, so that file is
never written. The second run reads the two closed files back and finds no third. The printed lines of each
run and the files in the save area must equal the committed expectations in data/open_files/.

usage: open_files_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
data = os.path.join(here, "data", "open_files")
PROJECT_NAME = "OpenFilesCheck"
SAVED = ["notes/log.txt", "settings.ini", "left_open.txt"]  # the last one must be missing


def show(c, label, builtin, *args):
    """Calls the builtin and prints "m: <label> <result>"."""
    c.call(builtin, *args)
    c.print_value(label, "%r")


def program():
    c = ZtirFunction("room_start", registers=("r", "t", "u", "f", "g"), arguments=4, reals=True, shared_consts=True)
    c.block("entry")
    c.call("file_exists", "notes/log.txt")
    c.emit("tocc %r")
    c.emit("bt @second")
    c.emit("b @first")

    c.block("first")
    show(c, "run", "string", "first")
    c.call("load_csv", "table.csv", into="%g")
    show(c, "grid width", "ds_grid_width", "%g")
    show(c, "grid height", "ds_grid_height", "%g")
    for x, y in ((0, 0), (2, 0), (0, 1), (1, 1), (2, 1), (1, 2), (2, 2), (0, 3)):
        show(c, "cell %d,%d" % (x, y), "ds_grid_get", "%g", x, y)
    show(c, "missing csv", "load_csv", "nothing.csv")
    c.call("file_text_open_write", "notes/log.txt", into="%f")
    show(c, "text id", "string", "%f")
    c.call("file_text_write_string", "%f", "first line")
    c.call("file_text_writeln", "%f")
    c.call("file_text_write_real", "%f", 0.5)
    c.call("file_text_write_real", "%f", 42)
    c.call("file_text_writeln", "%f")
    c.call("file_text_write_string", "%f", "a\nb")
    c.call("file_text_close", "%f")
    c.call("ini_open", "settings.ini")
    c.call("ini_write_string", "player", "name", 'say "hi"')
    c.call("ini_write_real", "player", "volume", 0.75)
    c.call("ini_write_string", "video", "mode", "full screen")
    c.call("ini_write_string", "video", "bad", "it's \"both\"")
    c.call("ini_close")
    c.call("file_text_open_write", "left_open.txt", into="%f")
    c.call("file_text_write_string", "%f", "never written\n")
    c.emit("b @end")

    c.block("second")
    show(c, "run", "string", "second")
    c.call("file_text_open_read", "notes/log.txt", into="%f")
    show(c, "read_string", "file_text_read_string", "%f")
    c.call("file_text_readln", "%f")
    show(c, "read_real", "file_text_read_real", "%f")
    show(c, "read_real", "file_text_read_real", "%f")
    show(c, "eoln", "file_text_eoln", "%f")
    c.call("file_text_readln", "%f")
    show(c, "read_string", "file_text_read_string", "%f")
    c.call("file_text_readln", "%f")
    show(c, "read_string", "file_text_read_string", "%f")
    show(c, "eof", "file_text_eof", "%f")
    c.call("file_text_close", "%f")
    c.call("ini_open", "settings.ini")
    show(c, "name", "ini_read_string", "player", "name", "")
    show(c, "volume", "ini_read_real", "player", "volume", -1)
    show(c, "mode", "ini_read_string", "video", "mode", "")
    show(c, "bad stored", "ini_key_exists", "video", "bad")
    c.call("ini_close")
    show(c, "left open exists", "file_exists", "left_open.txt")
    c.emit("b @end")

    c.block("end")
    c.call("game_end", 0)
    c.emit("retv")
    return c.text(c.body)


def expected(name):
    with open(os.path.join(data, name), "rb") as f:
        return f.read()


with tempfile.TemporaryDirectory() as root:
    w, d = os.path.join(root, "w"), os.path.join(root, "d")
    save = os.path.join(d, PROJECT_NAME)
    os.makedirs(os.path.join(w, "assets"))
    shutil.copy(os.path.join(data, "table.csv"), os.path.join(w, "assets", "table.csv"))
    project = {
        "name": PROJECT_NAME,
        "scripts": [{"source": "files.zasm"}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}],
    }
    with open(os.path.join(root, "files.zasm"), "w") as f:
        f.write(program())
    packed, wad = run_ztpack(ztpack, root, project, "game.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    for run_name in ("run1", "run2") if packed.returncode == 0 else ():
        env = dict(os.environ, XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], capture_output=True,
                             timeout=120, env=env)
        output = (run.stdout + run.stderr).decode("utf-8", "replace")
        check(run_name + " exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        # The printed lines, and the INI's refusal.
        lines = [line.replace(save, "<save>") for line in output.splitlines(keepends=True)
                 if line.startswith("m: ") or "INI value" in line]
        want = expected(run_name + ".expected").decode()
        check(run_name + " output", "".join(lines) == want, "got:\n%s\nwant:\n%s\nall:\n%s" % ("".join(lines), want, output))
        for name in SAVED:
            path = os.path.join(save, name)
            got = open(path, "rb").read() if os.path.exists(path) else b"<missing>\n"
            check("%s %s" % (run_name, name), got == expected(os.path.basename(name) + ".expected"), repr(got))
    check("bundle unchanged", open(os.path.join(w, "assets", "table.csv"), "rb").read() == expected("table.csv"))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
