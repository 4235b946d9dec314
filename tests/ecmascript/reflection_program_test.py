#!/usr/bin/env python3
"""A packed game whose room creation code calls the compiled form of data/reflection_program.js (its
functions written as the compiler emits them) prints, through console.log, exactly the lines node prints for
that source: JSON.parse and JSON.stringify (compact, indented, with a key list and a gap string), a proxy's
get trap, Reflect.ownKeys and Reflect.has.

usage: reflection_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import program_checks  # noqa: E402
from program_checks import check, failures, pack_project  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
SOURCE = os.path.join(here, "data", "reflection_program.js")

MODULE = r"""
.function getTrap js
.params 2
.reg %self
.reg %other
.reg %global
.temp %target
.temp %key
.temp %t
.const #bang string "!"
.block
  arginit %target, 0
  arginit %key, 1
  ldc %t, #bang
  add %t, %key, %t
  ret %t

.function main js
.reg %self
.reg %other
.reg %global
.temp %g
.temp %j
.temp %c
.temp %o
.temp %h
.temp %p
.temp %f
.temp %t
.temp %u
.temp %v
.temp %w
.temp %r
.const #scope link "@@GlobalScope@@"
.const #new link "@@new@@"
.const #newobject link "@@NewObject@@"
.const #newarray link "@@NewArray@@"
.const #text string "{\"a\":[1,2.5,\"x\",true,null],\"b\":{\"c\":4294967296,\"d\":\"t\\tu\"}}"
.const #undefined special undefined
.const #two int32 2
.const #dashes string "--"
.const #kd string "d"
.const #kb string "b"
.const #JSON name "JSON"
.const #console name "console"
.const #Proxy name "Proxy"
.const #Reflect name "Reflect"
.const #parse name "parse"
.const #stringify name "stringify"
.const #log name "log"
.const #a name "a"
.const #b name "b"
.const #get name "get"
.const #getTrap name "getTrap"
.const #ownKeys name "ownKeys"
.const #has name "has"
.const #join name "join"
.block
  static_call %g, #scope, %self
  pget %j, %g, #JSON
  pget %c, %g, #console
  ; var o = JSON.parse(text)
  pget %f, %j, #parse
  ldc %u, #text
  call %o, %f, %j, %u
  ; console.log(JSON.stringify(o))
  pget %f, %j, #stringify
  call %t, %f, %j, %o
  pget %f, %c, #log
  call %t, %f, %c, %t
  ; console.log(JSON.stringify(o, undefined, 2))
  pget %f, %j, #stringify
  ldc %u, #undefined
  ldc %v, #two
  call %t, %f, %j, %o, %u, %v
  pget %f, %c, #log
  call %t, %f, %c, %t
  ; console.log(JSON.stringify(o.b, ["d"], "--"))
  pget %w, %o, #b
  ldc %u, #kd
  static_call %u, #newarray, %self, %u
  ldc %v, #dashes
  pget %f, %j, #stringify
  call %t, %f, %j, %w, %u, %v
  pget %f, %c, #log
  call %t, %f, %c, %t
  ; var h = {}; h.get = getTrap; var p = new Proxy(o, h)
  static_call %h, #newobject, %self
  pget %u, %g, #getTrap
  pset %u, %h, #get
  pget %u, %g, #Proxy
  static_call %p, #new, %self, %u, %o, %h
  ; console.log(p.a)
  pget %t, %p, #a
  pget %f, %c, #log
  call %t, %f, %c, %t
  ; console.log(Reflect.ownKeys(o).join())
  pget %r, %g, #Reflect
  pget %f, %r, #ownKeys
  call %t, %f, %r, %o
  pget %f, %t, #join
  call %t, %f, %t
  pget %f, %c, #log
  call %t, %f, %c, %t
  ; console.log(Reflect.has(p, "b"))
  pget %f, %r, #has
  ldc %u, #kb
  call %t, %f, %r, %p, %u
  pget %f, %c, #log
  call %t, %f, %c, %t
  ; console.log(JSON.stringify(p))
  pget %f, %j, #stringify
  call %t, %f, %j, %p
  pget %f, %c, #log
  call %t, %f, %c, %t
  retv
"""

# node's lines for the source, kept for machines without node; regenerated and compared when it is there.
NODE_LINES = [
    '{"a":[1,2.5,"x",true,null],"b":{"c":4294967296,"d":"t\\tu"}}',
    "{", '  "a": [', "    1,", "    2.5,", '    "x",', "    true,", "    null", "  ],", '  "b": {',
    '    "c": 4294967296,', '    "d": "t\\tu"', "  }", "}",
    "{", '--"d": "t\\tu"', "}",
    "a!", "a,b", "true", '{"a":"a!","b":"b!"}',
]

node = program_checks.shutil.which("node") or program_checks.shutil.which("nodejs")
if node:
    from_node = subprocess.run([node, SOURCE], capture_output=True, text=True, check=True, timeout=60).stdout
    check("the kept lines are node's", from_node.splitlines() == NODE_LINES, from_node)

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "reflection.zasm"), "w") as f:
        f.write(MODULE + program_checks.JS_ROOM_START)
    project = {"name": "Reflection Check", "scripts": [{"source": "reflection.zasm"}],
               "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}]}
    wad = pack_project(ztpack, folder, project, "reflection.wad")
    if wad:
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr}")
        got = run.stdout.splitlines()
        check("console.log lines equal node's", got == NODE_LINES, f"got {got}\nexpected {NODE_LINES}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
