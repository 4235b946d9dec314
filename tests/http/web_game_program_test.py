#!/usr/bin/env python3
"""A packed game talks to tests/http/server.py on loopback: its create event GETs a text, and each final
async web event starts the next request: a form POST, a download saved with http_get_file, and an
http_request whose response lands in an empty buffer. The async event prints every async_load map as JSON;
after the last one the game prints the buffer's digest and ends. The final maps must equal the committed
data/web_game_expected.txt (the server's address and the save area written as {base} and {save}); progress
maps, which come or not with the timing of each step, must have the progress keys. The server's record of the
requests and the saved file are checked too.

usage: web_game_program_test.py TESSALUNE ZTPACK"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT_NAME = "WebGame"
TEMPS = ("r", "u", "m", "s", "k", "n", "b", "base")
BUFFER_GROW = 1

create = ZtirFunction("on_create", registers=TEMPS, arguments=4, reals=True)
create.call("environment_get_variable", "ZT_HTTP_BASE", into="%base")
create.body.append("  pset %%base, %%self, %s" % create.name_const("base"))
create.load("%n", 0)
create.body.append("  pset %%n, %%self, %s" % create.name_const("step"))
create.load("%k", "/text")
create.body.append("  add %s, %base, %k")
create.call("http_get", "%s")
create.show("started", "%r")


def request_block(z, name, calls):
    """A block that reads the base URL and makes the calls; url arguments are given as ("url", path)."""
    z.body = []
    z.body.append("  pget %%base, %%self, %s" % z.name_const("base"))
    for builtin, args, into in calls:
        loaded = []
        for a in args:
            if isinstance(a, tuple):
                z.load("%k", a[1])
                z.body.append("  add %s, %base, %k")
                loaded.append("%s")
            else:
                loaded.append(a)
        z.call(builtin, *loaded, into=into)
    return [".block @" + name] + z.body + ["  retv"]


web = ZtirFunction("on_web", registers=TEMPS, arguments=4, reals=True)
web.load("%m", "@async_load")
web.call("json_encode", "%m", into="%s")
web.show("event", "%s")
web.call("ds_map_find_value", "%m", "status", into="%k")
web.load("%n", 1)
entry = web.body + ["  eq %k, %n", "  bf @final", ".block", "  retv", ".block @final"]
web.body = []
web.body.append("  pget %%n, %%self, %s" % web.name_const("step"))
web.load("%k", 1)
web.body.append("  add %n, %n, %k")
web.body.append("  pset %%n, %%self, %s" % web.name_const("step"))
for step, label in ((1, "post"), (2, "file"), (3, "request")):
    web.load("%k", step)
    web.body += ["  eq %%n, %%k" % (), "  bt @" + label, ".block"]
web.body.append("  b @finish")
dispatch = web.body
blocks = [".block"] + entry + dispatch
blocks += request_block(web, "post", [("http_post_string", [("url", "/form"), "name=player&score=10"], "%r")])
blocks += request_block(web, "file", [("http_get_file", [("url", "/file/1000"), "downloads/level.bin"], "%r")])
web.body = []
web.call("ds_map_create", into="%m")
web.call("ds_map_add", "%m", "X-Game", "tessalune", into="%u")
web.call("buffer_create", 1, BUFFER_GROW, 1, into="%b")
web.body.append("  pset %%b, %%self, %s" % web.name_const("buffer"))
prefix = web.body
blocks_request = request_block(web, "request", [("http_request", [("url", "/text"), "GET", "%m", "%b"], "%r")])
blocks += blocks_request[:1] + prefix + blocks_request[1:]
web.body = []
web.body.append("  pget %%b, %%self, %s" % web.name_const("buffer"))
web.call("buffer_md5", "%b", 0, 21)
web.show("buffer md5", "%r")
web.call("game_end", 0, into="%u")
blocks += [".block @finish"] + web.body + ["  retv"]

PROJECT = {
    "name": PROJECT_NAME,
    "scripts": [{"source": "web.zasm"}],
    "objects": [{"name": "obj_web", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_web", "function": "on_web"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_web", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as root:
    w, d, control = (os.path.join(root, n) for n in ("w", "d", "server"))
    os.makedirs(os.path.join(w, "assets"))
    os.makedirs(control)
    with open(os.path.join(root, "web.zasm"), "w") as f:
        f.write(create.text() + web.text(blocks))
    wad = pack_project(ztpack, root, PROJECT, "web.wad")
    port_file = os.path.join(control, "port")
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--port-file", port_file,
                               "--control", control])
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(port_file) and time.monotonic() < deadline:
            time.sleep(0.01)
        base = "http://127.0.0.1:" + open(port_file).read()
        if wad:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update(XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy", ZT_HTTP_BASE=base)
            run = subprocess.run([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], capture_output=True,
                                 text=True, timeout=120, env=env)
            output = run.stdout + run.stderr
            check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
            save = os.path.join(d, PROJECT_NAME) + "/"
            lines = [line.replace(base, "{base}").replace(save, "{save}")
                     for line in output.splitlines() if line.startswith("m: ")]
            final, progress = [], []
            for line in lines:
                if line.startswith("m: event ") and json.loads(line[len("m: event "):]).get("status") == 1:
                    progress.append(json.loads(line[len("m: event "):]))
                else:
                    final.append(line)
            for p in progress:
                check("progress keys", sorted(p) == ["contentLength", "id", "sizeDownloaded", "status", "url"], p)
            expected_path = os.path.join(HERE, "data", "web_game_expected.txt")
            expected = open(expected_path).read().splitlines()
            check("printed maps", final == expected, "\n".join(final) + "\nwanted\n" + "\n".join(expected))
            saved = os.path.join(save, "downloads", "level.bin")
            want = (bytes(range(256)) * 4)[:1000]
            check("download saved", os.path.exists(saved) and open(saved, "rb").read() == want, saved)
            check("buffer digest", f"m: buffer md5 {hashlib.md5(b'hello from the server').hexdigest()}" in final,
                  "\n".join(final))
            requests = [json.loads(line) for line in open(os.path.join(control, "requests.jsonl"))]
            check("four requests", [(r["method"], r["path"]) for r in requests] ==
                  [("GET", "/text"), ("POST", "/form"), ("GET", "/file/1000"), ("GET", "/text")], requests)
            if len(requests) == 4:
                check("form body", requests[1]["body"] == "name=player&score=10", requests[1])
                check("map header sent", ["X-Game", "tessalune"] in requests[3]["headers"], requests[3])
    finally:
        server.terminate()
        server.wait()

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
