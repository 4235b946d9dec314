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


def step_counter(name, last_step, exit_code):
    """ZTIR text of a step event `name` that counts its instance's steps in the variable "steps" (the create
    event sets it to 0) and ends the game with exit_code at step last_step."""
    return f"""
.function {name} ztl
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %n
.temp %t
.const #steps name "steps"
.const #one int32 1
.const #last_step int32 {last_step}
.const #exit_code int32 {exit_code}
.const #game_end link "game_end"
.block @count
  pget %steps, %self, #steps
  ldc %n, #one
  add %steps, %steps, %n
  pset %steps, %self, #steps
  ldc %n, #last_step
  eq %steps, %n
  bf @done
.block @finish
  ldc %n, #exit_code
  static_call %t, #game_end, %self, %n
.block @done
  retv
"""


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def pack_project(ztpack, folder, project, wad_name):
    """Writes the project as folder/project.json and packs it into folder/wad_name; the archive's path, or None
    with ztpack's refusal recorded as a failure."""
    import json
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)
    wad = os.path.join(folder, wad_name)
    packed = subprocess.run([ztpack, os.path.join(folder, "project.json"), "-o", wad], capture_output=True, text=True)
    check("packed", packed.returncode == 0, packed.stderr)
    return wad if packed.returncode == 0 else None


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


# A room creation function for packed JavaScript checks: calls the module's main, then game_end(0).
JS_ROOM_START = """
.function room_start ztl
.reg %self
.reg %other
.reg %global
.temp %t
.temp %s
.const #main link "main"
.const #end link "game_end"
.const #zero int32 0
.block
  static_call %t, #main, %self
  ldc %s, #zero
  static_call %t, #end, %self, %s
  retv
"""


def js_out_lines(text):
    """The texts the module's out function printed, in order."""
    return [line[len("out: "):] for line in text.splitlines() if line.startswith("out: ")]


def node_out_lines(source, env=None):
    """What node prints for a source file, as out lines; None when node is not installed."""
    import shutil
    import subprocess
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        return None
    return js_out_lines(subprocess.run([node, source], capture_output=True, text=True, check=True, timeout=60,
                                       env=env).stdout)


def run_js_module(tessalune, ztpack, name, title, module):
    """Packs a module (its main function and out) with JS_ROOM_START as a one-room game, runs it with
    --norendering and checks the exit code; the printed out lines, or None when it did not pack."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, name + ".zasm"), "w") as f:
            f.write(module + JS_ROOM_START)
        project = {"name": title, "scripts": [{"source": name + ".zasm"}],
                   "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}]}
        wad = pack_project(ztpack, folder, project, name + ".wad")
        if not wad:
            return None
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        return js_out_lines(output)
