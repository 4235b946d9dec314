#!/usr/bin/env python3
"""A packed game opens a web page, a mail link and a file it saved with url_open, url_open_ext and
url_open_full, and catches two refusals. A stub launcher ("xdg-open", first on PATH) records each argument
vector it was started with. The printed lines and the stub's calls (the save area's path written <save>; in
sorted order, as the launchers run side by side) must equal the committed texts in data/url_open/.

usage: url_open_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
data = os.path.join(here, "data", "url_open")
PROJECT_NAME = "UrlOpenCheck"
# Nobody waits for the launchers, so they run side by side: each writes its whole record in one write, and
# the records are compared in sorted order.
STUB = """#!/bin/sh
record=$({ printf '%%s\\n' "$#"; for a in "$@"; do printf '[%%s]\\n' "$a"; done; })
printf '%%s\\n' "$record" >> '%s'
"""


def calls(record):
    """The argument vectors of a record, sorted: each call is its count line and one "[argument]" line each."""
    lines, found = record.splitlines(), []
    while lines and lines[0].isdigit() and len(lines) > int(lines[0]):
        count = int(lines[0])
        found.append(tuple(lines[1:1 + count]))
        lines = lines[1 + count:]
    return sorted(found)


p = create_event()
p.call("file_text_open_write", "notes.txt", into="%b")
p.call("file_text_write_string", "%b", "saved notes")
p.call("file_text_close", "%b")
p.call("url_open", 'https://example.com/a//b?q="x y"')
p.call("url_open_ext", "mailto:player@example.com", "_blank")
p.call("url_open_full", "notes.txt", "_blank", "width=10")
p.caught("javascript", lambda p: p.call("url_open", "JavaScript:alert(1)"), "message", expected=None)
p.caught("missing file", lambda p: p.call("url_open", "missing.txt"), "message", expected=None)
module = p.text()

with tempfile.TemporaryDirectory() as root:
    w, d, bin_dir = (os.path.join(root, name) for name in ("w", "d", "bin"))
    for folder in (os.path.join(w, "assets"), d, bin_dir):
        os.makedirs(folder)
    record = os.path.join(root, "record")
    stub = os.path.join(bin_dir, "xdg-open")
    with open(stub, "w") as f:
        f.write(STUB % record)
    os.chmod(stub, 0o755)
    with open(os.path.join(root, "url_open.zasm"), "w") as f:
        f.write(module)
    project = {
        "name": PROJECT_NAME,
        "scripts": [{"source": "url_open.zasm"}],
        "objects": [{"name": "obj_urls", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_urls", "x": 0, "y": 0}]}]}],
    }
    wad = pack_project(ztpack, root, project, "game.wad")
    if wad:
        env = dict(os.environ, XDG_DATA_HOME=d, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        run = subprocess.run([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], capture_output=True,
                             timeout=120, env=env)
        output = (run.stdout + run.stderr).decode("utf-8", "replace")
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        lines = "".join(line + "\n" for line in output.splitlines() if line.startswith("m: "))
        want = open(os.path.join(data, "printed.expected")).read()
        check("printed lines", lines == want, "got:\n%s\nwant:\n%s\nall:\n%s" % (lines, want, output))
        # Give the launchers time to write their three calls.
        want = calls(open(os.path.join(data, "record.expected")).read())
        got = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            got = calls(open(record).read().replace(os.path.join(d, PROJECT_NAME), "<save>")) if os.path.exists(record) else []
            if len(got) >= 3:
                break
            time.sleep(0.05)
        check("launcher record", got == want, "got:\n%s\nwant:\n%s" % (got, want))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
