#!/usr/bin/env python3
"""The program runs a packed game whose create event builds, splits and mixes colours, sets the draw colour
and alpha, defines and reads lights and fills the highscore table, printing each result through
show_debug_message. HSV results come from Python's colorsys where it agrees with the single-precision
rule at the cases chosen; the rest are the worked values of the colour, light and highscore rules.

usage: colours_program_test.py TESSALUNE ZTPACK"""
import colorsys
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import create_event, run_program  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def hsv_colour(h, s, v):
    r, g, b = colorsys.hsv_to_rgb(h / 255, s / 255, v / 255)
    return round(r * 255) | round(g * 255) << 8 | round(b * 255) << 16


def hsv_parts(colour):
    r, g, b = colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF
    return [int(x * 255) for x in colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)]


p = create_event()
for args, want in (((255, 128, 0), 0x0080FF), ((300, -1, 256), 0xFFFFFF), ((-10, 0, 0), 0x0000F6)):
    p.call("make_colour_rgb", *list(args))
    p.print_value("rgb %s" % (args,), expected=want)
for args in ((0, 255, 255), (255, 255, 255), (85, 255, 255), (170, 255, 255), (0, 0, 128)):
    p.call("make_color_hsv", *list(args))
    p.print_value("hsv %s" % (args,), expected=hsv_colour(*args))
p.call("make_colour_hsv", 128, 128, 200)
p.print_value("hsv (128, 128, 200)", expected=0xC8C663)
for colour in (0x123456, 0x00FF00, 0x808080):
    for part, want in zip(("hue", "saturation", "value"), hsv_parts(colour)):
        p.call("colour_get_" + part, colour)
        p.print_value("%s %06X" % (part, colour), expected=want)
for args, want in (((0x0000FF, 0xFF0000, 0.5), 0x7F0080), ((0x0000FF, 0xFF0000, -0.1), 0xE70018),
                   ((0xFFFFFF, 0, 0.5), 0x808080)):
    p.call("merge_colour", *list(args))
    p.print_value("merge %s" % (args,), expected=want)
p.call("colour_get_red", -1)
p.print_value("red of -1", expected=255)

for alpha, want in ((0.5, "0.50"), (1.5, 1), (-3, 0)):
    p.call("draw_set_alpha", alpha)
    p.call("draw_get_alpha")
    p.print_value("alpha %s" % alpha, expected=want)
p.call("draw_set_alpha", 0.5)
p.call("draw_set_colour", 0x7F123456)
p.call("draw_get_colour")
p.print_value("draw colour", expected=0x123456)
p.call("draw_get_alpha")
p.print_value("alpha kept", expected="0.50")

p.caught("light 8", lambda p: p.call("draw_light_define_point", 8, 0, 0, 0, 10, 0xFFFFFF), "message",
         expected="Light index out of range - must be between 0 and 7 (inclusive)")
p.caught("light -1", lambda p: p.call("draw_light_define_direction", -1, 0, 0, 1, 0xFFFFFF), "message",
         expected="Light index out of range - must be between 0 and 7 (inclusive)")
p.caught("get 8", lambda p: p.call("draw_light_get", 8), "message",
         expected="draw_light_get() - light index out of range")
p.call("draw_light_get_ambient")
p.print_value("ambient before", expected=0)
p.call("draw_light_define_direction", 0, 0, 0, 2, 0xFFFFFF)
p.call("draw_light_get", 0, into="%b")
p.show_array("light 0", "%b", [False, 0, 0, 0, -1, 0, 4294967295])
p.call("draw_light_get", 6, into="%b")
p.show_array("light 6", "%b", [False, 1, 0, 0, 0, 0, 0])
p.call("draw_light_define_ambient", 0xFFFFFF)
p.call("draw_light_get_ambient")
p.print_value("ambient white", expected=-1)

p.caught("merge text", lambda p: p.call("merge_colour", 1, 2, "north"), None,
         expected="argument 'amount' was invalid in call to 'merge_colour': Error: unable to convert string \"north\" to number")
p.caught("arity", lambda p: p.call("make_colour_rgb", 1, 2), None,
         expected="at least 3 arguments required in call to 'make_colour_rgb', got 2")

for name, score in (("first", 50), ("best", 70), ("second", 50)):
    p.call("highscore_add", name, score)
for place, (name, score) in enumerate((("best", 70), ("first", 50), ("second", 50), ("<nobody>", 0))):
    p.call("highscore_name", place)
    p.print_value("name %d" % place, expected=name)
    p.call("highscore_value", place)
    p.print_value("value %d" % place, expected=score)
for place in (-1, 10):
    p.call("highscore_value", place)
    p.print_value("value %d" % place, expected=0)
p.call("highscore_name", 10)
p.print_value("name 10", expected="<nobody>")

run_program(p, "colours", tessalune, ztpack)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
