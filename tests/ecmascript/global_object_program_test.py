#!/usr/bin/env python3
"""The program runs a JavaScript module written as the compiler emits it (typeof, new, for-in, a class with a
method, the global functions through globalThis, a caught ReferenceError read through e.message) and prints
the same lines node prints for the source below; a class constructor called plainly raises "Invalid call
target"."""
import functools
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
assemble = functools.partial(program_checks.assemble, ztasm)

SOURCE = r"""
function out(v) { console.log("out: " + v); }
function Point(x) { this.x = x; }
out(typeof 1); out(typeof "s"); out(typeof null); out(typeof Point); out(typeof undefined);
var p = new Point(3); out(p.x);
var o = {a: 1, b: 2}; for (var k in o) out(k);
class A { m() { return 7; } }
out(new A().m()); out(typeof A.prototype.m);
out(parseInt("42px")); out(parseInt("ff", 16)); out(parseFloat("3.5e1x"));
out(typeof globalThis); out(globalThis.isFinite("12"));
out(isFinite("x")); out(isNaN("x")); out(encodeURIComponent("a b&")); out(decodeURI("%41%2F"));
try { missing; out("unreached"); } catch (e) { out(e.message); out(e instanceof ReferenceError); }
"""

# The compiled form of SOURCE, plus a last step that calls the class constructor without new.
MODULE = r"""
.startup main
""" + program_checks.JS_OUT_FUNCTION + r"""
.function Point js
.params 1
.reg %self
.reg %other
.reg %global
.temp %x
.const #px name "x"
.block
  arginit %x, 0
  pset %x, %self, #px
  retv

.function A js
.reg %self
.reg %other
.reg %global
.temp %t
.const #initvars link "@@ClassInitVars@@"
.block
  static_call %t, #initvars, %self, %self
  retv

.function A_init js
.reg %self
.reg %other
.reg %global
.block
  retv

.function A_m js
.reg %self
.reg %other
.reg %global
.temp %t
.const #seven int32 7
.block
  ldc %t, #seven
  ret %t

.function main js
.tryslots 2
.reg %self
.reg %other
.reg %global
.temp %g
.temp %f
.temp %a
.temp %b
.temp %c
.temp %d
.temp %t
.temp %o
.temp %k
.temp %it
.const #out link "out"
.const #typeof link "@@typeof@@"
.const #new link "@@new@@"
.const #newobject link "@@NewObject@@"
.const #forin link "@@ForInIterator@@"
.const #fornext link "@@ForInIteratorGetNext@@"
.const #classcreate link "@@ClassConstructorCreate@@"
.const #classmethod link "@@ClassMethod@@"
.const #instanceof link "@@instanceof@@"
.const #scope link "@@GlobalScope@@"
.const #one int32 1
.const #two int32 2
.const #three int32 3
.const #sixteen int32 16
.const #s string "s"
.const #null special null
.const #undef special undefined
.const #false bool false
.const #ka string "a"
.const #kb string "b"
.const #km string "m"
.const #Point name "Point"
.const #A name "A"
.const #A_init name "A_init"
.const #A_m name "A_m"
.const #x name "x"
.const #m name "m"
.const #prototype name "prototype"
.const #parseInt name "parseInt"
.const #parseFloat name "parseFloat"
.const #globalThis name "globalThis"
.const #isFinite name "isFinite"
.const #isNaN name "isNaN"
.const #encodeURIComponent name "encodeURIComponent"
.const #decodeURI name "decodeURI"
.const #missing name "missing"
.const #message name "message"
.const #ReferenceError name "ReferenceError"
.const #s42 string "42px"
.const #sff string "ff"
.const #s35 string "3.5e1x"
.const #s12 string "12"
.const #sx string "x"
.const #sab string "a b&"
.const #s41 string "%41%2F"
.const #unreached string "unreached"
.const #plain string "plain call: "
.block
  static_call %g, #scope, %self
  ldc %a, #one
  static_call %t, #typeof, %self, %a
  static_call %t, #out, %self, %t
  ldc %a, #s
  static_call %t, #typeof, %self, %a
  static_call %t, #out, %self, %t
  ldc %a, #null
  static_call %t, #typeof, %self, %a
  static_call %t, #out, %self, %t
  pget %a, %g, #Point
  static_call %t, #typeof, %self, %a
  static_call %t, #out, %self, %t
  ldc %a, #undef
  static_call %t, #typeof, %self, %a
  static_call %t, #out, %self, %t
  pget %a, %g, #Point
  ldc %b, #three
  static_call %o, #new, %self, %a, %b
  pget %t, %o, #x
  static_call %t, #out, %self, %t
  ldc %a, #ka
  ldc %b, #one
  ldc %c, #kb
  ldc %d, #two
  static_call %o, #newobject, %self, %a, %b, %c, %d
  static_call %it, #forin, %self, %o
  b @forin
.block @forin
  static_call %k, #fornext, %self, %it
  ldc %t, #undef
  eq %k, %t
  bt @class
  static_call %t, #out, %self, %k
  b @forin
.block @class
  pget %a, %g, #A
  pget %b, %g, #A_init
  static_call %c, #classcreate, %self, %a, %b
  ldc %a, #false
  ldc %b, #km
  pget %d, %g, #A_m
  static_call %t, #classmethod, %self, %c, %a, %b, %d
  static_call %o, #new, %self, %c
  pget %f, %o, #m
  call %t, %f, %o
  static_call %t, #out, %self, %t
  pget %a, %c, #prototype
  pget %a, %a, #m
  static_call %t, #typeof, %self, %a
  static_call %t, #out, %self, %t
  pget %f, %g, #parseInt
  ldc %a, #s42
  call %t, %f, %self, %a
  static_call %t, #out, %self, %t
  ldc %a, #sff
  ldc %b, #sixteen
  call %t, %f, %self, %a, %b
  static_call %t, #out, %self, %t
  pget %f, %g, #parseFloat
  ldc %a, #s35
  call %t, %f, %self, %a
  static_call %t, #out, %self, %t
  pget %a, %g, #globalThis
  static_call %t, #typeof, %self, %a
  static_call %t, #out, %self, %t
  pget %f, %a, #isFinite
  ldc %a, #s12
  call %t, %f, %self, %a
  static_call %t, #out, %self, %t
  ldc %a, #sx
  call %t, %f, %self, %a
  static_call %t, #out, %self, %t
  pget %f, %g, #isNaN
  call %t, %f, %self, %a
  static_call %t, #out, %self, %t
  pget %f, %g, #encodeURIComponent
  ldc %a, #sab
  call %t, %f, %self, %a
  static_call %t, #out, %self, %t
  pget %f, %g, #decodeURI
  ldc %a, #s41
  call %t, %f, %self, %a
  static_call %t, #out, %self, %t
  try_enter 0
  b @try
.block @try handler @caught
  pget_a %t, %g, #missing
  ldc %t, #unreached
  static_call %t, #out, %self, %t
  b @after
.block @caught catch %k
  try_restore 0
  pget %t, %k, #message
  static_call %t, #out, %self, %t
  pget %a, %g, #ReferenceError
  static_call %t, #instanceof, %self, %k, %a
  static_call %t, #out, %self, %t
  b @after
.block @after
  try_enter 1
  b @plain
.block @plain handler @plaincaught
  call %t, %c, %self
  ldc %t, #unreached
  static_call %t, #out, %self, %t
  retv
.block @plaincaught catch %k
  try_restore 1
  pget %t, %k, #message
  ldc %a, #plain
  add %a, %a, %t
  static_call %t, #out, %self, %a
  retv
"""


def out_lines(text):
    return [line[len("out: "):] for line in text.splitlines() if line.startswith("out: ")]


node = shutil.which("node") or shutil.which("nodejs")
with tempfile.TemporaryDirectory() as folder:
    module = assemble(folder, "global_object", MODULE)
    ran = subprocess.run([tessalune, "--nowad", "--interpret", module], capture_output=True, text=True, timeout=60)
    got = out_lines(ran.stdout + ran.stderr)
    if node:
        expected = out_lines(subprocess.run([node, "-e", SOURCE], capture_output=True, text=True, check=True,
                                            timeout=60).stdout)
    else:
        expected = ["number", "string", "object", "function", "undefined", "3", "a", "b", "7", "function", "42",
                    "255", "35", "object", "true", "false", "true", "a%20b%26", "A%2F", "missing is not defined",
                    "true"]
    check("node's lines", got[:-1] == expected, f"got {got} expected {expected}\n{ran.stderr}")
    check("a class constructor called plainly", got[-1:] == ["plain call: Invalid call target"], str(got[-1:]))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all checks passed")
