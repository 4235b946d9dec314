#!/usr/bin/env python3
"""The program runs a module that calls the core family: show_debug_message writes the filled template to the
log, os_type reads os_linux, a weak reference reads its target back, show_error ends the run with its text,
and in a packed archive os_get_config reads the archive's configuration name and the debug text of an object
and a room is their shared "ref <kind> <name>"."""
import functools
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztasm, ztpack = sys.argv[1], sys.argv[2], sys.argv[3]
assemble = functools.partial(program_checks.assemble, ztasm)


def run(module):
    return subprocess.run([tessalune, "--nowad", "--interpret", module], capture_output=True, text=True,
                          timeout=60)


with tempfile.TemporaryDirectory() as folder:
    calls = assemble(folder, "calls", """
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %f
.temp %a
.temp %b
.temp %c
.temp %t
.const #sdm name "show_debug_message"
.const #ost name "os_type"
.const #wrc name "weak_ref_create"
.const #war name "weak_ref_alive"
.const #ref name "ref"
.const #tmpl string "swap {1}{0} and {{ 100%s"
.const #x int32 7
.const #y string "y"
.const #linux int32 6
.const #bad string "os_type is not os_linux"
.const #badref string "weak reference lost its target"
.const #done string "all checks passed"
.block
  pget %f, %global, #sdm
  ldc %a, #tmpl
  ldc %b, #x
  ldc %c, #y
  call %t, %f, %self, %a, %b, %c
  pget %t, %global, #ost
  ldc %a, #linux
  eq %t, %a
  bf @fail
  b @weak
.block @weak
  pget %f, %global, #wrc
  call %t, %f, %self, %self
  pget %b, %t, #ref
  eq %b, %self
  bf @failref
  pget %f, %global, #war
  call %b, %f, %self, %t
  bf @failref
  pget %f, %global, #sdm
  ldc %a, #done
  call %t, %f, %self, %a
  retv
.block @fail
  ldc %t, #bad
  throw %t
.block @failref
  ldc %t, #badref
  throw %t
""")
    r = run(calls)
    check("module runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    check("debug message filled", "swap y7 and { 100%s\n" in r.stderr, r.stderr)
    check("every check passed", "all checks passed\n" in r.stderr, r.stderr)

    error = assemble(folder, "error", """
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %f
.temp %a
.temp %t
.const #se name "show_error"
.const #text string "bad %s %d %n value"
.block
  pget %f, %global, #se
  ldc %a, #text
  call %t, %f, %self, %a
  retv
""")
    r = run(error)
    check("show_error ends the run", r.returncode == 1, f"exit {r.returncode}: {r.stderr}")
    check("show_error text verbatim", "bad %s %d %n value" in r.stderr, r.stderr)

    # An archive whose one object logs itself and its room when created, then ends the game.
    with open(os.path.join(folder, "names.zasm"), "w") as f:
        f.write("""
.function thing_create ztl
.reg %self
.reg %other
.reg %global
.temp %v
.temp %t
.const #log link "show_debug_message"
.const #end link "game_end"
.const #obj name "obj_thing"
.const #room name "rm_only"
.const #zero int32 0
.const #config link "os_get_config"
.block
  static_call %v, #config, %self
  static_call %t, #log, %self, %v
  pget %v, %global, #obj
  static_call %t, #log, %self, %v
  pget %v, %global, #room
  static_call %t, #log, %self, %v
  ldc %v, #zero
  static_call %t, #end, %self, %v
  retv
""")
    project = {
        "name": "Resource names",
        "options": {"core": {"config": "Beta"}},
        "scripts": [{"source": "names.zasm"}],
        "objects": [{"name": "obj_thing", "events": [{"event": "ev_create", "function": "thing_create"}]}],
        "rooms": [{"name": "rm_only", "width": 64, "height": 64, "layers": [
            {"name": "Instances", "type": "instances", "depth": 0,
             "instances": [{"name": "thing", "object": "obj_thing", "x": 0, "y": 0}]}]}],
    }
    wad = pack_project(ztpack, folder, project, "names.wad", json_name="names.json")
    r = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=60)
    check("archive runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    check("configuration name", "\nBeta\n" in r.stdout + r.stderr, r.stdout + r.stderr)
    check("object text", "ref object obj_thing\n" in r.stdout + r.stderr, r.stdout + r.stderr)
    check("room text", "ref room rm_only\n" in r.stdout + r.stderr, r.stdout + r.stderr)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
