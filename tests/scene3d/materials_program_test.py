#!/usr/bin/env python3
"""The program plays a packed game (scripts and one WGSL shader, sh_flat) whose create event makes,
configures, clones and destroys materials and prints every getter through show_debug_message; its step
event, three frames later, prints the material it kept in a global, after frames whose ends freed the
materials nobody held. Run with rendering off.

usage: materials_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import COLOUR_VERTEX_STAGE, check, failures, pack_project, play_and_compare  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


expected = []


def show(s, label, value, want):
    s.show(label, value)
    expected.append(f"m: {label} {want}")


def show_array(s, label, array, want):
    """One line per element: array_get through the builtin."""
    for i, w in enumerate(want):
        show(s, f"{label}[{i}]", s.call("array_get", array, float(i)), w)
    show(s, f"{label} length", s.call("array_length", array), len(want))


parts = []


def part():
    """A new function of the create event (a register file holds 255 temporaries), reading the kept
    material from its global."""
    s = ZtirFunction("materials_part%d" % len(parts))
    parts.append(s)
    return s, s.get("%global", "kept")


on_create = ZtirFunction("on_create")
create = on_create
stone = create.new("ZT3D_Material", "stone")
create.set("%global", "kept", stone)
create.set("%global", "frames", 0.0)
show(create, "name", create.method(stone, "getName"), "stone")
for getter, want in (("getBlendMode", 0), ("getZTestEnable", 1), ("getZWriteEnable", 1), ("getCullMode", 1),
                     ("getBlendModeSrc", 4), ("getBlendModeDest", 5), ("getStencilReadMask", -1),
                     ("getStencilFunc", 8), ("getZFunc", 4), ("getBlendEquation", 1), ("getLightingEnable", 1),
                     ("getFogEnable", 0)):
    show(create, getter, create.method(stone, getter), want)
show_array(create, "colour mask", create.method(stone, "getColorWriteEnable"), [1, 1, 1, 1])
show(create, "shader", create.method(stone, "getShader"), "undefined")

create, stone = part()
create.caught("no name", lambda s: s.new("ZT3D_Material"), "message" if False else None)
expected.append("m: no name at least 1 argument required in call to 'constructor', got 0")

create, stone = part()
create.method(stone, "setBlendMode", "@bm_add")
show(create, "add mode", create.method(stone, "getBlendMode"), 1)
show_array(create, "add factors", create.method(stone, "getBlendModeExtSepAlpha"), [4, 1, 4, 1])
create.method(stone, "setBlendMode", "@bm_reverse_subtract")
show(create, "reverse subtract reads", create.method(stone, "getBlendMode"), 1)
create.method(stone, "setBlendMode", "@bm_min")
show(create, "min reads", create.method(stone, "getBlendMode"), -1)
create.method(stone, "setBlendMode", "@bm_normal")
create.method(stone, "setBlendModeExt", 4.0, 1.0)
show(create, "ext mode", create.method(stone, "getBlendMode"), -1)
show_array(create, "ext factors", create.method(stone, "getBlendModeExtSepAlpha"), [4, 1, 4, 5])
create.method(stone, "setBlendModeExt", create.array(2.0, 3.0))
show_array(create, "from an array", create.method(stone, "getBlendModeExt"), [2, 3])
create.caught("one value", lambda s: s.method(stone, "setBlendModeExt", 2.0), "message")
expected.append("m: one value setBlendModeExt() - invalid array (must be 2 values)")
create, stone = part()
create.method(stone, "setBlendEquation", "@bm_eq_subtract")
show(create, "equation", create.method(stone, "getBlendEquation"), 2)
show_array(create, "equations", create.method(stone, "getBlendEquationSepAlpha"), [2, 1])
create.method(stone, "setColorWriteEnable", 1.0, 0.0, 1.0, 0.0)
show_array(create, "mask", create.method(stone, "getColorWriteEnable"), [1, 0, 1, 0])
create.method(stone, "setStencilReadMask", 255.0)
show(create, "read mask", create.method(stone, "getStencilReadMask"), 255)

create, stone = part()
create.method(stone, "setShader", "@sh_flat")
create.caught("shader -1", lambda s: s.method(stone, "setShader", -1.0), "message")
expected.append("m: shader -1 asset not found")
create.caught("shader x", lambda s: s.method(stone, "setShader", "x"), "message")
expected.append("m: shader x value was not an asset ref")
create.caught("shader -2", lambda s: s.method(stone, "setShader", -2.0), "message")
expected.append("m: shader -2 value was not an asset ref")

create.method(stone, "setFloat", "gloss", 0.5)
show(create, "gloss", create.method(stone, "getFloat", "gloss"), "0.50")
create.method(stone, "setFloatArray", "flat_colour", create.array(1.0, 0.5, 0.25, 1.0))
show_array(create, "colour", create.method(stone, "getFloatArray", "flat_colour"), ["1", "0.50", "0.25", "1"])
create.method(stone, "setInt", "zt_AlphaMode", 2.0)
create.method(stone, "setFloat", "zt_AlphaMode", 0.0)
show(create, "alpha mode as int", create.method(stone, "getInt", "zt_AlphaMode"), 0)
create.method(stone, "setTexture", "zt_BaseTexture", 99999.0)
show(create, "unusable texture", create.method(stone, "getTexture", "zt_BaseTexture"), -1)

create, stone = part()
copy = create.method(stone, "clone")
create.method(copy, "setCullMode", 2.0)
create.method(copy, "setName", "copy")
show(create, "original cull", create.method(stone, "getCullMode"), 1)
show(create, "copy cull", create.method(copy, "getCullMode"), 2)
show(create, "copy gloss", create.method(copy, "getFloat", "gloss"), "0.50")
show(create, "original name", create.method(stone, "getName"), "stone")

create, stone = part()
scrap = create.new("ZT3D_Material", "scrap")
create.method(scrap, "setCullMode", 2.0)
create.method(scrap, "destroy")
show(create, "destroyed name", create.method(scrap, "getName"), "")
show(create, "destroyed depth test", create.method(scrap, "getZTestEnable"), 0)
show(create, "destroyed cull", create.method(scrap, "getCullMode"), 0)

# The create event runs the parts in order.
for p_ in parts:
    on_create.call(p_.name)

# Three frames later the kept material still has what the script gave it.
step = ZtirFunction("on_step")
frames = step.arithmetic("add", step.get("%global", "frames"), 1.0)
step.set("%global", "frames", frames)
limit = step.operand(3.0)
step.body += [f"  lt {frames}, {limit}", "  bt @wait", ".block @go"]
kept = step.get("%global", "kept")
show(step, "kept name", step.method(kept, "getName"), "stone")
show(step, "kept cull", step.method(kept, "getCullMode"), 1)
show(step, "kept gloss", step.method(kept, "getFloat", "gloss"), "0.50")
show(step, "kept mode", step.method(kept, "getBlendEquation"), 2)
step.call("game_end", 0)
step_text = step.text().replace("  retv\n", "  retv\n.block @wait\n  retv\n")

project = {
    "name": "Materials Check",
    "scripts": [{"source": "materials.zasm"}],
    "shaders": [{"name": "sh_flat", "vertex": "sh_flat.vert.wgsl", "fragment": "sh_flat.frag.wgsl"}],
    "objects": [{"name": "obj_materials", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step", "function": "on_step"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_materials", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as folder:
    shutil.copy(COLOUR_VERTEX_STAGE, os.path.join(folder, "sh_flat.vert.wgsl"))
    shutil.copy(os.path.join(here, "data", "sh_flat.frag.wgsl"), folder)
    with open(os.path.join(folder, "materials.zasm"), "w") as f:
        f.write(on_create.text() + "\n" + "\n".join(p_.text() for p_ in parts) + "\n" + step_text)
    wad = pack_project(ztpack, folder, project, "materials.wad")
    if wad is not None:
        play_and_compare(tessalune, folder, wad, expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
