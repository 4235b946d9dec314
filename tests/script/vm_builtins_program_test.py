#!/usr/bin/env python3
"""The program runs a module that calls the VM-facing builtins: script_execute_ext over [10, 20, 30] with the
offset and count cases worked out by hand, a method bound to a struct, variable_struct_get_names and
struct_foreach in member order, browser_input_capture without a window, and game_end(3), which ends a --nowad
run at once with exit code 3."""
import functools
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
assemble = functools.partial(program_checks.assemble, ztasm)

HEAD = """.startup main

; Logs its argument count and first three arguments.
.function shout ztl
.reg %self
.reg %other
.reg %global
.temp %f
.temp %n
.temp %a
.temp %b
.temp %c
.temp %t
.temp %fmt
.const #show name "show_debug_message"
.const #text string "call={0}:{1},{2},{3}"
.block
  arginit %a, 0
  arginit %b, 1
  arginit %c, 2
  argc %n
  pget %f, %global, #show
  ldc %fmt, #text
  call %t, %f, %self, %fmt, %n, %a, %b, %c
  retv

; Answers its self's "name".
.function whoami ztl
.reg %self
.reg %other
.reg %global
.temp %t
.const #name name "name"
.block
  pget %t, %self, #name
  ret %t

; struct_foreach's callback: logs name and value.
.function each ztl
.reg %self
.reg %other
.reg %global
.temp %f
.temp %k
.temp %v
.temp %t
.temp %fmt
.const #show name "show_debug_message"
.const #text string "each={0}:{1}"
.block
  arginit %k, 0
  arginit %v, 1
  pget %f, %global, #show
  ldc %fmt, #text
  call %t, %f, %self, %fmt, %k, %v
  retv
"""

# (offset, count) → the arguments the slice passes, worked out by hand from the slice rules.
SLICES = [
    ((1, None), [20, 30]),
    ((-1, None), [30]),
    ((5, None), []),
    ((2, 2), [30]),
    ((2, -2), [30, 20]),
    ((1, -5), [20, 10]),
    ((0, -1), [10]),
    ((None, None), [10, 20, 30]),
]


main = ZtirFunction("main", registers=("f", "t", "arr", "s", "fn", "m"), arguments=8, prefix="#c")
main.call_global("@@ZTL_NewArray@@", 10, 20, 30, into="%arr")
main.emit(f"pget %fn, %global, {main.name_const('shout')}")
for (offset, count), _ in SLICES:
    args = ["%fn", "%arr"] + [v for v in (offset, count) if v is not None]
    if offset is None and count is not None:
        raise AssertionError("a count needs an offset")
    main.call_global("script_execute_ext", *args, into="%t")
# A method bound to a struct runs with that struct as self, wherever it is called from.
main.call_global("@@ZTL_NewObject@@", "name", "bound", "b", 2, into="%s")
main.emit(f"pget %fn, %global, {main.name_const('whoami')}")
main.call_global("method", "%s", "%fn", into="%m")
main.emit("call %t, %m, %self")
main.log("method", "%t")
main.call_global("method_get_self", "%m", into="%t")
main.emit(f"pget %t, %t, {main.name_const('name')}")
main.log("self", "%t")
# Names and enumeration in member order.
main.call_global("variable_struct_get_names", "%s", into="%t")
main.log("names", "%t")
main.emit(f"pget %fn, %global, {main.name_const('each')}")
main.call_global("struct_foreach", "%s", "%fn", into="%t")
# Mouse capture asked of a run without a window is refused quietly.
main.call_global("browser_input_capture", 1, into="%t")
main.log("capture", "%t")
main.call_global("game_end", 3, into="%t")
main.log("after", "%t")

with tempfile.TemporaryDirectory() as folder:
    text = HEAD + "\n" + main.text()
    module = assemble(folder, "vm_builtins", text)
    run = subprocess.run([tessalune, "--nowad", "--interpret", module], capture_output=True, encoding="utf-8",
                         timeout=60)
    output = run.stdout + run.stderr
    check("exit code", run.returncode == 3, f"{run.returncode}\n{output}")
    calls = [line.partition("=")[2] for line in output.splitlines() if line.startswith("call=")]
    expected = [f"{len(a)}:" + ",".join(str(v) for v in (a + [None] * 3)[:3]).replace("None", "undefined")
                for _, a in SLICES]
    check("slices", calls == expected, f"{calls} != {expected}")
    check("method runs with its bound self", "method=bound" in output, output)
    check("method_get_self", "self=bound" in output, output)
    names = next((line for line in output.splitlines() if line.startswith("names=")), "")
    check("names in order", names.find('"name"') < names.find('"b"') and '"b"' in names, names)
    each = [line for line in output.splitlines() if line.startswith("each=")]
    check("struct_foreach order", each == ["each=name:bound", "each=b:2"], f"{each}")
    check("browser_input_capture answers undefined", "capture=undefined" in output, output)
    check("game_end ends at once", "after=" not in output, output)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
