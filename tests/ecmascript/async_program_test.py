#!/usr/bin/env python3
"""Async functions compiled the way the compiler emits them print the lines node prints for the same source:
awaits on a value, on settled and rejected promises and on a promise still pending when the body reaches
it, which resumes the body once it settles. Each async function is a generator body whose yields are its
awaits (the settled value comes back as the resumption's first argument, a rejection through the throw
flag) and a wrapper that hands the body's generator to "%AsyncFunctionStart%" and returns its promise.
Promise jobs run at once here, where node queues them, so the program prints only along its chain of
awaits, whose order both share.

usage: async_program_test.py TESSALUNE ZTASM"""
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
var resolveLater;
var later = new Promise(function executor(r) { resolveLater = r; });
async function settled() { return (await 1) + 1; }
async function waits() { var v = await later; out("resumed " + v); return v * 2; }
async function rejects() {
  try { await Promise.reject("no"); return "unreached"; } catch (e) { return "caught " + e; }
}
async function main() {
  out(await settled());
  var w = waits();
  out("waiting");
  resolveLater(21);
  out(await w);
  out(await rejects());
  try { await Promise.reject("bad"); } catch (e) { out("main caught " + e); }
  return "end";
}
main().then(function done(v) { out("done " + v); });
"""

# The wrapper of an async function: its body's generator, handed to the driver.
def wrapper(name):
    return f"""
.function {name} js async
.reg %self
.reg %other
.reg %global
.temp %gen
.temp %t
.const #body link "{name}_body"
.const #start link "%AsyncFunctionStart%"
.block
  static_call %gen, #body, %self
  static_call %t, #start, %self, %gen
  ret %t
"""


# The lines every body shares: the dispatch on the resumption index (0 is the start, which the
# generator's creation runs), and the start itself, which only records index 1.
def body(name, blocks, consts="", temps=""):
    labels = ", ".join(["@start"] + [f"@i{i}" for i in range(1, len(blocks) + 1)])
    return f"""
.function {name}_body js generator
.reg %self
.reg %other
.reg %global
.temp %env
.temp %idx
.temp %g
.temp %t
.temp %u
.temp %v
{temps}.const #getidx link "@@GeneratorGetYieldIndex@@"
.const #yield link "@@GeneratorYield@@"
.const #complete link "@@GeneratorComplete@@"
.const #isthrow link "@@GeneratorIsThrowSet@@"
.const #getthrow link "@@GeneratorGetThrowValue@@"
.const #scope link "@@GlobalScope@@"
.const #out link "out"
.const #undef special undefined
.const #n1 int32 1
.const #n2 int32 2
.const #n3 int32 3
.const #n4 int32 4
.const #n5 int32 5
{consts}.block
  closure_obj %env
  static_call %idx, #getidx, %self, %env
  bj %idx, {labels}
  retv
.block @start
  ldc %t, #n1
  ldc %u, #undef
  static_call %t, #yield, %self, %env, %u, %t
  retv
""" + "".join(f".block @i{i}\n{text}" for i, text in enumerate(blocks, 1)) + """.block @rethrow
  static_call %u, #complete, %self, %env
  static_call %t, #getthrow, %self, %env
  throw %t
"""


# Resumed with a rejection: the body completes and throws it on (to the driver, which rejects).
RETHROW = """  static_call %t, #isthrow, %self, %env
  tocc %t
  bt @rethrow
"""

# An await of %v that resumes at index n: the value is yielded and the body returns.
def await_at(n):
    return f"""  ldc %t, #n{n}
  static_call %t, #yield, %self, %env, %v, %t
  ret %t
"""


SETTLED = body("settled", [
    "  ldc %v, #n1\n" + await_at(2),
    RETHROW + """  arginit %t, 0
  ldc %u, #n1
  add %t, %t, %u
  static_call %u, #complete, %self, %env
  ret %t
"""])

WAITS = body("waits", [
    """  static_call %g, #scope, %self
  pget %v, %g, #later
""" + await_at(2),
    RETHROW + """  arginit %v, 0
  ldc %t, #resumed
  add %t, %t, %v
  static_call %t, #out, %self, %t
  ldc %t, #n2
  mul %t, %v, %t
  static_call %u, #complete, %self, %env
  ret %t
"""], consts='.const #later name "later"\n.const #resumed string "resumed "\n')

REJECTS = body("rejects", [
    """  static_call %g, #scope, %self
  pget %u, %g, #Promise
  pget %t, %u, #reject
  ldc %v, #no
  call %v, %t, %u, %v
""" + await_at(2),
    """  static_call %t, #isthrow, %self, %env
  tocc %t
  bt @caught
  static_call %u, #complete, %self, %env
  ldc %t, #unreached
  ret %t
