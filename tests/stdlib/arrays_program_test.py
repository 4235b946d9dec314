#!/usr/bin/env python3
"""The program runs a packed game whose create event calls the array builtins on small arrays, with script
functions as callbacks and comparators, and prints every result element by element through
show_debug_message; errors are caught and their messages printed. The expected lines are worked out here by
hand, and the shuffles by a model of RandomInt over the published WELL512a (well512a_oracle.py).

usage: arrays_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import create_event, run_program  # noqa: E402
from support.ztir_builder import NULL  # noqa: E402
from well512a_oracle import Well512a  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

# Callbacks and comparators, each f(a, b[, c]) with its arguments in %x, %y, %z.
CALLBACKS = """
.function walk_index ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %x
.temp %y
.block
  arginit %y, 1
  ret %y

.function is_even ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %x
.temp %t
.const #two real 2
.const #zero real 0
.const #yes bool true
.const #no bool false
.block
  arginit %x, 0
  ldc %t, #two
  mod %t, %x, %t
  ldc %x, #zero
  eq %t, %x
  bt @even
.block
  ldc %t, #no
  ret %t
.block @even
  ldc %t, #yes
  ret %t

.function sum_showing_index ztl
.params 3
.reg %self
.reg %other
.reg %global
.temp %x
.temp %y
.temp %z
.temp %t
.const #template string "m: reduce index {0}"
.const #sdm link "show_debug_message"
.block
  arginit %x, 0
  arginit %y, 1
  arginit %z, 2
  ldc %t, #template
  static_call %t, #sdm, %self, %t, %z
  add %x, %x, %y
  ret %x

.function show_call ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %x
.temp %y
.temp %t
.temp %m
.const #template string "m: callback {0} {1} self {2}"
.const #marker name "marker"
.const #sdm link "show_debug_message"
.block
  arginit %x, 0
  arginit %y, 1
  pget %m, %self, #marker
  ldc %t, #template
  static_call %t, #sdm, %self, %t, %x, %y, %m
  ret %x

.function tenfold_until_3 ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %x
.temp %t
.const #three real 3
.const #ten real 10
.const #stop string "stop at 3"
.block
  arginit %x, 0
  ldc %t, #three
  eq %x, %t
  bt @stop
.block
  ldc %t, #ten
  mul %x, %x, %t
  ret %x
.block @stop
  ldc %t, #stop
  throw %t

.function minus ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %x
.temp %y
.block
  arginit %x, 0
  arginit %y, 1
  sub %x, %x, %y
  ret %x

.function minus_half ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %x
.const #half real -0.5
.block
  ldc %x, #half
  ret %x

.function js_array_get_minus_one js
.reg %self
.reg %other
.reg %global
.temp %a
.temp %i
.temp %t
.const #one real 1
.const #minus real -1
.const #new_array link "@@NewArray@@"
.const #get link "array_get"
.block
  ldc %t, #one
  static_call %a, #new_array, %self, %t, %t
  ldc %i, #minus
  static_call %t, #get, %self, %a, %i
  ret %t
