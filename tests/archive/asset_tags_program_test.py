#!/usr/bin/env python3
"""Asset tags through the real program: ztpack writes a game whose TAGS chunk tags objects, a room and a
script; a start-up function calls the asset, tag and handle builtins and logs each answer, which must be what
the tag rules give by hand. A second archive's tags add to the first one's; a TAGS chunk of another version
ends the load with exit code 1."""
import json
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402

tessalune, ztpack, make_wad = sys.argv[1], sys.argv[2], sys.argv[3]

# Each call: (label, builtin, arguments). Arguments: ("s", text), ("i", int32), ("r", real), ("g", global name)
# or ("a", [arguments]) for an array.
S = lambda t: ("s", t)  # noqa: E731
I = lambda n: ("i", n)  # noqa: E731
G = lambda n: ("g", n)  # noqa: E731
A = lambda *xs: ("a", list(xs))  # noqa: E731
CALLS = [
    ("enemies", "tag_get_assets", [S("enemy")]),
    ("enemies or utilities", "tag_get_assets", [A(S("enemy"), I(5), S("util"))]),
    ("tags of obj_enemy", "asset_get_tags", [G("obj_enemy")]),
    ("tags of scr_tagged by name", "asset_get_tags", [S("scr_tagged")]),
    ("has all", "asset_has_tags", [G("obj_enemy"), A(S("enemy"), S("zzz"))]),
    ("has any", "asset_has_any_tag", [G("obj_enemy"), A(S("enemy"), S("zzz"))]),
    ("add a b a", "asset_add_tags", [G("obj_wall"), A(S("a"), S("b"), S("a"))]),
    ("add a b a again", "asset_add_tags", [G("obj_wall"), A(S("a"), S("b"), S("a"))]),
    ("add empty", "asset_add_tags", [G("obj_wall"), A(S(""))]),
    ("add number", "asset_add_tags", [G("obj_wall"), I(4)]),
    ("tags of obj_wall", "asset_get_tags", [S("obj_wall")]),
    ("remove solid", "asset_remove_tags", [G("obj_wall"), S("solid")]),
    ("tags of obj_wall after removal", "asset_get_tags", [G("obj_wall")]),
    ("clear", "asset_clear_tags", [G("obj_wall")]),
    ("clear again", "asset_clear_tags", [G("obj_wall")]),
    ("remove from untagged", "asset_remove_tags", [G("rm_two"), S("level1")]),
    ("add to number 2", "asset_add_tags", [I(2), S("num")]),
    ("tags of number 2", "asset_get_tags", [I(2)]),
    ("tags of object 2", "asset_get_tags", [I(2), I(0)]),
    ("tags of object 0", "asset_get_tags", [I(0), I(0)]),
    ("objects", "asset_get_ids", [I(0)]),
    ("type 14", "asset_get_ids", [I(14)]),
    ("index of obj_wall", "asset_get_index", [S("obj_wall")]),
    ("index of nothing", "asset_get_index", [S("nothing")]),
    ("type of rm_one", "asset_get_type", [S("rm_one")]),
    ("type of obj_boss", "asset_get_type", [G("obj_boss")]),
    ("type of scr_tagged", "asset_get_type", [S("scr_tagged")]),
    ("parse object handle", "handle_parse", [S("ref object obj_wall and more")]),
    ("parse with the wrong kind", "handle_parse", [S("ref room obj_wall")]),
    ("parse room handle is rm_two", "handle_parse", [S("ref room rm_two")], ("same", "rm_two")),
    ("index of rm_two is rm_two", "asset_get_index", [S("rm_two")], ("same", "rm_two")),
    ("first room tagged level1 is rm_one", "tag_get_asset_ids", [S("level1"), I(3)], ("first", "rm_one")),
    ("objects tagged boss", "tag_get_asset_ids", [S("boss"), I(0)]),
    ("rooms tagged enemy", "tag_get_asset_ids", [S("enemy"), I(3)]),
]

