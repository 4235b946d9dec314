#!/usr/bin/env python3
"""The program runs generators compiled the way the compiler emits them (each resumption re-enters the body,
which jumps to the place its yield index names and keeps its locals in its own closure copy) and prints the
lines node prints for the same source: next with and without a sent value, return, throw, a spread, yield*
and two generators of one function that keep separate locals."""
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
function* count(n) {
  for (var i = 0; i < n; i++) {
    var r = yield i * 10;
    if (r !== undefined) out("got " + r);
  }
  return "end";
}
function* outer() { yield* count(2); yield "z"; }
var g = count(3);
out(typeof count); out(Object.prototype.toString.call(g));
var r = g.next(); out(r.value + " " + r.done);
r = g.next("x"); out(r.value + " " + r.done);
r = g.next(); out(r.value + " " + r.done);
r = g.next(); out(r.value + " " + r.done);
r = g.next(); out(r.value + " " + r.done);
var a = count(3), b = count(3);
a.next(); a.next(); out(b.next().value);
var h = count(5); h.next();
r = h.return(7); out(r.value + " " + r.done); out(h.next().done);
var t = count(5); t.next();
try { t.throw("boom"); out("unreached"); } catch (e) { out("caught " + e); }
out(t.next().done);
var arr = [...count(3)]; out(arr.length); out(arr[2]);
var all = [...outer()]; out(all.length); out(all[1]); out(all[2]);
"""

# count(n): index 0 is the start (run by the call), 1 the loop head, 2 the place after a yield.
# outer(): 1 starts yield* over count(2), 2 steps it, 3 yields "z", 4 completes.
MODULE = r"""
.startup main
""" + program_checks.JS_OUT_FUNCTION + r"""
.function count js generator
.params 1
.reg %self
.reg %other
.reg %global
.temp %env
.temp %idx
.temp %t
.temp %u
.temp %n
.temp %i
.const #getidx link "@@GeneratorGetYieldIndex@@"
.const #yield link "@@GeneratorYield@@"
.const #complete link "@@GeneratorComplete@@"
.const #isthrow link "@@GeneratorIsThrowSet@@"
.const #getthrow link "@@GeneratorGetThrowValue@@"
.const #isreturn link "@@GeneratorIsReturnSet@@"
.const #getreturn link "@@GeneratorGetReturnValue@@"
.const #out link "out"
.const #pn name "n"
.const #pi name "i"
.const #zero int32 0
.const #one int32 1
.const #two int32 2
.const #ten int32 10
.const #undef special undefined
.const #got string "got "
.const #end string "end"
.block
  closure_obj %env
  static_call %idx, #getidx, %self, %env
  bj %idx, @start, @head, @after
  retv
.block @start
  arginit %n, 0
  pset %n, %env, #pn
  ldc %i, #zero
  pset %i, %env, #pi
  ldc %t, #one
  ldc %u, #undef
  static_call %t, #yield, %self, %env, %u, %t
  retv
.block @head
  pget %i, %env, #pi
  pget %n, %env, #pn
  lt %i, %n
  bf @done
  ldc %t, #ten
  mul %t, %i, %t
  ldc %u, #two
  static_call %t, #yield, %self, %env, %t, %u
  ret %t
.block @done
  static_call %t, #complete, %self, %env
  ldc %t, #end
  ret %t
.block @after
  static_call %t, #isthrow, %self, %env
  tocc %t
  bt @dothrow
  static_call %t, #isreturn, %self, %env
  tocc %t
  bt @doreturn
  arginit %t, 0
  ldc %u, #undef
  eq %t, %u
  bt @incr
  ldc %u, #got
  add %u, %u, %t
  static_call %u, #out, %self, %u
  b @incr
.block @incr
  pget %i, %env, #pi
  ldc %t, #one
  add %i, %i, %t
  pset %i, %env, #pi
  b @head
.block @dothrow
  static_call %t, #complete, %self, %env
  static_call %t, #getthrow, %self, %env
  throw %t
.block @doreturn
  static_call %t, #complete, %self, %env
  static_call %t, #getreturn, %self, %env
  ret %t

.function outer js generator
.reg %self
.reg %other
.reg %global
.temp %env
.temp %idx
.temp %t
.temp %u
.temp %v
.const #getidx link "@@GeneratorGetYieldIndex@@"
.const #yield link "@@GeneratorYield@@"
.const #complete link "@@GeneratorComplete@@"
.const #activate link "@@GeneratorYieldStarActivate@@"
.const #step link "@@GeneratorYieldStar@@"
.const #active link "@@GeneratorYieldStarActive@@"
.const #count link "count"
.const #one int32 1
.const #two int32 2
.const #three int32 3
.const #four int32 4
.const #undef special undefined
.const #z string "z"
.block
  closure_obj %env
  static_call %idx, #getidx, %self, %env
  bj %idx, @start, @begin, @step, @z, @finish
  retv
.block @start
  ldc %t, #one
  ldc %u, #undef
  static_call %t, #yield, %self, %env, %u, %t
  retv
.block @begin
  ldc %t, #two
  static_call %t, #count, %self, %t
  static_call %u, #activate, %self, %env, %t
  b @step
.block @step
  ldc %t, #three
  static_call %v, #step, %self, %env, %t
  static_call %t, #active, %self, %env
  tocc %t
  bf @z
  ldc %t, #two
  static_call %t, #yield, %self, %env, %v, %t
  ret %t
.block @z
  ldc %t, #z
  ldc %u, #four
  static_call %t, #yield, %self, %env, %t, %u
  ret %t
.block @finish
  static_call %t, #complete, %self, %env
  retv