"""


p = create_event()
five = [0, 1, 2, 3, 4]

# Walks: the indexes array_map visits, in order.
for label, extra, visited in [
    ("walk -2", [-2], [3, 4]), ("walk 1,-5", [1, -5], [1, 0]), ("walk 9", [9], []),
    ("walk 1e12", [1e12], five), ("walk 0,2.9", [0, 2.9], [0, 1]), ("walk 0,0.5", [0, 0.5], []),
]:
    p.array(*five, into="%b")
    p.call("array_map", *["%b", "&walk_index"] + extra, into="%c")
    p.show_array(label, "%c", visited)

# Edits and copies.
p.array(1, 2, 3, into="%b")
p.call("array_insert", "%b", -1, "x")
p.show_array("insert -1", "%b", [1, 2, "x", 3])
p.array(1, 2, into="%b")
p.call("array_insert", "%b", 5, "x")
p.show_array("insert 5", "%b", [1, 2, 0, 0, 0, "x"])
p.array(*five, into="%b")
p.call("array_delete", "%b", 2, float("nan"))
p.show_array("delete 2,NaN", "%b", [3, 4])
p.array(*five, into="%b")
p.call("array_copy", "%b", 1, "%b", 0, 4)
p.show_array("copy up", "%b", [0, 0, 1, 2, 3])
p.array(*five, into="%b")
p.call("array_copy", "%b", 0, "%b", 1, 4)
p.show_array("copy down", "%b", [1, 2, 3, 4, 4])

# Equality within the real-comparison epsilon; the searches keep their own tolerance.
p.array(1, into="%b")
p.array(1.000001, into="%c")
p.call("array_equals", "%b", "%c")
p.print_value("equals default epsilon", expected=True)
p.call("math_set_epsilon", 0.0000001)
p.call("array_equals", "%b", "%c")
p.print_value("equals epsilon 1e-7", expected=False)
p.array(1, 1.00002, into="%b")
p.call("array_get_index", "%b", 1.00002)
p.print_value("get_index", expected=1)
p.call("math_set_epsilon", 0.001)
p.call("array_get_index", "%b", 1.00002)
p.print_value("get_index epsilon 0.001", expected=1)
p.call("math_set_epsilon", 0.00001)

# array_get(a, -1): an error on a script-language array, undefined on a JavaScript one.
p.array(1, 2, into="%b")
p.caught("get -1", lambda p: p.call("array_get", "%b", -1), "message", expected="index out of range")
p.call("js_array_get_minus_one")
p.print_value("js get -1", expected=None)

# Searches and callbacks.
p.array(1, 2, 3, into="%b")
p.array(3, 9, into="%c")
p.call("array_contains_ext", "%b", "%c", True)
p.print_value("contains_ext 3,9", expected=False)
p.array(3, 1, into="%c")
p.call("array_contains_ext", "%b", "%c", True)
p.print_value("contains_ext 3,1", expected=True)
p.call("array_reduce", "%b", "&sum_showing_index")
p.expected += ["m: reduce index 1", "m: reduce index 2"]
p.print_value("reduce", expected=6)
p.array(into="%b")
p.caught("reduce empty", lambda p: p.call("array_reduce", "%b", "&sum_showing_index"), "message",
         expected="index out of range")
p.array(1, 2, 3, 4, into="%b")
p.call("array_filter_ext", "%b", "&is_even")
p.print_value("filter_ext", expected=2)
p.show_array("filter_ext", "%b", [2, 4, 3, 4])
p.load("%t", 42)
p.body.append("  pset %%t, %%self, %s" % p.const("name", '"marker"'))
p.array(7, 8, into="%b")
p.call("array_foreach", "%b", "&show_call")
p.expected += ["m: callback 7 0 self 42", "m: callback 8 1 self 42"]
p.array(1, 2, 3, 4, into="%b")
p.caught("map_ext throws", lambda p: p.call("array_map_ext", "%b", "&tenfold_until_3"), None, expected="stop at 3")
p.show_array("map_ext kept", "%b", [10, 20, 3, 4])

# Ordering and sets.
for label, order, want in [("sort true", True, [1, 2, 3]), ("sort false", False, [3, 2, 1]), ("sort 1", 1, [1, 2, 3]),
                           ("sort 0", 0, [3, 2, 1]), ("sort minus", "&minus", [1, 2, 3]),
                           ("sort minus_half", "&minus_half", [3, 1, 2])]:
    p.array(3, 1, 2, into="%b")
    p.call("array_sort", "%b", order)
    p.show_array(label, "%b", want)
p.array(1, True, 2, into="%b")
p.call("array_unique", "%b", into="%c")
p.show_array("unique", "%c", [1, 2])
p.array(1, 2, 1, 3, 2, into="%b")
p.call("array_unique_ext", "%b")
p.print_value("unique_ext", expected=3)
p.show_array("unique_ext", "%b", [1, 2, 3, 3, 2])
p.array(1, 2, 2, 3, into="%b")
p.array(2, 3, 4, into="%c")
p.call("array_intersection", "%b", "%c", into="%c")
p.show_array("intersection", "%c", [2, 3])
p.array(1, into="%b")
p.caught("concat", lambda p: p.call("array_concat", "%b", 2), "message",
         expected="array_concat : argument is not an array")
p.array(NULL, into="%b")
p.caught("unique null", lambda p: p.call("array_unique", "%b"), "message", expected="REAL argument is null")

# One seed, the same permutation from both shuffles, as RandomInt over WELL512a draws it.
items = [10, 11, 12, 13, 14, 15, 16]
g = Well512a()
g.seed_fixed(99)
model = list(items)
for c in range(len(model), 0, -1):
    d = g.next() % c
    model[c - 1], model[d] = model[d], model[c - 1]
p.call("random_set_seed", 99, True)
p.array(*items, into="%b")
p.call("array_shuffle", "%b", into="%c")
p.show_array("shuffle", "%c", model)
p.call("random_set_seed", 99, True)
p.call("array_shuffle_ext", "%b")
p.show_array("shuffle_ext", "%b", model)

run_program(p, "arrays", tessalune, ztpack, CALLBACKS)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
