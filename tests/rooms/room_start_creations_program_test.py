#!/usr/bin/env python3
"""Placed instances with and without creation code and pre-creation code, made when the room starts: one
instance after another, in placement order, each gets its pre-create event, its pre-creation code, its create
event and then its creation code; the room's creation code runs after every instance's. Every event and code
prints its name and the id it runs for; the lines must come in exactly that order.

usage: room_start_creations_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import failures  # noqa: E402
from stdlib_program import create_event, check_printed_lines  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def labelled(name, label, ends=False):
    """An event that prints its label and the id of self; `ends` makes it end the game afterwards."""
    event = create_event(name, ends=ends)
    if ends:
        event.load("%r", "-")
    else:
        event.get("%self", "id", into="%r")
    event.print_value(label)
    return event


functions = [labelled("on_pre_create", "pre-create"), labelled("on_create", "create"),
             labelled("pre_code", "pre-creation code"), labelled("code", "creation code"),
             labelled("room_code", "room code", ends=True)]

# (pre-creation code, creation code) of each placed instance, in placement order.
codes = [(None, None), (None, "code"), ("pre_code", None), ("pre_code", "code"), (None, None)]
instances = []
expected = []
for k, (pre, code) in enumerate(codes):
    instance = {"object": "obj_placed", "x": k, "y": 0, "id": 100001 + k}
    if pre:
        instance["pre_creation_code"] = pre
    if code:
        instance["creation_code"] = code
    instances.append(instance)
    ref = "ref instance %d" % (100001 + k)
    expected.append("m: pre-create " + ref)
    if pre:
        expected.append("m: pre-creation code " + ref)
    expected.append("m: create " + ref)
    if code:
        expected.append("m: creation code " + ref)
expected.append("m: room code -")

project = {
    "name": "Room Start Creations Check",
    "scripts": [{"source": "creations.zasm"}],
    "objects": [{"name": "obj_placed", "visible": False,
                 "events": [{"event": "ev_pre_create", "function": "on_pre_create"},
                            {"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_code",
               "layers": [{"name": "Instances", "type": "instances", "instances": instances}]}],
}

check_printed_lines(tessalune, ztpack, project, "creations.zasm", "".join(fn.text() for fn in functions), expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
