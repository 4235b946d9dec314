#!/usr/bin/env python3
"""What a newcomer meets on the command line, through the real program: --help and -h print the options and
exit 0; every bad --wad (missing, a directory, a text file, empty, too short, the demo cut short) ends the
start with exit code 1 and one error line naming the file and why, while --nowad runs go on; a module run
without an archive cannot open a file for writing (-1); --interpret reads a relative path from the caller's folder and a module that cannot be installed exits 1; an unhandled
script error is reported once, with the function in its trace even without line directives, naming a
misspelt builtin, the variable an undefined operand was read from, or the property accessed on a value that
is no object and the variable that value was read from; without
rendering, SIGINT and SIGTERM end the loop after the frame, exit 0.

usage: launch_errors_test.py TESSALUNE DEMO_WAD ZTASM"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures  # noqa: E402

tessalune, demo_wad, ztasm = (os.path.abspath(p) for p in sys.argv[1:4])
ENV = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")


def run(args, cwd=None):
    return subprocess.run([tessalune, *args], capture_output=True, text=True, timeout=60, env=ENV, cwd=cwd)


for flag in ("--help", "-h"):
    r = run([flag])
    check(f"{flag}: exit 0", r.returncode == 0, f"{r.returncode}: {r.stderr}")
    check(f"{flag}: the options", r.stdout.startswith("Usage: tessalune") and "--wad=<path to initial wad>" in r.stdout
          and "--norendering" in r.stdout and "--help, -h" in r.stdout, r.stdout)
    check(f"{flag}: the options that take a value show its form",
          all(form in r.stdout for form in ("--interpret=<module.ztir>", "--wd=<folder>", "--test=<index>",
                                            "--prefer-render-backend=<null|webgpu|vulkan|")), r.stdout)

with open(demo_wad, "rb") as f:
    demo = f.read()

with tempfile.TemporaryDirectory() as folder:
    def write(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    readme = write("README.md", b"# A text file\n\nNot an archive.\n")
    cases = [("missing file", os.path.join(folder, "nope.wad"), "there is no such file"),
             ("directory", folder, "it is a directory"),
             ("text file", readme, "its name ends neither in .wad nor in wadlist.json"),
             ("text file named .wad", write("notes.wad", b"# A text file\n\nNot an archive.\n"),
              "it is not a WAD archive (it does not begin with FORM)"),
             ("empty file", write("empty.wad", b""), "the file is empty"),
             ("4-byte file", write("four.wad", b"FORM"), "the file is 4 bytes long, too short for a WAD header")]
    for cut in (8, 100, 3000, 6000):
        cases.append((f"demo cut at {cut} bytes", write(f"cut{cut}.wad", demo[:cut]),
                      f"but the file has {cut - 8} (cut short or damaged)"))
    for what, path, reason in cases:
        r = run(["--norendering", f"--wad={path}"])
        line = f"Error: could not load the WAD '{path}': "
        named = [l for l in r.stderr.splitlines() if l.startswith(line)]
        check(f"{what}: exit 1", r.returncode == 1, f"{r.returncode}: {r.stderr[-800:]}")
        check(f"{what}: one line naming the file and why", len(named) == 1 and reason in named[0], r.stderr[-800:])
        errors = [l for l in r.stderr.splitlines() if l.startswith("Error:")]
        check(f"{what}: no other error line", len(errors) == 1, r.stderr[-800:])
        # The loader's own progress note aside, that line is the only one about the file: no warning beside it.
        about = [l for l in r.stderr.splitlines() if path in l and not l.startswith("Loading WAD: ")]
        check(f"{what}: no other line about the file", about == named, r.stderr[-800:])

    # With --nowad the game needs no archive: a bad one is reported and the run goes on (and ends by itself,
    # as a module-only run does).
    r = run(["--nowad", "--noloop", f"--wad={readme}"])
    check("--nowad: runs on", r.returncode == 0, f"{r.returncode}: {r.stderr[-800:]}")

    # --interpret from another folder, with a path relative to it.
    os.makedirs(os.path.join(folder, "rel"))
    source = write("rel/game.zasm", b"""
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %t
.temp %text
.const #text string "module ran"
.const #log link "show_debug_message"
.block
  ldc %text, #text
  static_call %t, #log, %self, %text
  retv
