"""Shared by the standard library's program tests: the ZTIR text of a create event that calls builtins and
prints their results through show_debug_message ("m: " lines), and a run of the real program on a game
packed with ztpack whose one instance has that create event."""
import json
import os
import subprocess
import tempfile

from program_checks import check, one_object_project, pack_project


def display(v):
    if v is None:
        return "undefined"
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, str):
        return v
    v = float(v)
    return str(int(v)) if v == int(v) else "%.2f" % v


class Program:
    """ZTIR text of the create event: calls, protected calls and the lines they should print. Its registers are
    %r, %s, %t, %u, %b, %c, the further temps named and the argument registers %a0 up to the number given.
    With globals_at, an argument written "@name" is read from the global of that name (a packed resource); with
    json_strings, string constants are written as JSON texts, so that quotes and line breaks survive. Without
    ends, the event leaves out its closing game_end call: the game keeps running until the test ends it."""

    def __init__(self, functions="", temps=(), arguments=10, globals_at=False, json_strings=False, ends=True):
        self.consts, self.body, self.expected = [], [], []
        self.blocks = 0
        self.functions = functions  # ZTIR text of further functions of the module
        self.temps = ("r", "s", "t", "u", "b", "c") + tuple(temps)
        self.arguments = arguments
        self.globals_at, self.json_strings, self.ends = globals_at, json_strings, ends

    def const(self, kind, value):
        name = "#k%d" % len(self.consts)
        self.consts.append(".const %s %s %s" % (name, kind, value))
        return name

    def load(self, register, value):
        if self.globals_at and isinstance(value, str) and value.startswith("@"):
            self.body.append("  pget %s, %%global, %s" % (register, self.const("name", '"%s"' % value[1:])))
            return
        if self.json_strings and isinstance(value, str) and not value.startswith(("%", "&")):
            self.body.append("  ldc %s, %s" % (register, self.const("string", json.dumps(value))))
            return
        if isinstance(value, str) and value.startswith("%"):
            self.body.append("  mov %s, %s" % (register, value))
            return
        if isinstance(value, str) and value.startswith("&"):
            self.body.append("  ldc %s, %s" % (register, self.const("link", '"%s"' % value[1:])))
            return
        if value is None:
            kind, text = "special", "undefined"
        elif value == "null":
            kind, text = "special", "null"
        elif isinstance(value, bool):
            kind, text = "bool", "true" if value else "false"
        elif isinstance(value, str):
            kind, text = "string", '"%s"' % value
        else:
            kind, text = "real", repr(float(value))
        self.body.append("  ldc %s, %s" % (register, self.const(kind, text)))

    def call(self, builtin, args, into="%r"):
        for i, a in enumerate(args):
            self.load("%%a%d" % i, a)
        link = self.const("link", '"%s"' % builtin)
        self.body.append("  static_call %s, %s, %%self%s" % (into, link, "".join(", %%a%d" % i for i in range(len(args)))))

    def array(self, register, values):
        """A new script-language array of the values in the register."""
        self.call("@@ZTL_NewArray@@", values, into=register)

    def show(self, label, expected, register="%r"):
        template = self.const("string", '"m: %s {0}"' % label)
        sdm = self.const("link", '"show_debug_message"')
        self.body.append("  ldc %%t, %s" % template)
        self.body.append("  static_call %%u, %s, %%self, %%t, %s" % (sdm, register))
        self.expected.append("m: %s %s" % (label, display(expected)))

    def show_array(self, label, register, expected):
        self.call("array_length", [register], into="%s")
        self.show(label + " length", len(expected), register="%s")
        for i, want in enumerate(expected):
            self.call("array_get", [register, i], into="%s")
            self.show("%s[%d]" % (label, i), want, register="%s")

    def caught(self, label, builtin, args, message, thrown_error=True):
        """Calls the builtin under a handler and prints the message of the error it threw (or the thrown value
        itself)."""
        n = self.blocks
        self.blocks += 1
        key = self.const("name", '"message"')
        self.body.append("  try_enter 0")
        self.body.append("  b @try%d" % n)
        self.body.append(".block @try%d handler @catch%d" % (n, n))
        self.call(builtin, args)
        self.body.append("  b @done%d" % n)
        self.body.append(".block @catch%d catch %%r" % n)
        self.body.append("  try_restore 0")
        if thrown_error:
            self.body.append("  pget %%r, %%r, %s" % key)
        self.body.append("  b @done%d" % n)
        self.body.append(".block @done%d" % n)
        self.show(label, message)

    def text(self):
        end = self.const("link", '"game_end"')
        zero = self.const("int32", 0)
        header = [".function on_create ztl", ".tryslots 1", ".reg %self", ".reg %other", ".reg %global"]
        header += [".temp %%%s" % n for n in self.temps]
        header += [".temp %%a%d" % i for i in range(self.arguments)]
        tail = ["  ldc %%s, %s" % zero] + (["  static_call %%u, %s, %%self, %%s" % end] if self.ends else []) + ["  retv"]
        return "\n".join(header + self.consts + [".block"] + self.body + tail) + "\n" + self.functions



class Event(Program):
    """An event function named `name` built as Program builds the create event; `ends` makes it end the game
    (exit code 0) after its body."""

    def __init__(self, name, ends=False):
        super().__init__()
        self.name, self.ends = name, ends

    def read(self, into, holder, key):
        self.body.append("  pget %s, %s, %s" % (into, holder, self.const("name", '"%s"' % key)))

    def read_global(self, into, key):
        self.read(into, "%global", key)

    def write_global(self, key, value):
        self.load("%c", value)
        self.body.append("  pset %%c, %%global, %s" % self.const("name", '"%s"' % key))

    def text(self):
        header = [".function %s ztl" % self.name, ".tryslots 1", ".reg %self", ".reg %other", ".reg %global"]
        header += [".temp %%%s" % n for n in ("r", "s", "t", "u", "b", "c")]
        header += [".temp %%a%d" % i for i in range(10)]
        tail = []
        if self.ends:
            end, zero = self.const("link", '"game_end"'), self.const("int32", 0)
            tail = ["  ldc %%s, %s" % zero, "  static_call %%u, %s, %%self, %%s" % end]
        return "\n".join(header + self.consts + [".block"] + self.body + tail + ["  retv"]) + "\n"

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


def run_program(p, name, tessalune, ztpack):
    """Packs the program as a game and checks the "m: " lines the program prints against p.expected."""
    project = one_object_project(name.title() + " Check", name + ".zasm", "obj_" + name, 64, 64)
    with tempfile.TemporaryDirectory() as folder:
        got = printed_lines(tessalune, ztpack, folder, project, name + ".zasm", p.text())
        if got is not None:
            for want, line in zip(p.expected, got):
                check(want, want == line, "got " + line)
            check("line count", len(got) == len(p.expected), "%d lines of %d\n%s" % (len(got), len(p.expected),
                                                                                     "\n".join(got)))