# What the tag rules give. Sets where the store's order is not fixed.
EXPECTED = {
    "enemies": {"obj_enemy", "obj_boss"},
    "enemies or utilities": {"obj_enemy", "obj_boss", "scr_tagged"},
    "tags of obj_enemy": '[ "enemy","flying" ]',
    "tags of scr_tagged by name": '[ "util" ]',
    "has all": "0",
    "has any": "1",
    "add a b a": "1",
    "add a b a again": "0",
    "add empty": "0",
    "add number": "0",
    "tags of obj_wall": '[ "solid","a","b" ]',
    "remove solid": "1",
    "tags of obj_wall after removal": '[ "b","a" ]',
    "clear": "1",
    "clear again": "1",
    "remove from untagged": "0",
    "add to number 2": "1",
    "tags of number 2": '[ "num" ]',
    "tags of object 2": '[ "enemy","boss" ]',
    "tags of object 0": '[ "enemy","flying" ]',
    "objects": "[ ref object obj_enemy,ref object obj_wall,ref object obj_boss ]",
    "type 14": "[  ]",
    "index of obj_wall": "ref object obj_wall",
    "index of nothing": "-1",
    "type of rm_one": "3",
    "type of obj_boss": "0",
    "type of scr_tagged": "6",
    "parse object handle": "ref object obj_wall",
    "parse with the wrong kind": "-1",
    "parse room handle is rm_two": "1",
    "index of rm_two is rm_two": "1",
    "first room tagged level1 is rm_one": "1",
    "objects tagged boss": "[ ref object obj_boss ]",
    "rooms tagged enemy": "[  ]",
}


def zasm(calls):
    """main, run at start-up: each call's answer logged as "tags: LABEL = {0}"."""
    consts, lines = [], []

    def const(kind, value):
        text = f"{kind} {json.dumps(value) if isinstance(value, str) else value}"
        if text not in consts:
            consts.append(text)
        return f"#{consts.index(text)}"

    def load(reg, arg, depth=0):
        kind, value = arg
        if kind == "s":
            lines.append(f"  ldc {reg}, {const('string', value)}")
        elif kind == "i":
            lines.append(f"  ldc {reg}, {const('int32', value)}")
        elif kind == "g":
            lines.append(f"  pget {reg}, %global, {const('name', value)}")
        else:
            regs = [f"%e{depth}_{k}" for k in range(len(value))]
            for r, element in zip(regs, value):
                load(r, element, depth + 1)
            lines.append(f"  pget %f, %global, {const('name', '@@ZTL_NewArray@@')}")
            lines.append(f"  call {reg}, %f, %self{''.join(', ' + r for r in regs)}")

    for label, builtin, args, *compare in calls:
        regs = [f"%a{k}" for k in range(len(args))]
        for r, arg in zip(regs, args):
            load(r, arg)
        lines.append(f"  pget %f, %global, {const('name', builtin)}")
        lines.append(f"  call %t, %f, %self{''.join(', ' + r for r in regs)}")
        if compare:
            # Logged as whether the answer (or its first element) is the object the global holds.
            how, name = compare[0]
            if how == "first":
                lines.append(f"  ldc %u, {const('int32', 0)}")
                lines.append("  igetz %t, %self, %t, %u")
            lines.append(f"  pget %u, %global, {const('name', name)}")
            lines.append("  eq %t, %u")
            lines.append("  movcc %t")
        lines.append(f"  ldc %l, {const('string', 'tags: ' + label + ' = {0}')}")
        lines.append(f"  pget %f, %global, {const('name', 'show_debug_message')}")
        lines.append("  call %u, %f, %self, %l, %t")
    temps = ["%f", "%t", "%u", "%l"] + [f"%a{k}" for k in range(4)] + \
        [f"%e{d}_{k}" for d in range(2) for k in range(4)]
    return "\n".join([".startup main", ".function main ztl", ".reg %self", ".reg %other", ".reg %global"] +
                     [f".temp {t}" for t in temps] + [f".const {c}" for c in consts] + [".block"] + lines +
                     ["  retv", "", ".function scr_tagged ztl", ".regs 3", ".block", "  retv", ""])