""")
    subprocess.run([ztasm, source, "-o", os.path.join(folder, "rel", "game.ztir")], check=True)
    elsewhere = os.path.join(folder, "elsewhere")
    os.makedirs(elsewhere)
    r = run(["--nowad", "--noloop", "--interpret", "../rel/game.ztir"], cwd=elsewhere)
    check("relative --interpret runs the module", r.returncode == 0 and "module ran" in r.stdout + r.stderr,
          f"{r.returncode}: {r.stderr[-800:]}")
    r = run(["--nowad", "--noloop", "--interpret", "missing.ztir"], cwd=elsewhere)
    check("missing module: exit 1 and a whole line", r.returncode == 1 and
          f"Could not open IR file '{os.path.join(elsewhere, 'missing.ztir')}'.\n" in r.stderr,
          f"{r.returncode}: {r.stderr[-800:]}")

    # A module run without an archive has no project and so no save area: opening a file for writing is
    # refused with a line naming it and answers -1, as the README says, never a handle that loses the writes.
    source = write("writes.zasm", b"""
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %t
.temp %f
.temp %n
.temp %s
.const #name string "notes.txt"
.const #label string "open answered {0}"
.const #open link "file_text_open_write"
.const #log link "show_debug_message"
.block
  ldc %n, #name
  static_call %f, #open, %self, %n
  ldc %s, #label
  static_call %t, #log, %self, %s, %f
  retv
""")
    module = os.path.join(folder, "writes.ztir")
    subprocess.run([ztasm, source, "-o", module], check=True)
    r = run(["--nowad", "--noloop", "--interpret", module], cwd=elsewhere)
    check("--interpret without a save area: the open answers -1", r.returncode == 0 and
          "open answered -1\n" in r.stdout + r.stderr, f"{r.returncode}: {(r.stdout + r.stderr)[-800:]}")
    check("--interpret without a save area: the refusal names the file",
          "Not allowing file operation with filename" in r.stderr and "notes.txt" in r.stderr, r.stderr[-800:])

    # A misspelt builtin, in a module without line directives.
    source = write("typo.zasm", b"""
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %t
.const #typo link "show_debug_mesage"
.block
  static_call %t, #typo, %self
  retv
""")
    module = os.path.join(folder, "typo.ztir")
    subprocess.run([ztasm, source, "-o", module], check=True)
    r = run(["--nowad", "--noloop", "--interpret", module])
    check("misspelt builtin: exit 1", r.returncode == 1, f"{r.returncode}: {r.stderr[-800:]}")
    check("misspelt builtin: reported once", r.stderr.count("Invalid call target") == 1, r.stderr[-800:])
    check("misspelt builtin: the report names it",
          "Invalid call target\n(the global 'show_debug_mesage' that was called is not a function)\n" in r.stderr,
          r.stderr[-800:])
    check("misspelt builtin: the trace names the function", "<no file>: main\n" in r.stderr, r.stderr[-800:])

    # Arithmetic on a variable never set: the report names where the value was read (a global read just
    # before, or a local's own name); a read before a branch is not trusted to be the value's source.
    def undefined_report(name, body):
        source = write(f"{name}.zasm", (""".startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.reg %lives
.temp %t
.temp %s
.temp %one
.const #points name "points"
.const #one int32 1
.block
  ldc %one, #one
