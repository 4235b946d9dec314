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
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

SCALE = 1000000.0


# A create event that builds maths values through the classes' rows and prints them rounded is a Function
# that these helpers write into.


def new(f, cls, *values):
    """new ZT3D_<cls>(values...), the values as reals."""
    return f.call("@@ZTL_New@@", f.get("%global", "ZT3D_" + cls), *[float(v) for v in values])


def method(f, receiver, name, *args):
    """receiver.name(args...), the method read before its arguments; numpy numbers become reals."""
    return f.method(receiver, name, *[float(a) if isinstance(a, np.floating) else a for a in args], read_first=True)


def static(f, cls, name, *args):
    """ZT3D_<cls>.name(args...)."""
    return method(f, f.get("%global", "ZT3D_" + cls), name, *args)


def number_array(f, values):
    """An array of the values as reals, pushed one by one."""
    array = f.call("array_create", 0)
    for v in values:
        f.call("array_push", array, float(v))
    return array


def fixed(f, name):
    """A register of the row printer's own, declared once and reused by every row."""
    register = "%" + name
    if register not in f.temps:
        f.temps.append(register)
    return register


def row(f, label, sources):
    """Prints "m: label" and each value times 10^6, rounded by the game's round. A source is a register, or
    (array register, index) for an element. The row reuses a few registers of its own, so a long table
    stays within a function's registers."""
    line, value, key, index, ignored = (fixed(f, n) for n in ("line", "value", "key", "index", "ignored"))
    link = {n: f.const("link", json.dumps(n)) for n in ("round", "string", "array_get", "show_debug_message")}
    f.body.append(f"  ldc {line}, {f.const('string', json.dumps('m: ' + label))}")
    for source in sources:
        if isinstance(source, tuple):
            f.body.append(f"  ldc {index}, {f.const('int32', source[1])}")
            f.body.append(f"  static_call {value}, {link['array_get']}, %self, {source[0]}, {index}")
            source = value
        f.body.append(f"  ldc {key}, {f.const('real', repr(SCALE))}")
        f.body.append(f"  mul {value}, {source}, {key}")
        f.body.append(f"  static_call {value}, {link['round']}, %self, {value}")
        f.body.append(f"  static_call {value}, {link['string']}, %self, {value}")
        f.body.append(f"  ldc {key}, {f.const('string', json.dumps(' '))}")
        f.body.append(f"  add {line}, {line}, {key}")
        f.body.append(f"  add {line}, {line}, {value}")
    f.body.append(f"  static_call {ignored}, {link['show_debug_message']}, %self, {line}")


def fields(f, label, obj, names):
    """The row of the object's fields."""
    row(f, label, [f.get(obj, n) for n in names])


def elements(f, label, array, count):
    """The row of the array's first count elements."""
    row(f, label, [(array, i) for i in range(count)])


def matrix_row(f, label, m, size):
    """The matrix's row-major `elements`."""
    elements(f, label, f.get(m, "elements"), size * size)


def expected(label, values):
    """The line the game prints for the model's values."""
    return "m: " + label + "".join(" %d" % round(float(v) * SCALE) for v in values)


def row_major(storage, size):
    """Column-major storage (element size*c + r is row r, column c) in the script's row-major order."""
    return [storage[size * c + r] for r in range(size) for c in range(size)]


def run_table(tessalune, ztpack, name, title, games, want):
    """Packs the games' functions as the create event of one object placed in a one-room game (the event ends
    the game), runs it without rendering and checks the printed "m: " lines equal `want`, in order."""
    event = ZtirFunction("table_create")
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
