#!/usr/bin/env python3
"""A script builds a flex-panel chain as a hostile one would, up to 100,000 levels deep (each new node inserted
at index 0 under the last), and the program ends cleanly: the insert one level past the limit raises its
script error, which the script catches and prints with the depth it reached, and the chain is left as it was.
A layout of the whole chain is done or refused with its script error (which one depends on the stack a level
of the layout takes in this build); a chain of 300 levels is laid out in every build. Run with rendering off.

usage: flexpanel_hostile_program_test.py TESSALUNE ZTPACK"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, check_child_peak, failures, pack_project, play_headless  # noqa: E402

tessalune, ztpack = sys.argv[1:3]


def chain(name, levels):
    """ZTIR text of a function that builds a chain of `levels` nodes below a new root, stopping at the first
    refused insert, prints "m: <name> depth <levels reached>" and the refusal's message, and returns the root."""
    return f"""
.function {name} ztl
.tryslots 1
.reg %self
.reg %other
.reg %global
.temp %root
.temp %parent
.temp %child
.temp %i
.temp %n
.temp %t
.temp %u
.temp %at
.temp %caught
.const #create link "flexpanel_create_node"
.const #insert link "flexpanel_node_insert_child"
.const #sdm link "show_debug_message"
.const #zero real 0.0
.const #one real 1.0
.const #count real {float(levels)}
.const #message name "message"
.const #depth string "m: {name} depth {{0}}"
.const #refused string "m: {name} refused {{0}}"
.block
  static_call %root, #create, %self
  mov %parent, %root
  ldc %i, #zero
  ldc %at, #zero
  try_enter 0
  b @loop
.block @loop handler @refused
  static_call %child, #create, %self
  static_call %t, #insert, %self, %parent, %child, %at
  mov %parent, %child
  ldc %t, #one
  add %i, %i, %t
  ldc %n, #count
  lt %i, %n
  bt @loop
  b @built
.block @refused catch %caught
  try_restore 0
  pget %u, %caught, #message
  ldc %t, #refused
  static_call %n, #sdm, %self, %t, %u
  b @built
.block @built
  ldc %t, #depth
  static_call %n, #sdm, %self, %t, %i
  ret %root
"""


MAIN = """
.function on_create ztl
.tryslots 1
.reg %self
.reg %other
.reg %global
.temp %root
.temp %t
.temp %u
.temp %w
.temp %caught
.const #long link "long_chain"
.const #short link "short_chain"
.const #layout link "flexpanel_calculate_layout"
.const #position link "flexpanel_node_layout_get_position"
.const #child link "flexpanel_node_get_child"
.const #sdm link "show_debug_message"
.const #game_end link "game_end"
.const #size real 100.0
.const #zero real 0.0
.const #width name "width"
.const #message name "message"
.const #laid string "m: long laid out"
.const #refused string "m: long layout refused {0}"
.const #shallow string "m: short width {0}"
.block
  static_call %root, #long, %self
  ldc %w, #size
  try_enter 0
  b @try
.block @try handler @caught
  static_call %t, #layout, %self, %root, %w, %w
  ldc %t, #laid
  static_call %u, #sdm, %self, %t
  b @short
.block @caught catch %caught
  try_restore 0
  pget %u, %caught, #message
  ldc %t, #refused
  static_call %u, #sdm, %self, %t, %u
  b @short
.block @short
  static_call %root, #short, %self
  static_call %t, #layout, %self, %root, %w, %w
  ldc %u, #zero
  static_call %t, #child, %self, %root, %u
  static_call %t, #position, %self, %t
  pget %u, %t, #width
  ldc %t, #shallow
  static_call %w, #sdm, %self, %t, %u
  ldc %t, #zero
  static_call %t, #game_end, %self, %t
  retv
"""

INSERT_REFUSAL = ("m: long_chain refused cannot insert child: the flexpanel tree would nest 1001 levels below its root, more "
                  "than 1000")
LAYOUT_REFUSAL = "m: long layout refused flexpanel tree nests 1000 levels below the node: too deep to lay out on the stack left"

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "hostile.zasm"), "w") as f:
        f.write(chain("long_chain", 100000) + chain("short_chain", 300) + MAIN)
    project = {
        "name": "Flexpanel Hostile",
        "scripts": [{"source": "hostile.zasm"}],
        "objects": [{"name": "obj_main", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_main", "x": 0, "y": 0}]}]}],
    }
    wad = pack_project(ztpack, folder, project, "hostile.wad")
    if wad:
        output, got = play_headless(tessalune, [wad], folder, folder)
        check_child_peak(512)
        want = [INSERT_REFUSAL, "m: long_chain depth 1000"]
        check("the chain stops at the limit", got[:2] == want, f"got {got}, want {want}")
        check("the long chain's layout", got[2:3] in (["m: long laid out"], [LAYOUT_REFUSAL]), f"got {got}")
        check("the short chain", got[3:] == ["m: short_chain depth 300", "m: short width 100"], f"got {got}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: " + " / ".join(got))
