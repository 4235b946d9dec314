"""Shared by the tests that run the real program: failures collected by name, and ZTIR text assembled into
modules with ztasm."""
import os
import subprocess

failures = []

# ZTIR text of a JavaScript function out(v) that prints "out: " + v through show_debug_message.
JS_OUT_FUNCTION = """
.function out js
.params 1
.reg %self
.reg %other
.reg %global
.temp %v
.temp %s
.temp %t
.const #prefix string "out: "
.const #sdm link "show_debug_message"
.block
  arginit %v, 0
  ldc %s, #prefix
  add %s, %s, %v
  static_call %t, #sdm, %self, %s
  retv
"""


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def assemble(ztasm, folder, name, text):
    source = os.path.join(folder, name + ".zasm")
    module = os.path.join(folder, name + ".ztir")
    with open(source, "w") as f:
        f.write(text)
    subprocess.run([ztasm, source, "-o", module], check=True, capture_output=True)
    return module
