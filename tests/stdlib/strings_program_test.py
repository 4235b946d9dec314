#!/usr/bin/env python3
"""The program runs a packed game whose create event calls the string and type builtins on the examples of
their tables, with a script function as string_foreach's callback, and prints each result through
show_debug_message; errors are caught and their messages printed. The expected lines are worked out by hand
and, for string_format, by Python's own "%w.pf".

usage: strings_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import create_event, run_program  # noqa: E402
from support.ztir_builder import NULL  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

SHOW_CHARACTER = """
.function show_character ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %x
.temp %y
.temp %t
.const #template string "m: foreach {0} {1}"
.const #sdm link "show_debug_message"
.block
  arginit %x, 0
  arginit %y, 1
  ldc %t, #template
  static_call %t, #sdm, %self, %t, %x, %y
  retv
"""

p = create_event()

# Characters, positions and edits.
for label, builtin, args, want in [
    ("pos_ext", "string_pos_ext", ["", "abc", 2], 2),
    ("last_pos", "string_last_pos", ["", "abc"], 3),
    ("count", "string_count", ["aa", "aaaa"], 3),
    ("byte_at", "string_byte_at", ["abc", 10], 99),
    ("set_byte_at", "string_set_byte_at", ["abc", 2, 0], "a"),
    ("delete", "string_delete", ["abcdef", 3, -2], "adef"),
    ("delete past the end backwards", "string_delete", ["abc", 10, -1], "abc"),
    ("insert", "string_insert", ["X", "abc", 99], "abcX"),
    ("ansi_char", "ansi_char", [321], "A"),
    ("ord", "ord", ["€"], 8364),
    ("length", "string_length", [12.5], 5),
    ("upper", "string_upper", ["héllo"], "HÉLLO"),
    ("replace_all", "string_replace_all", ["aaaa", "aa", "b"], "bb"),
]:
    p.call(builtin, *args)
    p.print_value(label, expected=want)
p.caught("set_byte_at 4", lambda p: p.call("string_set_byte_at", "abc", 4, 65), "message",
         expected="string_set_byte_at : index beyond end of string")
p.call("chr", -1, into="%c")
p.call("string_byte_at", "%c", 1)
p.print_value("chr -1 byte", expected=127)
p.call("chr", 0x20AC, into="%c")
p.call("string_byte_length", "%c")
p.print_value("chr 20AC bytes", expected=3)
p.call("string_byte_at", "%c", 3)
p.print_value("chr 20AC last byte", expected=0xAC)

# A long text answers any character index, hopping forward and back, as Python's own indexing does; lengths
# and counts past the int32 range take its nearer end.
long_text = "aé€𝄞" * 100
p.call("string_repeat", "aé€𝄞", 100, into="%c")
for index in [399, 2, 400, 401, 1, 250, 249, 3]:
    p.call("string_ord_at", "%c", index)
    p.print_value("long ord_at %d" % index, expected=ord(long_text[index - 1]) if index <= len(long_text) else -1)
p.call("string_copy", "%c", 397, 5)
p.print_value("long copy", expected=long_text[396:401])
p.call("string_length", "%c")
p.print_value("long length", expected=len(long_text))
p.call("string_delete", "hello", 2, 2.0 ** 62)
p.print_value("delete 2^62", expected="h")
p.caught("repeat 2^31", lambda p: p.call("string_repeat", "ab", 2.0 ** 31), "message", expected="Invalid string length")

# Display text and formatting.
for label, args, want in [
    ("string 1.5", [1.5], "1.50"), ("string 2", [2.0], "2"), ("string 0.001", [0.001], "0.00"),
    ("string -0.5", [-0.5], "-0.50"), ("string 1e19", [1e19], "10000000000000000000.00"),
    ("string doubled braces", ["{{0}}", 7], "{0}"), ("string one argument", ["{{"], "{{"),
]:
    p.call("string", *args)
    p.print_value(label, expected=want)
p.array(2, into="%b")
p.array(1, "a", "%b", into="%c")
p.call("string", "%c")
p.print_value("string array", expected='[ 1,"a",[ 2 ] ]')
for value, total, decimals in [(3.14159, 5, 2), (-1.5, 1, 1), (7, 0, 0), (2.675, 3, 2), (1e10 / 3, 2, 4)]:
    precision = max(decimals, 0)
    width = max(total, 0) + precision + (1 if decimals > 0 else 0)
    p.call("string_format", value, total, decimals)
    p.print_value("format %r %d %d" % (value, total, decimals), expected="%*.*f" % (width, precision, value))

# Splitting, joining and walking.
p.call("string_split", "a,,b", ",", False, 1, into="%c")
p.show_array("split", "%c", ["a", ",b"])
p.array("ab", "a", into="%b")
p.call("string_split_ext", "ab", "%b", into="%c")
p.show_array("split_ext", "%c", ["", ""])
p.array("a", "b", "c", into="%b")
p.call("string_join_ext", "-", "%b", 2, -2)
p.print_value("join_ext", expected="c-b")
p.call("string_foreach", "héllo", "&show_character", 3, -2)
p.expected += ["m: foreach l 3", "m: foreach é 2"]

# Types.
for label, builtin, args, want in [
    ("is_nan abc", "is_nan", ["abc"], True), ("is_nan null", "is_nan", [NULL], False),
    ("bool 0.5", "bool", [0.5], False), ("typeof", "typeof", [1.5], "number"),
    ("typeof array", "typeof", ["%b"], "array"), ("is_undefined", "is_undefined", [None], True),
]:
    p.call(builtin, *args)
    p.print_value(label, expected=want)
p.caught("ptr null", lambda p: p.call("ptr", NULL), "message", expected="PTR argument incorrect type null")
p.call("instanceof", "%self")
p.print_value("instanceof self", expected="instance")
p.call("typeof", "%self")
p.print_value("typeof self", expected="struct")

run_program(p, "strings", tessalune, ztpack, SHOW_CHARACTER)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
