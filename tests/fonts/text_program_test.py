#!/usr/bin/env python3
"""The program plays a packed game whose create event measures and draws text with the built-in font under
--norendering: invalid UTF-8, a 4 MB string wrapped and unwrapped, NaN positions, scales and angles. The
run must print the measured values and end cleanly (the sanitizer build reports any fault).

usage: text_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import create_event, run_program  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
nan = float("nan")

p = create_event(arguments=13)  # room for the thirteen arguments of draw_text_ext_transformed_colour
# The built-in font: 8 pixels a character, 20 a line.
p.call("string_width", "AB")
p.print_value("width", expected=16)
p.call("string_height", "A\nB")
p.print_value("height", expected=40)
p.call("string_height_ext", "AB CD", 20, 20)
p.print_value("wrapped height", expected=40)
p.call("draw_get_font")
p.print_value("no font", expected=-1)
p.call("font_exists", "a")
p.print_value("string is no font", expected=False)
p.call("font_get_fontname", -1)
p.print_value("no font name", expected="")

stray = b"\x80\x80\xff\xc3"
for builtin, args in (
        ("draw_text", [nan, nan, stray]),
        ("draw_text_ext", [0, 0, stray, nan, nan]),
        ("draw_text_transformed", [nan, 0, "AB\nCD", nan, nan, nan]),
        ("draw_text_ext_transformed", [0, 0, stray + b" A B", -5, 0, 1, 1, 1e30]),
        ("draw_text_colour", [0, 0, "AB", 1, 2, 3, 4, nan]),
        ("draw_text_ext_transformed_colour", [nan, nan, "A\r\nB", 2147483647, 3, nan, 2, 90, 1, 2, 3, 4, 1])):
    p.call(builtin, *args)
p.call("string_width", stray)
p.print_value("stray bytes have no glyphs", expected=0)

p.call("string_repeat", "AB CD ", 700000, into="%b")
p.call("string_width", "%b")
p.print_value("4 MB width", expected=33600000)
p.call("string_height_ext", "%b", -1, 0)
p.print_value("4 MB a word a line", expected=20 * 1400000)
p.call("draw_text_ext", 0, 0, "%b", -1, 300)
p.call("draw_set_halign", 2)
p.call("draw_set_valign", 1)
p.call("draw_text", 0, 0, "%b")

run_program(p, "text", tessalune, ztpack)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
