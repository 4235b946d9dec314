"""Shared by the standard library's program tests: the ZTIR text of a create event that calls builtins and
prints their results through show_debug_message ("m: " lines), and a run of the real program on a game
packed with ztpack whose one instance has that create event."""
import os
import subprocess
import tempfile

from program_checks import check, one_object_project, pack_project
from support.ztir_builder import ZtirFunction


def create_event(name="on_create", temps=(), arguments=10, ends=True):
    """The builder of an event function whose registers are %r, %s, %t, %u, %b, %c, the further temps named
    and the argument registers %a0 up to the number given; with ends, it ends the game after its body."""
    return ZtirFunction(name, registers=("r", "s", "t", "u", "b", "c") + tuple(temps), arguments=arguments,
                        reals=True, tryslots=True, ends=ends)


def printed_lines(tessalune, ztpack, folder, project, module_name, module_text):
    """Writes the module as folder/module_name, packs the project (which names it) and plays the game with
    --norendering; checks it ends with exit code 0 and returns the "m: " lines it printed (the log, where
    show_debug_message writes, goes to standard error), or None when ztpack refused the project."""
    with open(os.path.join(folder, module_name), "w") as f:
        f.write(module_text)
    wad = pack_project(ztpack, folder, project, os.path.splitext(module_name)[0] + ".wad")
    if not wad:
        return None
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
    return [line for line in output.splitlines() if line.startswith("m: ")]


def check_printed_lines(tessalune, ztpack, project, module_name, module_text, expected):
    """Plays the module's game (printed_lines) in a temporary folder and checks it printed exactly `expected`;
    returns the lines, or None when ztpack refused the project."""
    with tempfile.TemporaryDirectory() as folder:
        got = printed_lines(tessalune, ztpack, folder, project, module_name, module_text)
    if got is not None:
        check("printed lines", got == expected, "got:\n" + "\n".join(got) + "\nwanted:\n" + "\n".join(expected))
    return got


def check_lines(got, expected):
    """Checks the printed lines against expected, each in turn and in number."""
    for want, line in zip(expected, got):
        check(want, want == line, "got " + line)
    check("line count", len(got) == len(expected), "%d lines of %d\n%s" % (len(got), len(expected), "\n".join(got)))


def run_program(p, name, tessalune, ztpack, functions=""):
    """Packs the event p (with the ZTIR text of further functions of its module) as a game and checks the "m: "
    lines it prints against p.expected."""
    project = one_object_project(name.title() + " Check", name + ".zasm", "obj_" + name, 64, 64)
    with tempfile.TemporaryDirectory() as folder:
        got = printed_lines(tessalune, ztpack, folder, project, name + ".zasm", p.text() + functions)
        if got is not None:
            check_lines(got, p.expected)
