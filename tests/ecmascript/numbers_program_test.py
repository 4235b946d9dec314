#!/usr/bin/env python3
"""A packed game whose room creation code calls the compiled form of data/numbers_program.js (its functions
written as the compiler emits them; out prints through show_debug_message) prints the lines `TZ=UTC node`
prints for that source.

usage: numbers_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
SOURCE = os.path.join(here, "data", "numbers_program.js")

MODULE = program_checks.JS_OUT_FUNCTION + r"""
.function main js
.reg %self
.reg %other
.reg %global
.reg %d
.temp %g
.temp %f
.temp %t
.temp %u
.temp %v
.temp %w
.temp %x
.const #out link "out"
.const #scope link "@@GlobalScope@@"
.const #new link "@@new@@"
.const #n255 real 255
.const #n16 real 16
.const #m2_5 real -2.5
.const #n2 real 2
.const #tenth real 0.1
.const #n3 real 3
.const #n2_5 real 2.5
.const #n0 real 0
.const #n123 real 123.456
.const #n4 real 4
.const #n64 real 64
.const #s_m1 string "-1"
.const #e30 real 1e30
.const #n36 real 36
.const #s_2_40 string "1099511627776"
.const #imax real 2147483647
.const #n1 real 1
.const #m8 real -8
.const #third real 0.3333333333333333
.const #colon string ":"
.const #n2019 real 2019
.const #n31 real 31
.const #iso string "2020-01-07T10:05:09.123Z"
.const #toString name "toString"
.const #toFixed name "toFixed"
.const #toExponential name "toExponential"
.const #toPrecision name "toPrecision"
.const #BigInt name "BigInt"
.const #asUintN name "asUintN"
.const #Number name "Number"
.const #Math name "Math"
.const #imul name "imul"
.const #max name "max"
.const #clz32 name "clz32"
.const #pow name "pow"
.const #Date name "Date"
.const #setMonth name "setMonth"
.const #toISOString name "toISOString"
.const #parse name "parse"
.const #toUTCString name "toUTCString"
.block
  static_call %g, #scope, %self
  ; out((255).toString(16))
  ldc %u, #n255
  pget %f, %u, #toString
  ldc %v, #n16
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out((-2.5).toString(2))
  ldc %u, #m2_5
  pget %f, %u, #toString
  ldc %v, #n2
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out((0.1).toString(3))
  ldc %u, #tenth
  pget %f, %u, #toString
  ldc %v, #n3
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out((2.5).toFixed(0))
  ldc %u, #n2_5
  pget %f, %u, #toFixed
  ldc %v, #n0
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out((123.456).toExponential(2))
  ldc %u, #n123
  pget %f, %u, #toExponential
  ldc %v, #n2
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out((123.456).toPrecision(4))
  pget %f, %u, #toPrecision
  ldc %v, #n4
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out(BigInt.asUintN(64, BigInt("-1")).toString())
  pget %u, %g, #BigInt
  ldc %x, #s_m1
  call %w, %u, %g, %x
  pget %f, %u, #asUintN
  ldc %v, #n64
  call %t, %f, %u, %v, %w
  pget %f, %t, #toString
  call %t, %f, %t
  static_call %t, #out, %self, %t
  ; out(BigInt(1e30).toString(36))
  ldc %x, #e30
  call %t, %u, %g, %x
  pget %f, %t, #toString
  ldc %v, #n36
  call %t, %f, %t, %v
  static_call %t, #out, %self, %t
  ; out(Number(BigInt("1099511627776")))
  ldc %x, #s_2_40
  call %w, %u, %g, %x
  pget %f, %g, #Number
  call %t, %f, %g, %w
  static_call %t, #out, %self, %t
  ; out(Math.imul(2147483647, 2))
  pget %u, %g, #Math
  pget %f, %u, #imul
  ldc %v, #imax
  ldc %w, #n2
  call %t, %f, %u, %v, %w
  static_call %t, #out, %self, %t
  ; out(Math.max() + ":" + Math.clz32(1) + ":" + Math.pow(-8, 0.3333333333333333))
  pget %f, %u, #max
  call %t, %f, %u
  ldc %w, #colon
  add %t, %t, %w
  pget %f, %u, #clz32
  ldc %v, #n1
  call %x, %f, %u, %v
  add %t, %t, %x
  add %t, %t, %w
  pget %f, %u, #pow
  ldc %v, #m8
  ldc %x, #third
  call %x, %f, %u, %v, %x
  add %t, %t, %x
  static_call %t, #out, %self, %t
  ; var d = new Date(2019, 0, 31); d.setMonth(1); out(d.toISOString())
  pget %u, %g, #Date
  ldc %v, #n2019
  ldc %w, #n0
  ldc %x, #n31
  static_call %d, #new, %self, %u, %v, %w, %x
  pget %f, %d, #setMonth
  ldc %v, #n1
  call %t, %f, %d, %v
  pget %f, %d, #toISOString
  call %t, %f, %d
  static_call %t, #out, %self, %t
  ; out(Date.parse("2020-01-07T10:05:09.123Z"))
  pget %f, %u, #parse
  ldc %v, #iso
  call %t, %f, %u, %v
  static_call %t, #out, %self, %t
  ; out(new Date(0).toUTCString())
  ldc %v, #n0
  static_call %x, #new, %self, %u, %v
  pget %f, %x, #toUTCString
  call %t, %f, %x
  static_call %t, #out, %self, %t
  retv
"""

from_node = program_checks.node_out_lines(SOURCE, dict(os.environ, TZ="UTC"))
if from_node is not None:
    expected = from_node
else:
    expected = ["ff", "-10.1", "0.0022002200220022002200220022002201", "3", "1.23e+2", "123.5",
                "18446744073709551615", "2oy99wnkl1ce84e0krgg", "1099511627776", "-2",
                "-Infinity:31:NaN", "2019-03-03T00:00:00.000Z", "1578391509123", "Thu, 01 Jan 1970 00:00:00 GMT"]

got = program_checks.run_js_module(tessalune, ztpack, "numbers", "Numbers Check", MODULE)
if got is not None:
    check("node's lines", got == expected, f"got {got}\nexpected {expected}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
