#!/usr/bin/env python3
"""The program runs a module that opens every kind of dialog, modal and asynchronous, with no window to show
them on: each answers at once as cancelled (show_question false, get_integer 0, get_string and
get_open_filename empty) and each asynchronous one still returns its id. The run is repeated with a live X
server and zenity on the path when both are installed: without a game window nothing may be shown, so the
run still ends by itself."""
import functools
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures, start_xvfb  # noqa: E402

tessalune, ztasm = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
assemble = functools.partial(program_checks.assemble, ztasm)


def run(module, env, cwd):
    try:
        return subprocess.run([tessalune, "--nowad", "--interpret", module], capture_output=True, text=True,
                              timeout=60, env=env, cwd=cwd)
    except subprocess.TimeoutExpired:
        return None


with tempfile.TemporaryDirectory() as folder:
    dialogs = assemble(folder, "dialogs", """
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %f
.temp %a
.temp %b
.temp %t
.temp %id
.const #sq name "show_question"
.const #gi name "get_integer"
.const #gs name "get_string"
.const #gia name "get_integer_async"
.const #gla name "get_login_async"
.const #sma name "show_message_async"
.const #gof name "get_open_filename"
.const #sdm name "show_debug_message"
.const #no bool false
.const #zero real 0
.const #empty string ""
.const #prompt string "How many? $(touch pwned)"
.const #filter string "Text|*.txt|All|*.*"
.const #bad string "a dialog did not answer as cancelled"
.const #done string "every dialog answered at once"
.block
  pget %f, %global, #sq
  ldc %a, #prompt
  call %t, %f, %self, %a
  ldc %b, #no
  eq %t, %b
  bf @fail
  pget %f, %global, #gi
  ldc %b, #empty
  call %t, %f, %self, %a, %b
  ldc %b, #zero
  eq %t, %b
  bf @fail
  pget %f, %global, #gs
  ldc %b, #empty
  call %t, %f, %self, %a, %b
  eq %t, %b
  bf @fail
  b @async
.block @async
  pget %f, %global, #gia
  call %id, %f, %self, %a, %b
  ldc %t, #zero
  lt %t, %id
  bf @fail
  pget %f, %global, #gla
  call %t, %f, %self, %a, %b
  lt %id, %t
  bf @fail
  pget %f, %global, #sma
  call %t, %f, %self, %a
  pget %f, %global, #gof
  ldc %a, #filter
  ldc %b, #empty
  call %t, %f, %self, %a, %b
  eq %t, %b
  bf @fail
  pget %f, %global, #sdm
  ldc %a, #done
  call %t, %f, %self, %a
  retv
.block @fail
  ldc %t, #bad
  throw %t
""")

    def expect_cancelled(label, env):
        r = run(dialogs, env, folder)
        check(f"{label}: the run ends by itself", r is not None, "still running after 60 s")
        if r is None:
            return
        check(f"{label}: module runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
        check(f"{label}: every dialog answered", "every dialog answered at once\n" in r.stderr, r.stderr)
        check(f"{label}: texts stay data", not os.path.exists(os.path.join(folder, "pwned")))

    quiet = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    expect_cancelled("no display", dict(quiet))

    if shutil.which("zenity"):
        server, display = start_xvfb()
        if server is not None:
            try:
                expect_cancelled("display and zenity", dict(quiet, DISPLAY=display))
            finally:
                server.terminate()
                server.wait()

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