.block @caught
  static_call %t, #getthrow, %self, %env
  ldc %u, #caught
  add %t, %u, %t
  static_call %u, #complete, %self, %env
  ret %t
"""], consts='.const #Promise name "Promise"\n.const #reject name "reject"\n.const #no string "no"\n'
      '.const #unreached string "unreached"\n.const #caught string "caught "\n')

MAIN = body("main", [
    "  static_call %v, #settled, %self\n" + await_at(2),
    RETHROW + """  arginit %v, 0
  static_call %t, #out, %self, %v
  static_call %w, #waits, %self
  pset %w, %env, #w
  ldc %t, #waiting
  static_call %t, #out, %self, %t
  static_call %g, #scope, %self
  pget %t, %g, #resolveLater
  ldc %u, #n21
  call %t, %t, %g, %u
  pget %v, %env, #w
""" + await_at(3),
    RETHROW + """  arginit %v, 0
  static_call %t, #out, %self, %v
  static_call %v, #rejects, %self
""" + await_at(4),
    RETHROW + """  arginit %v, 0
  static_call %t, #out, %self, %v
  static_call %g, #scope, %self
  pget %u, %g, #Promise
  pget %t, %u, #reject
  ldc %v, #bad
  call %v, %t, %u, %v
""" + await_at(5),
    """  static_call %t, #isthrow, %self, %env
  tocc %t
  bt @caught
  b @end
.block @caught
  static_call %t, #getthrow, %self, %env
  ldc %u, #main_caught
  add %t, %u, %t
  static_call %t, #out, %self, %t
  b @end
.block @end
  static_call %u, #complete, %self, %env
  ldc %t, #end
  ret %t
"""], consts='.const #settled link "settled"\n.const #waits link "waits"\n.const #rejects link "rejects"\n'
      '.const #w name "w"\n.const #waiting string "waiting"\n.const #resolveLater name "resolveLater"\n'
      '.const #n21 int32 21\n.const #Promise name "Promise"\n.const #reject name "reject"\n'
      '.const #bad string "bad"\n.const #main_caught string "main caught "\n.const #end string "end"\n',
    temps=".temp %w\n")

# The top level: later and resolveLater as globals, then main() and its then.
TOP = r"""
.function executor js
.params 1
.reg %self
.reg %other
.reg %global
.temp %g
.temp %r
.const #scope link "@@GlobalScope@@"
.const #resolveLater name "resolveLater"
.block
  arginit %r, 0
  static_call %g, #scope, %self
  pset %r, %g, #resolveLater
  retv

.function done js
.params 1
.reg %self
.reg %other
.reg %global
.temp %v
.temp %t
.const #out link "out"
.const #done string "done "
.block
  arginit %v, 0
  ldc %t, #done
  add %t, %t, %v
  static_call %t, #out, %self, %t
  retv

.function top js
.reg %self
.reg %other
.reg %global
.temp %g
.temp %f
.temp %p
.temp %t
.const #scope link "@@GlobalScope@@"
.const #new link "@@new@@"
.const #executor name "executor"
.const #done name "done"
.const #main link "main"
.const #Promise name "Promise"
.const #later name "later"
.const #then name "then"
.block
  static_call %g, #scope, %self
  pget %f, %g, #Promise
  pget %t, %g, #executor
  static_call %p, #new, %self, %f, %t
  pset %p, %g, #later
  static_call %p, #main, %self
  pget %f, %p, #then
  pget %t, %g, #done
  call %t, %f, %p, %t
  retv
"""

MODULE = (".startup top\n" + program_checks.JS_OUT_FUNCTION + SETTLED + WAITS + REJECTS + MAIN
          + "".join(wrapper(n) for n in ["settled", "waits", "rejects", "main"]) + TOP)

node = shutil.which("node") or shutil.which("nodejs")
with tempfile.TemporaryDirectory() as folder:
    module = assemble(folder, "async", MODULE)
    ran = subprocess.run([tessalune, "--nowad", "--interpret", module], capture_output=True, text=True, timeout=60)
    got = program_checks.js_out_lines(ran.stdout + ran.stderr)
    if node:
        expected = program_checks.js_out_lines(subprocess.run([node, "-e", SOURCE], capture_output=True, text=True,
                                                              check=True, timeout=60).stdout)
    else:
        expected = ["2", "waiting", "resumed 21", "42", "caught no", "main caught bad", "done end"]
    check("node's lines", got == expected, f"got {got} expected {expected}\n{ran.stderr}")
    check("exit code", ran.returncode == 0, f"{ran.returncode}\n{ran.stderr}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all checks passed")
