#!/usr/bin/env python3
"""The program plays a packed game twice with one user data folder. Its create event stringifies and parses
a struct, encodes a map, names its room in JSON and reads the room back, loads the secured map the previous
run saved and saves one for the next, and sends that map through a buffer and back. The first run finds no save (-1); the second reads the first's. The
JSON texts are worked out with Python's json module, which writes reals as the game does ("1.0").

usage: json_program_test.py TESSALUNE ZTPACK"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from stdlib_program import create_event  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


struct_text = '{"name":"Ada","scores":[1,2.5,-3e-7],"nested":{"ok":true,"none":null}}'
# json_parse gives reals for every number, which json_stringify writes with a fraction or an exponent.
parsed = json.loads(struct_text, parse_int=float)
stringified = compact(parsed).replace("-3e-07", "-3e-7")
saved = {"saved": [1.0, "two"]}

p = create_event()
p.call("json_parse", struct_text, into="%b")
p.call("json_stringify", "%b")
p.print_value("stringify", expected=stringified)
p.call("json_stringify", "%b", True)
p.call("string_count", "\n", "%r", into="%c")
p.print_value("pretty lines", "%c", expected=json.dumps(parsed, indent=2).count("\n"))
p.call("json_parse", '"@ref ZTRoom(rm_start)"', into="%c")
p.call("json_stringify", "%c")
p.print_value("room", expected=compact("@ref ZTRoom(rm_start)"))
p.call("json_parse", '"@ref ZTSprite(rm_start)"')
p.print_value("wrong tag", expected=-1)
# The map the previous run saved: -1 in the first run.
p.call("ds_map_secure_load", "save/secure.dat", into="%c")
p.call("ds_exists", "%c", 1)
p.print_value("previous exists", expected=None)
p.caught("previous", lambda p: p.call("json_encode", "%c"), None, expected=None)
p.call("ds_map_create", into="%b")
p.call("ds_list_create", into="%c")
p.call("ds_list_add", "%c", 1, "two")
p.call("ds_map_add_list", "%b", "saved", "%c")
p.call("json_encode", "%b")
p.print_value("encode", expected=compact(saved))
p.call("ds_map_secure_save", "%b", "save/secure.dat")
p.print_value("save", expected=0)
# The same map through a grow buffer: saved at its start, read back from there.
p.call("buffer_create", 64, 1, 1, into="%c")
p.call("ds_map_secure_save_buffer", "%b", "%c")
p.call("buffer_seek", "%c", 0, 0)
p.call("ds_map_secure_load_buffer", "%c", into="%b")
p.call("json_encode", "%b")
p.print_value("through a buffer", expected=compact(saved))

with tempfile.TemporaryDirectory() as folder:
    project = {
        "name": "Json Check",
        "scripts": [{"source": "json.zasm"}],
        "objects": [{"name": "obj_json", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_start", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_json", "x": 0, "y": 0}]}]}],
    }
    with open(os.path.join(folder, "json.zasm"), "w") as f:
        f.write(p.text())
    wad = pack_project(ztpack, folder, project, "json.wad")
    data_home = os.path.join(folder, "data")
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    for run_number, (exists, previous) in enumerate([("0", None), ("1", compact(saved))], start=1):
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=env, cwd=folder)
        output = run.stdout + run.stderr
        check(f"run {run_number} exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        expected = list(p.expected)
        expected[expected.index("m: previous exists undefined")] = "m: previous exists " + exists
        check(f"run {run_number} line count", len(got) == len(expected), "\n".join(got))
        for want, line in zip(expected, got):
            if want.startswith("m: previous undefined"):
                # The first run has no map, which json_encode refuses; the second prints the JSON.
                if previous is None:
                    check(f"run {run_number} previous refused", "saved" not in line, "got " + line)
                else:
                    check(f"run {run_number} previous", line == "m: previous " + previous, "got " + line)
                continue
            check(f"run {run_number} {want}", want == line, "got " + line)
    saves = [os.path.join(d, n) for d, _, names in os.walk(data_home) for n in names]
    check("one save file in the user data folder", len(saves) == 1, str(saves))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
