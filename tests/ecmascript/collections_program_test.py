#!/usr/bin/env python3
"""A packed game whose room creation code calls the compiled form of data/collections_program.js (its
functions written as the compiler emits them; out prints through show_debug_message) prints node's lines for
the Map and Set part, and for the promise part the order in which jobs that run at once put them: each
handler before the line after the then call.

usage: collections_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
SOURCE = os.path.join(here, "data", "collections_program.js")
# Lines of the Map and Set part; the promise part follows them.
COLLECTION_LINES = 7
PROMISE_LINES = ["then 1", "then 2", "after"]

MODULE = program_checks.JS_OUT_FUNCTION + r"""
.function visit js
.params 2
.reg %self
.reg %other
.reg %global
.temp %v
.temp %k
.temp %t
.const #out link "out"
.const #eq string "="
.block
  arginit %v, 0
  arginit %k, 1
  ldc %t, #eq
  add %t, %k, %t
  add %t, %t, %v
  static_call %t, #out, %self, %t
  retv

.function step js
.params 1
.reg %self
.reg %other
.reg %global
.temp %v
.temp %t
.const #out link "out"
.const #then string "then "
.const #one int32 1
.block
  arginit %v, 0
  ldc %t, #then
  add %t, %t, %v
  static_call %t, #out, %self, %t
  ldc %t, #one
  add %v, %v, %t
  ret %v

.function main js
.reg %self
.reg %other
.reg %global
.temp %g
.temp %m
.temp %s
.temp %f
.temp %t
.temp %u
.temp %v
.const #out link "out"
.const #scope link "@@GlobalScope@@"
.const #new link "@@new@@"
.const #one int32 1
.const #two int32 2
.const #three int32 3
.const #four int32 4
.const #a string "a"
.const #b string "b"
.const #c string "c"
.const #d string "d"
.const #x string "x"
.const #space string " "
.const #after string "after"
.const #Map name "Map"
.const #Set name "Set"
.const #Array name "Array"
.const #Promise name "Promise"
.const #set name "set"
.const #add name "add"
.const #delete name "delete"
.const #size name "size"
.const #has name "has"
.const #forEach name "forEach"
.const #visit name "visit"
.const #step name "step"
.const #from name "from"
.const #values name "values"
.const #keys name "keys"
.const #join name "join"
.const #resolve name "resolve"
.const #then name "then"
.block
  static_call %g, #scope, %self
  ; var m = new Map(); m.set(1, "a"); m.set("x", "b"); m.set(2, "c"); m.delete("x"); m.set("x", "d")
  pget %u, %g, #Map
  static_call %m, #new, %self, %u
  pget %f, %m, #set
  ldc %u, #one
  ldc %v, #a
  call %t, %f, %m, %u, %v
  ldc %u, #x
  ldc %v, #b
  call %t, %f, %m, %u, %v
  ldc %u, #two
  ldc %v, #c
  call %t, %f, %m, %u, %v
  pget %f, %m, #delete
  ldc %u, #x
  call %t, %f, %m, %u
  pget %f, %m, #set
  ldc %v, #d
  call %t, %f, %m, %u, %v
  ; out(m.size); m.forEach(visit)
  pget %t, %m, #size
  static_call %t, #out, %self, %t
  pget %f, %m, #forEach
  pget %u, %g, #visit
  call %t, %f, %m, %u
  ; var s = new Set(); s.add(3); s.add(1); s.add(3); s.add(2)
  pget %u, %g, #Set
  static_call %s, #new, %self, %u
  pget %f, %s, #add
  ldc %u, #three
  call %t, %f, %s, %u
  ldc %u, #one
  call %t, %f, %s, %u
  ldc %u, #three
  call %t, %f, %s, %u
  ldc %u, #two
  call %t, %f, %s, %u
  ; out(s.size + " " + s.has(1) + " " + s.has(4))
  pget %t, %s, #size
  ldc %u, #space
  add %t, %t, %u
  pget %f, %s, #has
  ldc %u, #one
  call %v, %f, %s, %u
  add %t, %t, %v
  ldc %u, #space
  add %t, %t, %u
  ldc %u, #four
  call %v, %f, %s, %u
  add %t, %t, %v
  static_call %t, #out, %self, %t
  ; out(Array.from(s.values()).join())
  pget %f, %s, #values
  call %v, %f, %s
  pget %u, %g, #Array
  pget %f, %u, #from
  call %t, %f, %u, %v
  pget %f, %t, #join
  call %t, %f, %t
  static_call %t, #out, %self, %t
  ; out(Array.from(m.keys()).join())
  pget %f, %m, #keys
  call %v, %f, %m
  pget %u, %g, #Array
  pget %f, %u, #from
  call %t, %f, %u, %v
  pget %f, %t, #join
  call %t, %f, %t
  static_call %t, #out, %self, %t
  ; Promise.resolve(1).then(step).then(step); out("after")
  pget %u, %g, #Promise
  pget %f, %u, #resolve
  ldc %v, #one
  call %t, %f, %u, %v
  pget %f, %t, #then
  pget %v, %g, #step
  call %t, %f, %t, %v
  pget %f, %t, #then
  call %t, %f, %t, %v
  ldc %t, #after
  static_call %t, #out, %self, %t
  retv
"""

from_node = program_checks.node_out_lines(SOURCE)
if from_node is not None:
    collection_lines = from_node[:COLLECTION_LINES]
else:
    collection_lines = ["3", "1=a", "2=c", "x=d", "3 true false", "3,1,2", "1,2,x"]
expected = collection_lines + PROMISE_LINES

got = program_checks.run_js_module(tessalune, ztpack, "collections", "Collections Check", MODULE)
if got is not None:
    check("node's lines, then the promise order", got == expected, f"got {got}\nexpected {expected}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
