"""Shared by the packed games that print a table of maths results: a ZTIR writer whose rows print
"m: <label> <n> <n> ...", every number a result times 10^6 rounded (half to even) by the game itself, and the
run that packs the table into an object's create event and compares what the program prints, line for line,
with the lines worked out by the numpy models."""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
from program_checks import Function, check, failures, pack_project  # noqa: E402

SCALE = 1000000.0


class TableGame(Function):
    """A create event that builds maths values through the classes' rows and prints them rounded."""

    def new(self, cls, *values):
        return self.call("@@ZTL_New@@", self.get("%global", "ZT3D_" + cls), *[float(v) for v in values])

    def method(self, receiver, name, *args):
        function = self.get(receiver, name)
        args = [self.operand(float(a) if isinstance(a, np.floating) else a) for a in args]
        dst = self.temp()
        self.body.append(f"  call {dst}, {function}, {receiver}" + "".join(f", {a}" for a in args))
        return dst

    def static(self, cls, name, *args):
        return self.method(self.get("%global", "ZT3D_" + cls), name, *args)

    def array(self, values):
        array = self.call("array_create", 0)
        for v in values:
            self.call("array_push", array, float(v))
        return array

    def fixed(self, name):
        """A register of the row printer's own, declared once and reused by every row."""
        register = "%" + name
        if register not in self.temps:
            self.temps.append(register)
        return register

    def row(self, label, sources):
        """Prints "m: label" and each value times 10^6, rounded by the game's round. A source is a register, or
        (array register, index) for an element. The row reuses a few registers of its own, so a long table
        stays within a function's registers."""
        line, value, key, index, ignored = (self.fixed(n) for n in ("line", "value", "key", "index", "ignored"))
        link = {n: self.const("link", json.dumps(n)) for n in ("round", "string", "array_get", "show_debug_message")}
        self.body.append(f"  ldc {line}, {self.const('string', json.dumps('m: ' + label))}")
        for source in sources:
            if isinstance(source, tuple):
                self.body.append(f"  ldc {index}, {self.const('int32', source[1])}")
                self.body.append(f"  static_call {value}, {link['array_get']}, %self, {source[0]}, {index}")
                source = value
            self.body.append(f"  ldc {key}, {self.const('real', repr(SCALE))}")
            self.body.append(f"  mul {value}, {source}, {key}")
            self.body.append(f"  static_call {value}, {link['round']}, %self, {value}")
            self.body.append(f"  static_call {value}, {link['string']}, %self, {value}")
            self.body.append(f"  ldc {key}, {self.const('string', json.dumps(' '))}")
            self.body.append(f"  add {line}, {line}, {key}")
            self.body.append(f"  add {line}, {line}, {value}")
        self.body.append(f"  static_call {ignored}, {link['show_debug_message']}, %self, {line}")

    def fields(self, label, obj, names):
        self.row(label, [self.get(obj, n) for n in names])

    def elements(self, label, array, count):
        self.row(label, [(array, i) for i in range(count)])

    def matrix(self, label, m, size):
        """The matrix's row-major `elements`."""
        self.elements(label, self.get(m, "elements"), size * size)


def expected(label, values):
    """The line the game prints for the model's values."""
    return "m: " + label + "".join(" %d" % round(float(v) * SCALE) for v in values)


def row_major(storage, size):
    """Column-major storage (element size*c + r is row r, column c) in the script's row-major order."""
    return [storage[size * c + r] for r in range(size) for c in range(size)]


def run_table(tessalune, ztpack, name, title, games, want):
    """Packs the games' functions as the create event of one object placed in a one-room game (the event ends
    the game), runs it without rendering and checks the printed "m: " lines equal `want`, in order."""
    event = TableGame("table_create")
    for game in games:
        event.call(game.name)
    event.call("game_end", 0)
    module = "".join(g.text() for g in games) + event.text()
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, name + ".zasm"), "w") as out:
            out.write(module)
        project = {
            "name": title, "scripts": [{"source": name + ".zasm"}],
            "objects": [{"name": "obj_table", "events": [{"event": "ev_create", "function": "table_create"}]}],
            "rooms": [{"name": "rm_table", "width": 64, "height": 64,
                       "layers": [{"name": "Instances", "type": "instances",
                                   "instances": [{"object": "obj_table", "x": 0, "y": 0}]}]}]}
        wad = pack_project(ztpack, folder, project, name + ".wad")
        if wad:
            run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                                 timeout=300,
                                 env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
            output = run.stdout + run.stderr
            check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-3000:]}")
            got = [line for line in output.splitlines() if line.startswith("m: ")]
            for i, (have, wanted) in enumerate(zip(got, want)):
                check(f"line {i + 1}", have == wanted, f"\n  printed {have}\n  wanted  {wanted}")
            check("line count", len(got) == len(want), f"printed {len(got)} lines, wanted {len(want)}")
    if failures:
        print("\n".join(failures[:40]))
        sys.exit(1)
    print("ok: %d lines" % len(want))