.function main js
.tryslots 1
.reg %self
.reg %other
.reg %global
.temp %g
.temp %f
.temp %gen
.temp %r
.temp %t
.temp %u
.temp %m
.temp %a
.temp %b
.temp %env
.const #out link "out"
.const #typeof link "@@typeof@@"
.const #newobject link "@@NewObject@@"
.const #newarray link "@@NewArray@@"
.const #scope link "@@GlobalScope@@"
.const #forof link "@@ForOfIterator@@"
.const #rest link "@@IteratorRest@@"
.const #count name "count"
.const #outer name "outer"
.const #Object name "Object"
.const #prototype name "prototype"
.const #toString name "toString"
.const #next name "next"
.const #return name "return"
.const #throw name "throw"
.const #value name "value"
.const #done name "done"
.const #length name "length"
.const #one int32 1
.const #two int32 2
.const #three int32 3
.const #five int32 5
.const #seven int32 7
.const #space string " "
.const #x string "x"
.const #boom string "boom"
.const #caught string "caught "
.const #unreached string "unreached"
.block
  static_call %g, #scope, %self
  pget %f, %g, #count
  static_call %env, #newobject, %self
  closure_new %f, %f, %env
  pget %t, %g, #count
  static_call %t, #typeof, %self, %t
  static_call %t, #out, %self, %t
  ldc %t, #three
  call %gen, %f, %self, %t
  pget %t, %g, #Object
  pget %t, %t, #prototype
  pget %t, %t, #toString
  call %t, %t, %gen
  static_call %t, #out, %self, %t
  pget %m, %gen, #next
  call %r, %m, %gen
  static_call %t, #out_result, %self, %r
  ldc %a, #x
  call %r, %m, %gen, %a
  static_call %t, #out_result, %self, %r
  call %r, %m, %gen
  static_call %t, #out_result, %self, %r
  call %r, %m, %gen
  static_call %t, #out_result, %self, %r
  call %r, %m, %gen
  static_call %t, #out_result, %self, %r
  ldc %t, #three
  call %a, %f, %self, %t
  call %b, %f, %self, %t
  call %t, %m, %a
  call %t, %m, %a
  call %r, %m, %b
  pget %t, %r, #value
  static_call %t, #out, %self, %t
  ldc %t, #five
  call %gen, %f, %self, %t
  call %t, %m, %gen
  pget %u, %gen, #return
  ldc %a, #seven
  call %r, %u, %gen, %a
  static_call %t, #out_result, %self, %r
  call %r, %m, %gen
  pget %t, %r, #done
  static_call %t, #out, %self, %t
  ldc %t, #five
  call %gen, %f, %self, %t
  call %t, %m, %gen
  try_enter 0
  b @try
.block @try handler @caught
  pget %u, %gen, #throw
  ldc %a, #boom
  call %t, %u, %gen, %a
  ldc %t, #unreached
  static_call %t, #out, %self, %t
  b @after
.block @caught catch %t
  try_restore 0
  ldc %u, #caught
  add %u, %u, %t
  static_call %u, #out, %self, %u
  b @after
.block @after
  call %r, %m, %gen
  pget %t, %r, #done
  static_call %t, #out, %self, %t
  ldc %t, #three
  call %gen, %f, %self, %t
  static_call %a, #newarray, %self
  static_call %r, #forof, %self, %gen
  static_call %t, #rest, %self, %r, %a
  pget %t, %a, #length
  static_call %t, #out, %self, %t
  ldc %t, #two
  igetj %t, %a, %t
  static_call %t, #out, %self, %t
  pget %f, %g, #outer
  static_call %env, #newobject, %self
  closure_new %f, %f, %env
  call %gen, %f, %self
  static_call %a, #newarray, %self
  static_call %r, #forof, %self, %gen
  static_call %t, #rest, %self, %r, %a
  pget %t, %a, #length
  static_call %t, #out, %self, %t
  ldc %t, #one
  igetj %t, %a, %t
  static_call %t, #out, %self, %t
  ldc %t, #two
  igetj %t, %a, %t
  static_call %t, #out, %self, %t
  retv
"""

# out(r.value + " " + r.done), as main writes it five times over.
OUT_RESULT = r"""
.function out_result js
.params 1
.reg %self
.reg %other
.reg %global
.temp %r
.temp %s
.temp %t
.const #out link "out"
.const #value name "value"
.const #done name "done"
.const #space string " "
.block
  arginit %r, 0
  pget %s, %r, #value
  ldc %t, #space
  add %s, %s, %t
  pget %t, %r, #done
  add %s, %s, %t
  static_call %t, #out, %self, %s
  retv
"""

MODULE = MODULE.replace('.const #out link "out"\n.const #typeof', '.const #out link "out"\n.const #out_result link "out_result"\n.const #typeof', 1) + OUT_RESULT


def out_lines(text):
    return [line[len("out: "):] for line in text.splitlines() if line.startswith("out: ")]


node = shutil.which("node") or shutil.which("nodejs")
with tempfile.TemporaryDirectory() as folder:
    module = assemble(folder, "generators", MODULE)
    ran = subprocess.run([tessalune, "--nowad", "--interpret", module], capture_output=True, text=True, timeout=60)
    got = out_lines(ran.stdout + ran.stderr)
    if node:
        expected = out_lines(subprocess.run([node, "-e", SOURCE], capture_output=True, text=True, check=True,
                                            timeout=60).stdout)
    else:
        expected = ["function", "[object Generator]", "0 false", "got x", "10 false", "20 false", "end true",
                    "undefined true", "0", "7 true", "true", "caught boom", "true", "3", "20", "3", "10", "z"]
    check("node's lines", got == expected, f"got {got} expected {expected}\n{ran.stderr}")
    check("exit code", ran.returncode == 0, f"{ran.returncode}\n{ran.stderr}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all checks passed")
