#!/usr/bin/env python3
"""Long script calls through the real program: the intermediate strings of a concatenation loop and the
dropped arrays of a fill loop are reclaimed while the call runs (the child's peak memory, read through
wait4, stays far below what they add up to), and strings that live only in interpreter registers,
argument lists, staging areas or young arrays survive those collections with their text intact."""
import functools
import os
import signal
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
assemble = functools.partial(program_checks.assemble, ztasm)

# Each loop below makes about 600 MB of intermediate text (n lines of n one-character appends, each line
# appended to the whole: n^3 / 2 bytes for the whole, as much again for the lines at n = 840). Reclaimed as
# it goes, the process stays near its start-up size plus a few collections' worth of garbage, also under
# the sanitizers.
PEAK_LIMIT_KB = 256 * 1024
N = 840

# strings(n): the concatenation loop of the interpreter benchmark. ADD runs the language's own operator.
LOOP = """
.function strings {language}
.params 1
.reg %self
.reg %other
.reg %global
.reg %n "n"
.reg %s "s"
.reg %line "line"
.reg %i "i"
.reg %j "j"
.temp %one
.temp %x
.temp %empty
.const #zero int32 0
.const #one int32 1
.const #empty string ""
.const #x string "x"
.block @entry
  arginit %n, 0
  ldc %one, #one
  ldc %x, #x
  ldc %empty, #empty
  mov %s, %empty
  ldc %i, #zero
  b @outer_test
.block @outer
  mov %line, %empty
  ldc %j, #zero
  b @inner_test
.block @inner
  add %line, %line, %x
  add %j, %j, %one
.block @inner_test
  lt %j, %n
  bt @inner
.block @outer_next
  add %s, %s, %line
  add %i, %i, %one
.block @outer_test
  lt %i, %n
  bt @outer
.block @done
  ret %s
"""

# Prints strings(N).
# 40 rounds of a fresh array filled with 2^20 reals by appends (8 MB of elements each, 320 MB in all),
# then summed; prints the sum of the sums.
ARRAYS = """
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %a
.temp %r
.temp %i
.temp %v
.temp %s
.temp %t
.temp %one
.temp %rone
.temp %rounds
.temp %n
.const #zero int32 0
.const #one int32 1
.const #rzero real 0
.const #rone real 1
.const #rounds int32 40
.const #n int32 1048576
.const #new_array link "@@ZTL_NewArray@@"
.const #print link "show_debug_message"
.block @entry
  ldc %one, #one
  ldc %rone, #rone
  ldc %rounds, #rounds
  ldc %n, #n
  ldc %s, #rzero
  ldc %r, #zero
  b @round_test
.block @round
  static_call %a, #new_array, %self
  ldc %i, #zero
  ldc %v, #rzero
  b @fill_test
.block @fill
  isetz %v, %self, %a, %i
  add %v, %v, %rone
  add %i, %i, %one
.block @fill_test
  lt %i, %n
  bt @fill
.block @sum_start
  ldc %i, #zero
  b @sum_test
.block @sum
  igetz %t, %self, %a, %i
  add %s, %s, %t
  add %i, %i, %one
.block @sum_test
  lt %i, %n
  bt @sum
.block @round_next
  add %r, %r, %one
.block @round_test
  lt %r, %rounds
  bt @round
.block @done
  static_call %t, #print, %self, %s
  retv
"""

LOOP_MAIN = """
.startup main
.function main {language}
.reg %self
.reg %other
.reg %global
.temp %t
.const #n int32 {n}
.const #strings link "strings"
.const #print link "show_debug_message"
.block @entry
  ldc %t, #n
  static_call %t, #strings, %self, %t
  static_call %t, #print, %self, %t
  retv
"""

