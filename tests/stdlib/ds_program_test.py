#!/usr/bin/env python3
"""The program plays a packed game whose create event builds a map, a list and a grid and prints their texts
and the map's key order, then opens an asynchronous dialog; with no window the dialog answers at once as
cancelled, and the object's async dialog event reads the payload through async_load with ds_map_find_value
and ends the game. The texts are worked out here with Python's struct, the key order with zlib's CRC-32.

usage: ds_program_test.py TESSALUNE ZTPACK"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def i32(v):
    return struct.pack("<i", v)


def real(v):
    return i32(0) + struct.pack("<d", v)


def string(s):
    return i32(1) + i32(len(s)) + s.encode()


def bucket(key):
    """The bucket of 256 a key falls in: the CRC-32 register (no final inversion) of its bytes."""
    data = key.encode() if isinstance(key, str) else struct.pack("<d", key)
    return (zlib.crc32(data) ^ 0xFFFFFFFF) & 255


# The map gets these entries in this order; it iterates by bucket, then by insertion within a bucket.
entries = [("a", 1.0), ("b", 2.0), (3.0, "three"), ("key", "v")]
order = sorted(range(len(entries)), key=lambda i: (bucket(entries[i][0]), i))
map_text = i32(404) + i32(len(entries))
for i in order:
    k, v = entries[i]
    map_text += (string(k) if isinstance(k, str) else real(k)) + (string(v) if isinstance(v, str) else real(v))
list_text = i32(304) + i32(2) + real(1.0) + string("a")
# A 2 x 1 grid: (0, 0) = 5, (1, 0) = "x", written column by column.
grid_text = i32(604) + i32(2) + i32(1) + real(5.0) + string("x")


def show(k):
    return k if isinstance(k, str) else "%d" % k


expected = [
    "m: map " + map_text.hex().upper(),
    "m: first " + show(entries[order[0]][0]),
    "m: second " + show(entries[order[1]][0]),
    "m: list " + list_text.hex().upper(),
    "m: grid " + grid_text.hex().upper(),
    "m: size 4",
]

TEMPS = ("r", "u", "m", "k", "l", "g")
create = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
create.call("ds_map_create", into="%m")
for k, v in entries:
    create.call("ds_map_add", "%m", k, v)
create.call("ds_map_write", "%m")
create.show("map", "%r")
create.call("ds_map_find_first", "%m", into="%k")
create.show("first", "%k")
create.call("ds_map_find_next", "%m", "%k", into="%k")
create.show("second", "%k")
create.call("ds_list_create", into="%l")
create.call("ds_list_add", "%l", 1, "a")
create.call("ds_list_write", "%l")
create.show("list", "%r")
create.call("ds_grid_create", 2, 1, into="%g")
create.call("ds_grid_set", "%g", 0, 0, 5)
create.call("ds_grid_set", "%g", 1, 0, "x")
create.call("ds_grid_write", "%g")
create.show("grid", "%r")
create.call("ds_map_size", "%m")
create.show("size", "%r")
create.call("get_string_async", "name?", "", into="%k")
create.show("dialog", "%k")

on_async = ZtirFunction("on_async", registers=TEMPS, arguments=4, reals=True)
on_async.load("%m", "@async_load")
for key in ("id", "status", "result"):
    on_async.call("ds_map_find_value", "%m", key, into="%k")
    on_async.show("async " + key, "%k")
on_async.call("ds_map_find_value", "%m", "nothing", into="%k")
on_async.show("async nothing", "%k")
on_async.call("game_end", 0, into="%u")

PROJECT = {
    "name": "DS Check",
    "scripts": [{"source": "ds.zasm"}],
    "objects": [{"name": "obj_ds", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_dialog_async", "function": "on_async"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_ds", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "ds.zasm"), "w") as f:
        f.write(create.text() + on_async.text())
    wad = pack_project(ztpack, folder, PROJECT, "ds.wad")
    if wad:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                             cwd=folder, env=env)
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("create lines", got[:len(expected)] == expected, "\n".join(got) + "\nwanted\n" + "\n".join(expected))
        rest = got[len(expected):]
        dialog_id = rest[0][len("m: dialog "):] if rest and rest[0].startswith("m: dialog ") else None
        check("dialog id", dialog_id is not None and dialog_id != "-1", "\n".join(rest))
        want_async = ["m: async id %s" % dialog_id, "m: async status 0", "m: async result ", "m: async nothing undefined"]
        check("async lines", rest[1:] == want_async, "\n".join(rest) + "\nwanted\n" + "\n".join(want_async))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