PROJECT = {
    "name": "Tags",
    "scripts": [{"source": "main.zasm"}],
    "objects": [{"name": "obj_enemy"}, {"name": "obj_wall"}, {"name": "obj_boss"}],
    "rooms": [{"name": "rm_one", "width": 64, "height": 64}, {"name": "rm_two", "width": 64, "height": 64}],
    "tags": {"obj_enemy": ["enemy", "flying"], "obj_wall": ["solid"], "obj_boss": ["enemy", "boss"],
             "rm_one": ["level1"], "scr_tagged": ["util"]},
}


def pack(folder, calls):
    with open(os.path.join(folder, "main.zasm"), "w") as f:
        f.write(zasm(calls))
    r, wad = run_ztpack(ztpack, folder, PROJECT, "game.wad")
    if r.returncode != 0:
        print(r.stderr)
        sys.exit(1)
    return wad


def run(*wads):
    args = [tessalune, "--noloop"] + [f"--wad={w}" for w in wads]
    return subprocess.run(args, capture_output=True, text=True, timeout=60)


def answers(output):
    got = {}
    for line in output.splitlines():
        if line.startswith("tags: "):
            label, _, value = line[len("tags: "):].partition(" = ")
            got[label] = value
    return got


def names(text):
    """The names in a logged array of strings."""
    inner = text.strip()[1:-1].strip()
    return {part.strip().strip('"') for part in inner.split(",")} if inner else set()


with tempfile.TemporaryDirectory() as folder:
    wad = pack(folder, CALLS)
    r = run(wad)
    check("tagged game runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    got = answers(r.stdout + r.stderr)
    for label, *_ in CALLS:
        want = EXPECTED[label]
        have = got.get(label, "<not logged>")
        if isinstance(want, set):
            check(label, names(have) == want and have.count(",") == len(want) - 1, f"got {have}, want {want}")
        else:
            check(label, have == want, f"got {have!r}, want {want!r}")

    # A second archive's tags add to the first one's (indexes are the game's: obj_enemy is object 0).
    extra = os.path.join(folder, "extra.wad")
    subprocess.run([make_wad, extra, "tags:0:0:boss,enemy", "tags:3:1:level2"], check=True, capture_output=True)
    r = run(wad, extra)
    got = answers(r.stdout + r.stderr)
    check("merged tags of obj_enemy", got.get("tags of obj_enemy") == '[ "enemy","flying","boss" ]', str(got))
    check("merged objects", got.get("objects tagged boss") == "[ ref object obj_enemy,ref object obj_boss ]" or
          got.get("objects tagged boss") == "[ ref object obj_boss,ref object obj_enemy ]", str(got))

    # A TAGS chunk of version 2: the line at level 2, the loader's lines, exit code 1, and no start-up.
    with open(wad, "rb") as f:
        data = bytearray(f.read())
    p = 8
    while data[p:p + 4] != b"TAGS":
        p += 8 + struct.unpack_from("<I", data, p + 4)[0] if data[p] != 0 else 1
    struct.pack_into("<i", data, p + 8, 2)
    v2 = os.path.join(folder, "v2.wad")
    with open(v2, "wb") as f:
        f.write(data)
    r = run(v2)
    lines = r.stderr.splitlines()
    check("version 2 exits 1", r.returncode == 1, f"exit {r.returncode}")
    check("version 2 lines", lines[-3:] == ["unknown TAGS_VERSION:2 expected:1", "Handler failed to parse chunk with ID: TAGS",
                                            "WAD loading failed, process exiting."], r.stderr)
    check("version 2 runs nothing", not answers(r.stdout + r.stderr), r.stdout)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"asset tags: {len(CALLS)} answers as the tag rules give, merged archives, version 2 refused")