# Young strings held where only the interpreter knows them while strings(N) collects: in a register of the
# calling frame (%kept), in a fresh array (%a), in the caller's staged arguments and the callee's argument
# list (read by arginit only after the loop), and then printed joined by "|".
SURVIVORS = """
.startup main
.function later ztl
.params 2
.reg %self
.reg %other
.reg %global
.reg %first
.reg %second
.temp %t
.temp %bar
.const #n int32 {n}
.const #bar string "|"
.const #strings link "strings"
.block @entry
  ldc %t, #n
  static_call %t, #strings, %self, %t
  arginit %first, 0
  arginit %second, 1
  ldc %bar, #bar
  add %t, %first, %bar
  add %t, %t, %second
  ret %t

.function main ztl
.reg %self
.reg %other
.reg %global
.temp %t
.temp %kept
.temp %a
.temp %e
.temp %b
.temp %zero
.temp %bar
.const #n int32 {n}
.const #zero int32 0
.const #abc string "abc"
.const #def string "def"
.const #ghi string "ghi"
.const #jkl string "jkl"
.const #mno string "mno"
.const #bar string "|"
.const #new_array link "@@ZTL_NewArray@@"
.const #strings link "strings"
.const #later link "later"
.const #print link "show_debug_message"
.block @entry
  ldc %kept, #abc
  ldc %t, #def
  add %kept, %kept, %t
  static_call %a, #new_array, %self
  ldc %e, #ghi
  ldc %t, #abc
  add %e, %e, %t
  ldc %zero, #zero
  isetz %e, %self, %a, %zero
  ldc %e, #jkl
  ldc %t, #def
  add %e, %e, %t
  ldc %b, #mno
  ldc %t, #ghi
  add %b, %b, %t
  static_call %b, #later, %self, %e, %b
  ldc %t, #n
  static_call %t, #strings, %self, %t
  ldc %bar, #bar
  igetz %e, %self, %a, %zero
  add %t, %kept, %bar
  add %t, %t, %e
  add %t, %t, %bar
  add %t, %t, %b
  static_call %t, #print, %self, %t
  retv
"""

def run_measured(module):
    """Runs the program, answering (exit status from wait4, stderr text, peak RSS in KB). Under the address
    sanitizer freed blocks wait in a quarantine (256 MB by default) before they are reused; a small one keeps
    the peak close to what the program itself holds."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=16"]))
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen([tessalune, "--nowad", "--interpret", module], stdout=subprocess.DEVNULL,
                                 stderr=err, env=env)
        timer = threading.Timer(600, lambda: os.kill(child.pid, signal.SIGKILL))
        timer.start()
        _, status, usage = os.wait4(child.pid, 0)
        timer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        err.seek(0)
        return child.returncode, err.read().decode(errors="replace"), usage.ru_maxrss


def check_run(name, module, expected_line):
    code, stderr, peak_kb = run_measured(module)
    tail = stderr[-600:]
    lines = [line.strip() for line in stderr.splitlines() if line.strip()]
    check(f"{name}: exit code", code == 0, f"exit {code}: {tail}")
    check(f"{name}: result", bool(lines) and lines[-1] == expected_line,
          f"wanted {expected_line[:40]!r} ({len(expected_line)} bytes) in: {tail[-200:]}")
    check(f"{name}: no sanitizer report", "Sanitizer" not in stderr and "runtime error:" not in stderr, tail)
    check(f"{name}: peak memory", peak_kb < PEAK_LIMIT_KB, f"{peak_kb} KB")
    print(f"{name}: exit {code}, peak {peak_kb // 1024} MB")


with tempfile.TemporaryDirectory() as folder:
    for language in ("ztl", "js"):
        text = LOOP_MAIN.format(language=language, n=N) + LOOP.format(language=language)
        check_run(f"{language} concatenation loop", assemble(folder, f"loop_{language}", text), "x" * (N * N))
    n = 1 << 20
    check_run("dropped arrays", assemble(folder, "arrays", ARRAYS), str(40 * n * (n - 1) // 2))
    text = SURVIVORS.format(n=N) + LOOP.format(language="ztl")
    check_run("strings held by frames, arguments and arrays", assemble(folder, "survivors", text),
              "abcdef|ghiabc|jkldef|mnoghi")

if failures:
    print("\n".join(failures))
    sys.exit(1)
