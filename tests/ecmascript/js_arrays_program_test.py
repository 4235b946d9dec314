#!/usr/bin/env python3
"""A packed game whose room creation code calls the compiled form of data/arrays_program.js (its functions
written as the compiler emits them; out prints through show_debug_message) prints the lines node prints for
that source.

usage: js_arrays_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
SOURCE = os.path.join(here, "data", "arrays_program.js")

MODULE = program_checks.JS_OUT_FUNCTION + r"""
.function ascending js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  sub %a, %a, %b
  ret %a

.function twice js
.params 1
.reg %self
.reg %other
.reg %global
.temp %x
.temp %t
.const #two int32 2
.block
  arginit %x, 0
  ldc %t, #two
  mul %x, %x, %t
  ret %x

.function add js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  add %a, %a, %b
  ret %a

.function main js
.reg %self
.reg %other
.reg %global
.temp %g
.temp %a
.temp %f
.temp %t
.temp %u
.temp %v
.temp %w
.temp %x
.temp %y
.const #out link "out"
.const #scope link "@@GlobalScope@@"
.const #newarray link "@@NewArray@@"
.const #newobject link "@@NewObject@@"
.const #zero int32 0
.const #one int32 1
.const #two int32 2
.const #three int32 3
.const #four int32 4
.const #five int32 5
.const #dash string "-"
.const #semicolon string ";"
.const #kx string "x"
.const #ky string "y"
.const #ascending name "ascending"
.const #twice name "twice"
.const #add name "add"
.const #sort name "sort"
.const #join name "join"
.const #map name "map"
.const #reduce name "reduce"
.const #indexOf name "indexOf"
.const #splice name "splice"
.const #keys name "keys"
.const #Object name "Object"
.const #Array name "Array"
.const #from name "from"
.const #entries name "entries"
.const #flat name "flat"
.const #length name "length"
.const #prototype name "prototype"
.const #toString name "toString"
.const #call name "call"
.const #values name "values"
.const #includes name "includes"
.block
  static_call %g, #scope, %self
  ldc %t, #five
  ldc %u, #one
  ldc %v, #four
  ldc %w, #two
  ldc %x, #three
  static_call %a, #newarray, %self, %t, %u, %v, %w, %x
  ; out(a.sort(ascending).join("-"))
  pget %f, %a, #sort
  pget %u, %g, #ascending
  call %t, %f, %a, %u
  pget %f, %t, #join
  ldc %u, #dash
  call %t, %f, %t, %u
  static_call %t, #out, %self, %t
  ; out(a.map(twice).reduce(add, 0))
  pget %f, %a, #map
  pget %u, %g, #twice
  call %t, %f, %a, %u
  pget %f, %t, #reduce
  pget %u, %g, #add
  ldc %v, #zero
  call %t, %f, %t, %u, %v
  static_call %t, #out, %self, %t
  ; out(a.indexOf(4))
  pget %f, %a, #indexOf
  ldc %u, #four
  call %t, %f, %a, %u
  static_call %t, #out, %self, %t
  ; out(a.splice(1, 2).join())
  pget %f, %a, #splice
  ldc %u, #one
  ldc %v, #two
  call %t, %f, %a, %u, %v
  pget %f, %t, #join
  call %t, %f, %t
  static_call %t, #out, %self, %t
  ; out(a.join())
  pget %f, %a, #join
  call %t, %f, %a
  static_call %t, #out, %self, %t
  ; out(Object.keys({x: 1, y: 2}).join())
  ldc %u, #kx
  ldc %v, #one
  ldc %w, #ky
  ldc %x, #two
  static_call %y, #newobject, %self, %u, %v, %w, %x
  pget %u, %g, #Object
  pget %f, %u, #keys
  call %t, %f, %u, %y
  pget %f, %t, #join
  call %t, %f, %t
  static_call %t, #out, %self, %t
  ; out(Array.from(a.entries()).join(";"))
  pget %f, %a, #entries
  call %v, %f, %a
  pget %u, %g, #Array
  pget %f, %u, #from
  call %t, %f, %u, %v
  pget %f, %t, #join
  ldc %u, #semicolon
  call %t, %f, %t, %u
  static_call %t, #out, %self, %t
  ; out([1, [2, [3]]].flat(2).length)
  ldc %u, #three
  static_call %u, #newarray, %self, %u
  ldc %v, #two
  static_call %u, #newarray, %self, %v, %u
  ldc %v, #one
  static_call %u, #newarray, %self, %v, %u
  pget %f, %u, #flat
  ldc %v, #two
  call %t, %f, %u, %v
  pget %t, %t, #length
  static_call %t, #out, %self, %t
  ; out(Object.prototype.toString.call(a.values()))
  pget %f, %a, #values
  call %v, %f, %a
  pget %u, %g, #Object
  pget %u, %u, #prototype
  pget %u, %u, #toString
  pget %f, %u, #call
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out(a.includes(5))
  pget %f, %a, #includes
  ldc %u, #five
  call %t, %f, %a, %u
  static_call %t, #out, %self, %t
  retv
"""

from_node = program_checks.node_out_lines(SOURCE)
if from_node is not None:
    expected = from_node
else:
    expected = ["1-2-3-4-5", "30", "3", "2,3", "1,4,5", "x,y", "0,1;1,4;2,5", "3", "[object Array Iterator]", "true"]

got = program_checks.run_js_module(tessalune, ztpack, "arrays", "Arrays Check", MODULE)
if got is not None:
    check("node's lines", got == expected, f"got {got}\nexpected {expected}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