""" + body + "  retv\n").encode())
        module = os.path.join(folder, f"{name}.ztir")
        subprocess.run([ztasm, source, "-o", module], check=True)
        r = run(["--nowad", "--noloop", "--interpret", module])
        check(f"{name}: exit 1 with the operator's text", r.returncode == 1 and
              "Unhandled exception: Error: DoAdd :: undefined value\n" in r.stderr, f"{r.returncode}: {r.stderr[-800:]}")
        return r.stderr

    for name, body, line in (
            ("global read", "  pget %s, %global, #points\n  add %t, %s, %one\n", "(the value of 'points' is undefined)\n"),
            ("local", "  add %t, %one, %lives\n", "(the value of 'lives' is undefined)\n")):
        stderr = undefined_report(name, body)
        check(f"{name}: the report names the variable", line in stderr, stderr[-800:])
    stderr = undefined_report("read before a branch",
                              "  pget %s, %global, #points\n  b @next\n.block @next\n  add %t, %s, %one\n")
    check("read before a branch: no name guessed", "(the value of" not in stderr, stderr[-800:])

    # A property read or written on a value that is no object: the converter's text, then the property and,
    # where the code before tells, the variable the value was read from.
    def property_report(name, body):
        source = write(f"{name}.zasm", (""".startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.reg %target
.temp %t
.temp %s
.const #target name "target"
.const #hp name "hp"
.const #one int32 1
.block
""" + body + "  retv\n").encode())
        module = os.path.join(folder, f"{name}.ztir")
        subprocess.run([ztasm, source, "-o", module], check=True)
        return run(["--nowad", "--noloop", "--interpret", module])

    for name, body, line in (
            ("a global's property", "  pget %s, %global, #target\n  pget %t, %s, #hp\n",
             "(reading 'hp' of the global 'target')"),
            ("a local's property", "  pget %t, %target, #hp\n", "(reading 'hp' of the local 'target')"),
            ("an instance variable's property", "  pget %s, %self, #target\n  pget %t, %s, #hp\n",
             "(reading 'hp' of the instance variable 'target')"),
            ("a copied global's property", "  pget %t, %global, #target\n  mov %s, %t\n  pset %t, %s, #hp\n",
             "(writing 'hp' of the global 'target')"),
            ("a write to a local's property", "  ldc %t, #one\n  pset %t, %target, #hp\n",
             "(writing 'hp' of the local 'target')"),
            ("a read before a branch", "  pget %s, %global, #target\n  b @next\n.block @next\n  pget %t, %s, #hp\n",
             "(reading 'hp')"),
            ("a number that is no instance", "  ldc %s, #one\n  pget %t, %s, #hp\n", "(reading 'hp')")):
        r = property_report(name, body)
        value = "1" if "number" in name else "undefined"
        expected = f'Unhandled exception: TypeError: unable to access property of "{value}" {line}\n'
        check(f"{name}: exit 1, the report names the property", r.returncode == 1 and expected in r.stderr,
              f"{r.returncode}: {r.stderr[-800:]}")

# Without rendering, SIGINT and SIGTERM end the loop after the frame, as closing the window does: the
# program's shutdown runs and the exit code is 0 (the signal's default action would end it with 130 or 143).
for name, number in (("SIGINT", signal.SIGINT), ("SIGTERM", signal.SIGTERM)):
    with tempfile.TemporaryDirectory() as saves:
        p = subprocess.Popen([tessalune, "--norendering", f"--wad={demo_wad}"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, env=dict(ENV, XDG_DATA_HOME=saves))
        started = False
        for line in p.stdout:
            if line.startswith("Framework start:"):
                started = True
                break
        time.sleep(1.0)  # some frames into the game
        p.send_signal(number)
        try:
            rest = p.communicate(timeout=20)[0]
        except subprocess.TimeoutExpired:
            p.kill()
            rest = p.communicate()[0]
        check(f"{name}: the game started", started, rest[-800:])
        check(f"{name}: exit 0", p.returncode == 0, f"{p.returncode}: {rest[-800:]}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("launch errors: help, bad archives, relative modules and the unhandled report as expected")
