#!/usr/bin/env python3
"""The program plays a packed game whose create event writes a buffer, prints its digests and base64 text,
saves it plainly and compressed, then saves it asynchronously and loads the saved file back into another
buffer asynchronously. The object's save/load async event prints each event's map and the loaded buffer's
digest, then ends the game. Python works out every digest with hashlib and zlib, the text with base64, the
values' bytes with struct, and inflates the compressed file with zlib.

usage: buffer_program_test.py TESSALUNE ZTPACK"""
import base64
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT_NAME = "BufferCheck"
BUFFER_GROW, BUFFER_U32, BUFFER_F16, BUFFER_STRING = 1, 5, 7, 11

# What the create event writes into a grow buffer of 16 bytes: a string and its NUL, a u32 of -1 and the
# half 65504. The third value does not fit, so the buffer doubles to 32 bytes.
data = b"hello buffers\0" + struct.pack("<I", 0xFFFFFFFF) + struct.pack("<e", 65504)
size = 32
whole = data + bytes(size - len(data))

TEMPS = ("r", "u", "b", "c", "l", "m")
create = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
create.call("buffer_create", 16, BUFFER_GROW, 1, into="%b")
create.call("buffer_write", "%b", BUFFER_STRING, "hello buffers")
create.call("buffer_write", "%b", BUFFER_U32, -1)
create.call("buffer_write", "%b", BUFFER_F16, 65504)
create.call("buffer_get_size", "%b")
create.show("size", "%r")
create.call("buffer_get_used_size", "%b")
create.show("used", "%r")
create.call("buffer_md5", "%b", 0, -1)
create.show("md5", "%r")
create.call("buffer_sha1", "%b", 0, -1)
create.show("sha1", "%r")
create.call("buffer_crc32", "%b", 0, len(data))
create.call("string", "%r")
create.show("crc32", "%r")
create.call("buffer_base64_encode", "%b", 0, -1)
create.show("base64", "%r")
create.call("buffer_seek", "%b", 0, 0)
create.call("buffer_read", "%b", BUFFER_STRING)
create.show("text", "%r")
create.call("buffer_read", "%b", BUFFER_U32)
create.call("string", "%r")
create.show("u32", "%r")
create.call("buffer_read", "%b", BUFFER_F16)
create.show("f16", "%r")
create.call("buffer_save", "%b", "plain.bin")
create.call("buffer_compress", "%b", 0, -1, into="%c")
create.call("buffer_save", "%c", "packed.bin")
create.call("buffer_save_async", "%b", "async.bin", 0, -1)
create.show("save handler", "%r")
create.call("buffer_create", 1, BUFFER_GROW, 1, into="%l")
create.body.append("  pset %%l, %%self, %s" % create.name_const("loaded"))
create.call("buffer_load_async", "%l", "async.bin", 0, -1)
create.show("load handler", "%r")
create.call("buffer_delete", "%b")

on_async = ZtirFunction("on_async", registers=TEMPS, arguments=4, reals=True)
on_async.load("%m", "@async_load")
for key in ("id", "status", "error"):
    on_async.call("ds_map_find_value", "%m", key)
    on_async.show("event " + key, "%r")
on_async.body.append("  pget %%l, %%self, %s" % on_async.name_const("loaded"))
on_async.call("buffer_get_used_size", "%l")
on_async.show("event loaded", "%r")
on_async.call("game_end", 0, into="%u")


PROJECT = {
    "name": PROJECT_NAME,
    "scripts": [{"source": "buffers.zasm"}],
    "objects": [{"name": "obj_buffers", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_save_load", "function": "on_async"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_buffers", "x": 0, "y": 0}]}]}],
}

expected = [
    "m: size %d" % size,
    "m: used %d" % len(data),
    "m: md5 " + hashlib.md5(whole).hexdigest(),
    "m: sha1 " + hashlib.sha1(whole).hexdigest(),
    "m: crc32 %d" % (zlib.crc32(data) ^ 0xFFFFFFFF),
    "m: base64 " + base64.b64encode(data).decode(),
    "m: text hello buffers",
    "m: u32 4294967295",
    "m: f16 65504",
]

with tempfile.TemporaryDirectory() as root:
    w, d = os.path.join(root, "w"), os.path.join(root, "d")
    os.makedirs(os.path.join(w, "assets"))
    with open(os.path.join(root, "buffers.zasm"), "w") as f:
        f.write(create.text() + on_async.text())
    packed, wad = run_ztpack(ztpack, root, PROJECT, "buffers.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], capture_output=True,
                             text=True, timeout=120, env=env)
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("create lines", got[:len(expected)] == expected, "\n".join(got) + "\nwanted\n" + "\n".join(expected))
        rest = got[len(expected):]
        handlers = [line.split(" ")[-1] for line in rest[:2]]
        check("handler ids", len(handlers) == 2 and handlers[0] != "-1" and handlers[0] != handlers[1], "\n".join(rest))
        # The save's event comes first; the load has run by the second, which finds the saved bytes.
        want_events = ["m: event id " + handlers[0], "m: event status 1", "m: event error 0", "m: event loaded 0",
                       "m: event id " + handlers[1], "m: event status 1", "m: event error 0",
                       "m: event loaded %d" % size] if len(handlers) == 2 else []
        check("async events", rest[2:] == want_events, "\n".join(rest) + "\nwanted\n" + "\n".join(want_events))
        save = os.path.join(d, PROJECT_NAME)

        def contents(name):
            path = os.path.join(save, name)
            return open(path, "rb").read() if os.path.exists(path) else None

        check("plain save holds the used bytes", contents("plain.bin") == data, repr(contents("plain.bin")))
        check("async save holds the whole buffer", contents("default/async.bin") == whole,
              repr(contents("default/async.bin")))
        compressed = contents("packed.bin")
        check("compressed save inflates", compressed is not None and zlib.decompress(compressed) == data,
              repr(compressed))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
