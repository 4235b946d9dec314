#!/usr/bin/env python3
"""A packed game whose room creation code calls the compiled form of data/binary_data_program.js (its
functions written as the compiler emits them; out prints through show_debug_message) prints the lines node
prints for that source: index reads and writes of compiled code on typed arrays, sort and subarray, a
DataView's byte orders, element conversions and Atomics.

usage: binary_data_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
SOURCE = os.path.join(here, "data", "binary_data_program.js")

MODULE = program_checks.JS_OUT_FUNCTION + r"""
.function main js
.reg %self
.reg %other
.reg %global
.temp %g
.temp %f
.temp %i
.temp %n
.temp %t
.temp %u
.temp %v
.temp %w
.temp %s
.temp %m
.temp %b
.temp %total
.const #out link "out"
.const #scope link "@@GlobalScope@@"
.const #new link "@@new@@"
.const #zero int32 0
.const #one int32 1
.const #two int32 2
.const #four int32 4
.const #five int32 5
.const #six int32 6
.const #eight int32 8
.const #s127 int32 127
.const #s300 int32 300
.const #m129 int32 -129
.const #x1234 int32 4660
.const #twohalf real 2.5
.const #hundred int32 100
.const #space string " "
.const #true bool true
.const #Float64Array name "Float64Array"
.const #Int8Array name "Int8Array"
.const #Uint8Array name "Uint8Array"
.const #Uint8ClampedArray name "Uint8ClampedArray"
.const #ArrayBuffer name "ArrayBuffer"
.const #SharedArrayBuffer name "SharedArrayBuffer"
.const #DataView name "DataView"
.const #Atomics name "Atomics"
.const #join name "join"
.const #sort name "sort"
.const #subarray name "subarray"
.const #length name "length"
.const #byteOffset name "byteOffset"
.const #setUint16 name "setUint16"
.const #of name "of"
.const #add name "add"
.block
  static_call %g, #scope, %self
  ; var f = new Float64Array(6)
  pget %u, %g, #Float64Array
  ldc %t, #six
  static_call %f, #new, %self, %u, %t
  ldc %i, #zero
  b @fill
.block @fill
  ; for (i = 0; i < 6; i++) f[i] = (i * 5) % 6 - 2.5
  ldc %n, #six
  lt %i, %n
  bf @filled
  ldc %t, #five
  mul %t, %i, %t
  ldc %u, #six
  mod %t, %t, %u
  ldc %u, #twohalf
  sub %t, %t, %u
  isetj %t, %f, %i
  ldc %u, #one
  add %i, %i, %u
  b @fill
.block @filled
  ; out(f.join(" ")); f.sort(); out(f.join(" "))
  pget %m, %f, #join
  ldc %u, #space
  call %t, %m, %f, %u
  static_call %t, #out, %self, %t
  pget %m, %f, #sort
  call %t, %m, %f
  pget %m, %f, #join
  ldc %u, #space
  call %t, %m, %f, %u
  static_call %t, #out, %self, %t
  ; var s = f.subarray(2, 4); s[0] = 100; out(f[2] + " " + s.length + " " + s.byteOffset)
  pget %m, %f, #subarray
  ldc %u, #two
  ldc %v, #four
  call %s, %m, %f, %u, %v
  ldc %u, #zero
  ldc %v, #hundred
  isetj %v, %s, %u
  ldc %u, #two
  igetj %t, %f, %u
  ldc %u, #space
  add %t, %t, %u
  pget %u, %s, #length
  add %t, %t, %u
  ldc %u, #space
  add %t, %t, %u
  pget %u, %s, #byteOffset
  add %t, %t, %u
  static_call %t, #out, %self, %t
  ; total = sum of f[j]
  ldc %total, #zero
  ldc %i, #zero
  b @sum
.block @sum
  ldc %n, #six
  lt %i, %n
  bf @summed
  igetj %t, %f, %i
  add %total, %total, %t
  ldc %u, #one
  add %i, %i, %u
  b @sum
.block @summed
  static_call %t, #out, %self, %total
  ; var b = new ArrayBuffer(8); var v = new DataView(b); v.setUint16(0, 4660); v.setUint16(2, 4660, true)
  pget %u, %g, #ArrayBuffer
  ldc %t, #eight
  static_call %b, #new, %self, %u, %t
  pget %u, %g, #DataView
  static_call %w, #new, %self, %u, %b
  pget %m, %w, #setUint16
  ldc %u, #zero
  ldc %v, #x1234
  call %t, %m, %w, %u, %v
  ldc %u, #two
  ldc %n, #true
  call %t, %m, %w, %u, %v, %n
  ; out(new Uint8Array(b).join())
  pget %u, %g, #Uint8Array
  static_call %t, #new, %self, %u, %b
  pget %m, %t, #join
  call %t, %m, %t
  static_call %t, #out, %self, %t
  ; out(Int8Array.of(127, 300, -129).join())
  pget %u, %g, #Int8Array
  pget %m, %u, #of
  ldc %v, #s127
  ldc %n, #s300
  ldc %w, #m129
  call %t, %m, %u, %v, %n, %w
  pget %m, %t, #join
  call %t, %m, %t
  static_call %t, #out, %self, %t
  ; var c = new Uint8ClampedArray(2); c[0] = 300; c[1] = 2.5; out(c.join())
  pget %u, %g, #Uint8ClampedArray
  ldc %t, #two
  static_call %w, #new, %self, %u, %t
  ldc %u, #zero
  ldc %v, #s300
  isetj %v, %w, %u
  ldc %u, #one
  ldc %v, #twohalf
  isetj %v, %w, %u
  pget %m, %w, #join
  call %t, %m, %w
  static_call %t, #out, %self, %t
  ; var a = new Int8Array(new SharedArrayBuffer(4)); a[0] = 127; out(Atomics.add(a, 0, 1) + " " + a[0])
  pget %u, %g, #SharedArrayBuffer
  ldc %t, #four
  static_call %b, #new, %self, %u, %t
  pget %u, %g, #Int8Array
  static_call %w, #new, %self, %u, %b
  ldc %u, #zero
  ldc %v, #s127
  isetj %v, %w, %u
  pget %n, %g, #Atomics
  pget %m, %n, #add
  ldc %v, #one
  call %t, %m, %n, %w, %u, %v
  ldc %v, #space
  add %t, %t, %v
  igetj %v, %w, %u
  add %t, %t, %v
  static_call %t, #out, %self, %t
  ; out(f[6] + " " + f.length)
  ldc %u, #six
  igetj %t, %f, %u
  ldc %u, #space
  add %t, %t, %u
  pget %u, %f, #length
  add %t, %t, %u
  static_call %t, #out, %self, %t
  retv
"""

expected = program_checks.node_out_lines(SOURCE)
if expected is None:
    expected = ["-2.5 2.5 1.5 0.5 -0.5 -1.5", "-2.5 -1.5 -0.5 0.5 1.5 2.5", "100 2 16", "100.5",
                "18,52,52,18,0,0,0,0", "127,44,127", "255,2", "127 -128", "undefined 6"]

got = program_checks.run_js_module(tessalune, ztpack, "binary_data", "Binary Data Check", MODULE)
if got is not None:
    check("node's lines", got == expected, f"got {got}\nexpected {expected}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
