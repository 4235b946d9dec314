"""Shared by the tests that run the real program: failures collected by name, and ZTIR text assembled into
modules with ztasm."""
import os
import shutil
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


def start_xvfb():
    """A private X server on a display it picks itself; None when Xvfb is not installed."""
    if shutil.which("Xvfb") is None:
        return None, None
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp"], pass_fds=[write],
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        server.wait()
        return None, None
    return server, ":" + number
