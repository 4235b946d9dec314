#!/usr/bin/env python3
"""Packs the seed archives of effects_archive_fuzz with ztpack: a plain game (a filter definition, a red layer
with the filter, a script effect on another layer) and a hostile one (100,000 parameters, JSON nested 400 deep,
huge element and array counts, odd colour and number texts, repeated and unknown properties).

usage: make_effects_corpus.py ZTPACK OUTPUT_FOLDER"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from program_checks import run_ztpack  # noqa: E402

ztpack, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


def nested(depth):
    value = 1
    for _ in range(depth):
        value = {"n": [value]}
    return value


def project(name, effects, layer_effects):
    layers = [{"name": "layer_%d" % i, "type": "instances", "depth": i, "effect": e}
              for i, e in enumerate(layer_effects)]
    return {"name": name, "effects": effects,
            "rooms": [{"name": "rm_main", "width": 64, "height": 48, "layers": layers}]}


plain = project("Effects Seed", [{"name": "filter_invert", "definition": {
    "type": "filter", "parameters": [{"name": "g_Strength", "type": "float", "elements": 1, "default": 1},
                                     {"name": "g_Tex", "type": "sampler", "elements": 1, "options": "repeat|filter"}]}}],
    [{"type": "filter_invert", "props": [{"type": "float", "name": "g_Strength", "value": 0.5},
                                         {"type": "colour", "name": "g_Tint", "value": "#FF0000FF"}]},
     {"type": "effect_trace", "enabled": False}])

hostile = project("Effects Hostile", [
    {"name": "fx_many", "definition": {"type": "filter", "parameters": [0] * 100000}},
    {"name": "fx_deep", "definition": {"type": "effect", "parameters": [nested(200)]}},
    {"name": "fx_huge", "definition": {"type": "filter", "parameters": [
        {"name": "a", "type": "float", "elements": 2147483647, "arraysize": 2147483647, "defaults": [1, 2]},
        {"name": "b", "type": "int", "elements": -5, "min": [1], "max": 3},
        {"name": "c", "type": "bool", "elements": 65536, "arraysize": 1, "default": [True]},
        {"name": "d", "type": "sampler", "elements": 1, "options": "|||repeat||", "default": 7}]}}],
    [{"type": "fx_huge", "props": [{"type": "colour", "name": "c", "value": "#FFFFFFFFFFFFFFFFFF"},
                                   {"type": "colour", "name": "c", "value": "#"},
                                   {"type": "colour", "name": "c", "value": "red"},
                                   {"type": "float", "name": "a", "value": "1e400"},
                                   {"type": "float", "name": "a", "value": "nan"},
                                   {"type": "float", "name": "a", "value": "x.png"},
                                   {"type": "sampler", "name": "a", "value": ""}]},
     {"type": "fx_many"}, {"type": "fx_deep"}])

os.makedirs(out, exist_ok=True)
with tempfile.TemporaryDirectory() as work:
    for stem, p in (("plain", plain), ("hostile", hostile)):
        packed, _ = run_ztpack(ztpack, work, p, os.path.join(out, stem + ".wad"), "--cache",
                               os.path.join(work, "cache"), json_name=stem + ".json")
        if packed.returncode != 0:
            sys.exit(f"ztpack refused {stem}: {packed.stderr}")
