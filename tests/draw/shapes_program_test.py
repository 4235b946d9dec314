#!/usr/bin/env python3
"""The program plays a packed game whose create event calls every shape, primitive and figure builtin, reads
and sets the circle precision and provokes the binding's and the primitive begin's errors, and reaches
game_end: under --norendering, where drawing does nothing and the framework never sets the precision, and
under --headless, where the shapes reach the Null device and the framework start has set 24.

usage: shapes_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event, run_program  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def shapes_program(start_precision):
    p = create_event(arguments=11)  # room for the eleven arguments of draw_healthbar
    p.call("draw_get_circle_precision")
    p.print_value("precision at the first step", expected=start_precision)
    draw_everything(p, start_precision)
    return p


def draw_everything(p, start_precision):
    calls = (
        ("draw_point", [1, 2]), ("draw_point_colour", [1, 2, 255]), ("draw_point_color", [1, 2, 255]),
        ("draw_line", [0, 0, 10, 10]), ("draw_line_colour", [0, 0, 10, 10, 255, 65280]),
        ("draw_line_color", [0, 0, 10, 10, 255, 65280]), ("draw_line_width", [0, 0, 10, 10, 3]),
        ("draw_line_width_colour", [0, 0, 10, 10, 3, 255, 65280]), ("draw_line_width_color", [0, 0, 10, 10, 3, 1, 2]),
        ("draw_triangle", [0, 0, 10, 0, 0, 10, False]), ("draw_triangle_colour", [0, 0, 10, 0, 0, 10, 1, 2, 3, True]),
        ("draw_triangle_color", [0, 0, 10, 0, 0, 10, 1, 2, 3, False]), ("draw_rectangle", [10, 10, 20, 20, False]),
        ("draw_rectangle_colour", [10, 10, 20, 20, 1, 2, 3, 4, True]),
        ("draw_rectangle_color", [10, 10, 20, 20, 1, 2, 3, 4, False]), ("draw_circle", [32, 32, 20, False]),
        ("draw_circle_colour", [32, 32, 20, 1, 2, True]), ("draw_circle_color", [32, 32, 20, 1, 2, False]),
        ("draw_ellipse", [0, 0, 30, 10, True]), ("draw_ellipse_colour", [0, 0, 30, 10, 1, 2, False]),
        ("draw_ellipse_color", [0, 0, 30, 10, 1, 2, True]), ("draw_roundrect", [0, 0, 40, 30, False]),
        ("draw_roundrect_colour", [0, 0, 40, 30, 1, 2, True]), ("draw_roundrect_color", [0, 0, 40, 30, 1, 2, False]),
        ("draw_roundrect_ext", [0, 0, 40, 30, 8, 8, True]), ("draw_roundrect_colour_ext", [0, 0, 40, 30, 8, 8, 1, 2, False]),
        ("draw_roundrect_color_ext", [0, 0, 40, 30, 8, 8, 1, 2, True]), ("draw_arrow", [0, 0, 100, 0, 30]),
        ("draw_button", [0, 0, 20, 10, True]), ("draw_healthbar", [0, 0, 100, 10, 60, 1, 2, 3, 0, True, True]),
        ("draw_primitive_begin", [4]), ("draw_vertex", [0, 0]), ("draw_vertex_colour", [10, 0, 255, 1]),
        ("draw_vertex_color", [10, 0, 255, 1]), ("draw_vertex_texture", [0, 10, 0, 1]),
        ("draw_vertex_texture_colour", [10, 10, 1, 1, 255, 0.5]), ("draw_vertex_texture_color", [10, 10, 1, 1, 255, 0.5]),
        ("draw_primitive_end", []), ("draw_primitive_begin_texture", [5, -1]), ("draw_primitive_end", []),
    )
    for name, args in calls:
        p.call(name, *args)
    p.call("draw_get_circle_precision")
    p.print_value("unchanged by drawing", expected=start_precision)
    for precision, want in ((30, 28), (3, 4), (1000, 64)):
        p.call("draw_set_circle_precision", precision)
        p.call("draw_get_circle_precision")
        p.print_value("precision %d" % precision, expected=want)
    p.caught("texture that is no texture", lambda p: p.call("draw_primitive_begin_texture", 4, 99999), "message",
             expected="expected pointer")
    p.caught("arity", lambda p: p.call("draw_healthbar", 0, 0, 100, 10, 60, 1, 2, 3, 0, True), None,
             expected="at least 11 arguments required in call to 'draw_healthbar', got 10")
    p.caught("colour text", lambda p: p.call("draw_line_color", 0, 0, 1, 1, "red", 2), None,
             expected="argument 'col1' was invalid in call to 'draw_line_color': Error: unable to convert string \"red\" to integer")



def run_headless(p, name):
    """As run_program, with the Null device of a headless run instead of rendering off."""
    project = {
        "name": name.title() + " Check",
        "scripts": [{"source": name + ".zasm"}],
        "objects": [{"name": "obj_" + name, "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_" + name, "x": 0, "y": 0}]}]}],
    }
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, name + ".zasm"), "w") as f:
            f.write(p.text())
        packed, wad = run_ztpack(ztpack, folder, project, name + ".wad")
        check("packed headless", packed.returncode == 0, packed.stderr)
        if packed.returncode != 0:
            return
        run = subprocess.run([tessalune, "--headless", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                             env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})
        output = run.stdout + run.stderr
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        check("headless exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        check("headless lines", got == p.expected, "\n".join(got) + "\n" + output)


p = shapes_program(0)
run_program(p, "shapes", tessalune, ztpack)
headless = shapes_program(24)
run_headless(headless, "shapes")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines, twice" % len(p.expected))
