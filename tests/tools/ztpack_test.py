#!/usr/bin/env python3
"""ztpack end to end: a project file goes in, and the archive that comes out, read back by the independent
reader in wad_records.py, must say what the project file says (names resolved to indexes, defaults filled
in). Then a table of broken projects: each gives exit status 1, one error line naming the file, the field
and the reason, and no archive.

usage: ztpack_test.py ZTPACK ZTASM DEMO_PROJECT DEMO_WAD"""
import copy
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import pack_file  # noqa: E402
import wad_records  # noqa: E402

ztpack, ztasm, demo_project, demo_wad = sys.argv[1:5]
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


# Event names and their (type, subtype), typed from the event numbering tables.
EVENT_TYPES = {"ev_create": 0, "ev_destroy": 1, "ev_alarm": 2, "ev_step": 3, "ev_collision": 4, "ev_keyboard": 5,
               "ev_mouse": 6, "ev_other": 7, "ev_draw": 8, "ev_keypress": 9, "ev_keyrelease": 10,
               "ev_trigger": 11, "ev_cleanup": 12, "ev_gesture": 13, "ev_pre_create": 14}
EVENT_SUBTYPES = {"ev_step_normal": (3, 0), "ev_step_begin": (3, 1), "ev_step_end": (3, 2),
                  "ev_room_start": (7, 4), "ev_game_end": (7, 3), "ev_user3": (7, 13), "ev_left_press": (6, 4),
                  "ev_gesture_tap": (13, 0), "ev_global_gesture_rotate_end": (13, 76),
                  "ev_joystick2_button8": (6, 43), "ev_gui": (8, 64), "ev_outside_view7": (7, 47),
                  "ev_web_async": (7, 62)}


def load_json(path):
    """Project files may hold // and /* */ comments and trailing commas; strip them outside strings."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    out, i, in_string = [], 0, False
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
            continue
        elif text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        else:
            out.append(c)
        i += 1
    return json.loads(re.sub(r",(\s*[}\]])", r"\1", "".join(out)))


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def colour(v, default):
    if v is None:
        return default
    return int(v, 16) if isinstance(v, str) else v


def assemble(source, folder):
    out = os.path.join(folder, os.path.basename(source) + ".ztir")
    subprocess.run([ztasm, source, "-o", out], check=True, capture_output=True)
    with open(out, "rb") as f:
        return f.read()


def zasm_functions(source):
    """The functions a ZTIR text defines, in order."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    return [m.group(1) if m.group(1) is not None else m.group(2)
            for m in re.finditer(r'^\.function\s+(?:"([^"]*)"|(\S+))', text, re.M)]


def expected_archive(project, folder, scratch, module_functions):
    """What the archive must hold for a project, worked out from the project file's documented meaning."""
    scripts, functions = [], {}
    for entry in project.get("scripts", []):
        if "source" in entry:
            path = os.path.join(folder, entry["source"])
            names, module = zasm_functions(path), assemble(path, scratch)
        else:
            path = os.path.join(folder, entry["module"])
            names = module_functions[entry["module"]]
            with open(path, "rb") as f:
                module = f.read()
        for k, name in enumerate(names):
            functions[name] = len(scripts)
            scripts.append({"name": name, "module": module if k == 0 else None})

    def fn(name):
        return -1 if name is None else functions[name]

    objects_by_name = {o["name"]: i for i, o in enumerate(project.get("objects", []))}

    def obj(name):
        return -1 if name is None else objects_by_name[name]

    sprite_names = [sp["name"] for sp in project.get("sprites", [])]

    def sprite(ref):
        """A sprite named by the project, or an archive index as given."""
        return sprite_names.index(ref) if isinstance(ref, str) else ref

    objects = []
    for o in project.get("objects", []):
        events = []
        for e in o.get("events", []):
            if e["event"] in EVENT_SUBTYPES:
                t, s = EVENT_SUBTYPES[e["event"]]
            else:
                t = EVENT_TYPES[e["event"]]
                s = e.get("subtype", 0)
                if isinstance(s, str):
                    s = EVENT_SUBTYPES[s][1]
                if t == 4:
                    s = obj(e["other"])
            events.append({"subtype": s, "type": t, "script": fn(e["function"])})
        objects.append({"name": o["name"], "parent": obj(o.get("parent")), "persistent": o.get("persistent", False),
                        "visible": o.get("visible", True), "events": events, "solid": o.get("solid", False),
                        "sprite": sprite(o.get("sprite", -1)), "mask": sprite(o.get("mask", -1))})

    # Instance ids: the given ones, then the next ids after the largest (at least 100000) in file order.
    placed = [i for r in project["rooms"] for l in r.get("layers", []) for i in l.get("instances", [])]
    next_id = max([100000] + [i["id"] + 1 for i in placed if "id" in i])
    ids = {}
    for k, i in enumerate(placed):
        if "id" in i:
            ids[k] = i["id"]
        else:
            ids[k] = next_id
            next_id += 1
    given_layer_ids = [l["id"] for r in project["rooms"] for l in r.get("layers", []) if "id" in l]
    next_layer = max([0] + given_layer_ids) + 1

    rooms, k = [], 0
    for r in project["rooms"]:
        room = {"name": r["name"], "creationCode": fn(r.get("creationCode")), "width": r["width"],
                "height": r["height"], "persistent": r.get("persistent", False),
                "enableViews": r.get("enableViews", False), "clearDisplayBuffer": r.get("clearDisplayBuffer", True),
                "clearViewportBackground": r.get("clearViewportBackground", False), "views": [], "instances": [],
                "layers": [], "components": []}
        for v in r.get("views", []):
            view = {"visible": v.get("visible", False)}
            for key in ["xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport", "hborder",
                        "vborder", "hspeed", "vspeed"]:
                view[key] = v.get(key, 0)
            view["object"] = obj(v.get("object"))
            room["views"].append(view)
        for l in r.get("layers", []):
            if "id" in l:
                layer_id = l["id"]
            else:
                layer_id, next_layer = next_layer, next_layer + 1
            layer = {"name": l["name"], "id": layer_id, "depth": l.get("depth", 0), "x": f32(l.get("x", 0)),
                     "y": f32(l.get("y", 0)), "hspeed": f32(l.get("hspeed", 0)), "vspeed": f32(l.get("vspeed", 0)),
                     "visible": l.get("visible", True), "components": []}
            if l["type"] == "instances":
                layer["type"] = 2
                layer["instances"] = []
                for i in l.get("instances", []):
                    iid = ids[k]
                    k += 1
                    layer["instances"].append(iid)
                    room["instances"].append({
                        "name": i.get("name", f"inst_{iid}"), "x": i["x"], "y": i["y"], "object": obj(i["object"]),
                        "id": iid, "creation_code": fn(i.get("creation_code")),
                        "xscale": f32(i.get("xscale", 1)), "yscale": f32(i.get("yscale", 1)),
                        "image_speed": f32(i.get("image_speed", 1)), "image_index": i.get("image_index", 0),
                        "colour": colour(i.get("colour"), 0xFFFFFFFF), "angle": f32(i.get("angle", 0)),
                        "pre_creation_code": fn(i.get("pre_creation_code"))})
            elif l["type"] == "tilemap":
                layer["type"] = 4
                cells = [colour(t, 0) for t in l.get("tiles", [])]
                size = l.get("width", 0) * l.get("height", 0)
                tileset = l.get("tileset", -1)
                layer["tilemap"] = {
                    "tileset": [t["name"] for t in project.get("tilesets", [])].index(tileset)
                    if isinstance(tileset, str) else tileset,
                    "width": l.get("width", 0), "height": l.get("height", 0), "cells": cells + [0] * (size - len(cells))}
            else:
                layer["type"] = 1
                layer["background"] = {
                    "visible": l.get("background_visible", True), "foreground": l.get("foreground", False),
                    "sprite": sprite(l.get("sprite", -1)), "htiled": l.get("htiled", False), "vtiled": l.get("vtiled", False),
                    "stretch": l.get("stretch", False), "colour": colour(l.get("colour"), 0xFFFFFFFF),
                    "image_index": f32(l.get("image_index", 0)), "image_speed": f32(l.get("image_speed", 1)),
                    "speed_type": l.get("speed_type", 0)}
            room["layers"].append(layer)
        rooms.append(room)

    room_index = {r["name"]: i for i, r in enumerate(project["rooms"])}
    order = [room_index[n] for n in project.get("room_order", [r["name"] for r in project["rooms"]])]
    first = room_index[project["first_room"]] if "first_room" in project else order[0]
    last_id = next_id - 1
    prj = {"name": project["name"], "first_room": first,
           "width": project.get("width", rooms[first]["width"]), "height": project.get("height", rooms[first]["height"]),
           "string_lists": [[], []], "last_instance_id": project.get("last_instance_id", last_id), "room_order": order}

    opts = project.get("options", {})
    fw_in = opts.get("framework", {})
    fw = {name: fw_in.get(name, name == "showCursor") for name in wad_records.FRAMEWORK_FLAGS}
    fw.update({"drawColour": colour(fw_in.get("drawColour"), 0xFFFFFF), "scale": fw_in.get("scale", 1),
               "windowColour": colour(fw_in.get("windowColour"), 0), "displayName": fw_in.get("displayName", project["name"]),
               "versionMajor": fw_in.get("versionMajor", 1), "versionMinor": fw_in.get("versionMinor", 0),
               "versionBuild": fw_in.get("versionBuild", 0), "versionRevision": fw_in.get("versionRevision", 0),
               "sleepMargin": fw_in.get("sleepMargin", 0), "gameSpeed": fw_in.get("gameSpeed", 60)})
    options = {"version": 2, "switches": opts.get("switches", [False, True, False, False, False]),
               "lift_sandbox": opts.get("lift_sandbox", False), "framework": fw,
               "core": {"config": opts.get("core", {}).get("config", "Default")}}

    # Tags name functions (asset type 6), objects (0) and rooms (3) by index, in the order the file lists them.
    kinds = [(functions, 6), (objects_by_name, 0), (room_index, 3)]
    tags = [{"reserved": 0, "type": next(t for names, t in kinds if name in names),
             "index": next(names[name] for names, t in kinds if name in names), "tags": texts}
            for name, texts in project.get("tags", {}).items()]
    chunks = ["OBJT", "OPTN", "PRJT", "ROOM", "SCPT", "STRG"] + (["TAGS"] if tags else [])
    # The resource kinds' own chunks; their records are checked by each kind's tests.
    for key, kind_chunks in (("sprites", ["SPRT"]), ("tilesets", ["BGND"]), ("fonts", ["FONT"]),
                             ("embedded_images", ["EMBI"]), ("sounds", ["SOND", "AGRP", "AUDO"])):
        if project.get(key):
            chunks += kind_chunks
    if any(project.get(key) for key in ("sprites", "tilesets", "fonts", "embedded_images")):
        chunks += ["TPAG", "TXTR", "TGIN"]

    return {"chunks": sorted(chunks), "project": [prj], "options": [options], "scripts": scripts,
            "objects": objects, "rooms": rooms, "tags": tags}


def compare(name, actual, expected, path=""):
    if isinstance(expected, dict) and isinstance(actual, dict):
        for key in sorted(set(expected) | set(actual)):
            compare(name, actual.get(key, "<absent>"), expected.get(key, "<absent>"), f"{path}.{key}")
    elif isinstance(expected, list) and isinstance(actual, list) and len(expected) == len(actual):
        for i, (a, e) in enumerate(zip(actual, expected)):
            compare(name, a, e, f"{path}[{i}]")
    else:
        shown = (lambda v: f"{len(v)} bytes" if isinstance(v, bytes) else repr(v))
        check(f"{name}{path}", actual == expected, f"archive has {shown(actual)}, project says {shown(expected)}")


def run_ztpack(project_path, out):
    return pack_file(ztpack, project_path, out, timeout=60)


# A project that uses every field ztpack writes.
BALL = """
.function ball_create ztl
.regs 3
.block
  retv
.function ball_step ztl
.regs 3
.block
  retv
.function ball_hit ztl
.regs 3
.block
  retv
"""
ROOMS = """
.function "room_one_setup" ztl
.regs 3
.block
  retv
.function inst_setup ztl
.regs 3
.block
  retv
"""
READY = """
.function ready_made ztl
.regs 3
.block
  retv
"""

FULL = {
    "name": "Fixture",
    "width": 800,
    "height": 600,
    "first_room": "rm_two",
    "room_order": ["rm_two", "rm_one"],
    "last_instance_id": 200500,
    "scripts": [{"source": "code/ball.zasm"}, {"source": "code/rooms.zasm"}, {"module": "code/ready.ztir"}],
    "objects": [
        {"name": "obj_base", "events": [
            {"event": "ev_create", "function": "ball_create"},
            {"event": "ev_step", "subtype": "ev_step_end", "function": "ball_step"},
            {"event": "ev_step_begin", "function": "ball_step"},
            {"event": "ev_alarm", "subtype": 11, "function": "ready_made"},
            {"event": "ev_keyboard", "subtype": 65, "function": "ball_step"},
            {"event": "ev_collision", "other": "obj_wall", "function": "ball_hit"},
            {"event": "ev_user3", "function": "ball_step"},
            {"event": "ev_left_press", "function": "ball_step"},
            {"event": "ev_gesture_tap", "function": "ball_step"},
            {"event": "ev_global_gesture_rotate_end", "function": "ball_step"},
            {"event": "ev_joystick2_button8", "function": "ball_step"},
            {"event": "ev_draw", "subtype": "ev_gui", "function": "ball_step"},
            {"event": "ev_outside_view7", "function": "ball_step"},
            {"event": "ev_web_async", "function": "ball_step"},
        ]},
        {"name": "obj_child", "parent": "obj_base", "persistent": True, "visible": False, "sprite": 3, "mask": 4},
        {"name": "obj_wall", "solid": True, "events": [{"event": "ev_pre_create", "function": "ball_create"}]},
    ],
    "rooms": [
        {"name": "rm_one", "width": 320, "height": 240, "persistent": True, "creationCode": "room_one_setup",
         "enableViews": True, "clearDisplayBuffer": False, "clearViewportBackground": True,
         "views": [{"visible": True, "xview": 1, "yview": 2, "wview": 3, "hview": 4, "xport": 5, "yport": 6,
                    "wport": 7, "hport": 8, "hborder": 9, "vborder": 10, "hspeed": -1, "vspeed": -2,
                    "object": "obj_child"},
                   {}],
         "layers": [
             {"name": "Backdrop", "type": "background", "depth": 1000, "id": 7, "x": 1.5, "y": -2.25,
              "hspeed": 0.5, "vspeed": -0.5, "visible": False, "background_visible": False, "foreground": True,
              "sprite": 2, "htiled": True, "vtiled": True, "stretch": True, "colour": "0x80FF00FF",
              "image_index": 2.0, "image_speed": 0.25, "speed_type": 1},
             {"name": "Things", "type": "instances", "depth": -10, "instances": [
                 {"object": "obj_base", "x": 10, "y": 20},
                 {"name": "wall_a", "id": 200000, "object": "obj_wall", "x": -5, "y": 7, "creation_code": "inst_setup",
                  "pre_creation_code": "ball_create", "xscale": 2, "yscale": -1.5, "image_speed": 0, "image_index": 3,
                  "colour": 4278190335, "angle": 90.5},
             ]},
             {"name": "Empty", "type": "instances"},
         ]},
        {"name": "rm_two", "width": 1024, "height": 768, "layers": [
            {"name": "Things", "type": "instances", "id": 3, "instances": [
                {"object": "obj_child", "x": 0, "y": 0},
                {"id": 100050, "object": "obj_wall", "x": 1, "y": 1},
            ]},
        ]},
    ],
    "tags": {"obj_wall": ["solid", "Wall", "wall"], "rm_two": ["level2", "solid"], "ball_hit": ["sound"],
             "obj_base": []},
    "options": {
        "switches": [True, False, True, False, True],
        "lift_sandbox": True,
        "framework": {"interpolatePixels": True, "showCursor": False, "fullScreen": True, "stayOnTop": True,
                      "drawColour": 255, "scale": 0, "windowColour": "0x00FF00", "displayName": "Fixture Game",
                      "versionMajor": 3, "versionMinor": 4, "versionBuild": 5, "versionRevision": 6,
                      "sleepMargin": 2, "gameSpeed": 30},
        "core": {"config": "Release"},
    },
}


def write_fixture(folder, project, extra_files=None):
    code = os.path.join(folder, "code")
    os.makedirs(code, exist_ok=True)
    for name, text in [("ball.zasm", BALL), ("rooms.zasm", ROOMS), ("ready.zasm", READY)]:
        with open(os.path.join(code, name), "w") as f:
            f.write(text)
    subprocess.run([ztasm, os.path.join(code, "ready.zasm"), "-o", os.path.join(code, "ready.ztir")], check=True)
    for name, text in (extra_files or {}).items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    path = os.path.join(folder, "game.json")
    with open(path, "w") as f:
        f.write(project if isinstance(project, str) else json.dumps(project, indent=1))
    return path


def round_trip(name, project_path, wad, module_functions):
    scratch = tempfile.mkdtemp()
    project = load_json(project_path)
    expected = expected_archive(project, os.path.dirname(project_path), scratch, module_functions)
    try:
        actual = wad_records.read_all(wad)
    except wad_records.WadFormatError as e:
        check(name, False, f"the archive does not read back: {e}")
        return
    compare(name, actual, expected)


with tempfile.TemporaryDirectory() as folder:
    path = write_fixture(folder, FULL)
    wad = os.path.join(folder, "game.wad")
    r = run_ztpack(path, wad)
    check("full project packs", r.returncode == 0 and r.stderr == "", f"exit {r.returncode}: {r.stderr}")
    if r.returncode == 0:
        round_trip("full project", path, wad, {"code/ready.ztir": ["ready_made"]})
        # The rule the expectations follow, checked by hand once: auto ids continue after the largest given.
        rooms = wad_records.read_all(wad)["rooms"]
        check("auto ids", [i["id"] for i in rooms[0]["instances"]] == [200001, 200000] and
              [i["id"] for i in rooms[1]["instances"]] == [200002, 100050], str(rooms))
        check("default name", rooms[0]["instances"][0]["name"] == "inst_200001", str(rooms[0]["instances"]))

    # The smallest project: defaults everywhere.
    minimal = {"name": "Tiny", "rooms": [{"name": "rm", "width": 10, "height": 20}]}
    path = write_fixture(folder, minimal)
    r = run_ztpack(path, wad)
    check("minimal project packs", r.returncode == 0, r.stderr)
    if r.returncode == 0:
        round_trip("minimal project", path, wad, {})
        check("minimal last id", wad_records.read_all(wad)["project"][0]["last_instance_id"] == 99999)

# The demo game as the build packed it.
round_trip("demo", demo_project, demo_wad, {})
demo = wad_records.read_all(demo_wad)
check("demo has its functions", [s["name"] for s in demo["scripts"]][:2] == ["game_create", "game_begin_step"],
      str([s["name"] for s in demo["scripts"]]))

# Broken projects: (what, change to the full project, the field named, words of the reason).


def drop(path):
    def change(p):
        *parents, last = path
        node = p
        for key in parents:
            node = node[key]
        del node[last]
    return change


def put(path, value):
    def change(p):
        *parents, last = path
        node = p
        for key in parents:
            node = node[key]
        node[last] = value
    return change


def things(p):
    return p["rooms"][0]["layers"][1]["instances"]


def add_second_room_instance(p):
    p["rooms"][1]["layers"][0]["instances"].append({"id": 200000, "object": "obj_wall", "x": 0, "y": 0})


def make_parent_loop(p):
    p["objects"][0]["parent"] = "obj_child"


def circle_on_stretched_instance(p):
    """obj_child (which has a sprite) gets a circle body and rm_two a world; its instance there is stretched."""
    p["objects"][1]["physics"] = {"physicsShapePoints": [{"x": 0, "y": 0}, {"x": 8, "y": 0}]}
    p["rooms"][1]["physics"] = {}
    p["rooms"][1]["layers"][0]["instances"][0]["xscale"] = 2


def body(shape, points):
    return put(["objects", 2, "physics"], {"physicsShape": shape,
                                           "physicsShapePoints": [{"x": x, "y": y} for x, y in points]})


# A tilemap layer of 3 x 2 cells in place of the empty instances layer.
TILEMAP = {"name": "Empty", "type": "tilemap", "width": 3, "height": 2}

ERRORS = [
    ("missing field", drop(["rooms", 0, "width"]), "rooms[0].width", "missing field"),
    ("missing instance object", drop(["rooms", 0, "layers", 1, "instances", 0, "object"]),
     "rooms[0].layers[1].instances[0].object", "missing field"),
    ("wrong type", put(["objects", 2, "solid"], "yes"), "objects[2].solid", "expected true or false, found a string"),
    ("wrong type of a list", put(["rooms"], {"name": "x"}), "rooms", "expected an array, found an object"),
    ("fraction for an integer", put(["rooms", 1, "width"], 10.5), "rooms[1].width", "expected an integer"),
    ("integer too large", put(["rooms", 1, "height"], 2 ** 31), "rooms[1].height", "does not fit in 32 bits"),
    ("unknown event name", put(["objects", 0, "events", 0, "event"], "ev_stepp"), "objects[0].events[0].event",
     "unknown event name 'ev_stepp'"),
    ("subtype of another type", put(["objects", 0, "events", 1, "subtype"], "ev_room_start"),
     "objects[0].events[1].subtype", "unknown subtype name 'ev_room_start'"),
    ("alarm out of range", put(["objects", 0, "events", 3, "subtype"], 12), "objects[0].events[3].subtype",
     "alarm numbers are 0 to 11"),
    ("same event twice", lambda p: p["objects"][0]["events"].append({"event": "ev_step_end", "function": "ball_hit"}),
     "objects[0].events[14]", "already has a handler for this event (3, 2)"),
    ("instance id clash", add_second_room_instance, "rooms[1].layers[0].instances[2].id",
     "instance id 200000 is already used by rooms[0].layers[1].instances[1].id"),
    ("instance id too small", put(["rooms", 1, "layers", 0, "instances", 1, "id"], 5000),
     "rooms[1].layers[0].instances[1].id", "instance ids are 100000 or more"),
    ("last instance id below a placed one", put(["last_instance_id"], 200001), "last_instance_id",
     "instance id 200002 is placed in a room"),
    ("unknown field", put(["rooms", 0, "widht"], 3), "rooms[0].widht", "unknown field"),
    # Named itself, before the rooms' instances fail to find the objects the section would have given.
    ("misspelt section", lambda p: p.__setitem__("object", p.pop("objects")), "object", "unknown field"),
    ("physics world of scale 0", put(["rooms", 0, "physics"], {"physicsWorldPixToMetres": 0}),
     "rooms[0].physics.physicsWorldPixToMetres", "expected a number above 0"),
    ("room speed", put(["rooms", 0, "speed"], 30), "rooms[0].speed", "options.framework.gameSpeed"),
    ("no such object", put(["rooms", 1, "layers", 0, "instances", 0, "object"], "obj_nope"),
     "rooms[1].layers[0].instances[0].object", "no object is named 'obj_nope'"),
    ("no such function", put(["objects", 2, "events", 0, "function"], "nope"), "objects[2].events[0].function",
     "no function of the project's scripts is named 'nope'"),
    ("no such room in the order", put(["room_order", 1], "rm_three"), "room_order[1]", "no room is named 'rm_three'"),
    ("parent loop", make_parent_loop, "objects[0].parent", "the parent chain leads back to 'obj_base'"),
    ("own parent", put(["objects", 1, "parent"], "obj_child"), "objects[1].parent", "cannot be its own parent"),
    ("name taken", put(["objects", 2, "name"], "ball_step"), "objects[2].name",
     "'ball_step' is already the name of function 'ball_step' of scripts[0]"),
    ("instance name taken", put(["rooms", 0, "layers", 1, "instances", 1, "name"], "rm_two"),
     "rooms[0].layers[1].instances[1].name", "'rm_two' is already the name of room 'rm_two'"),
    ("layer id clash", put(["rooms", 0, "layers", 2, "id"], 7), "rooms[0].layers[2].id", "layer id 7 is already used"),
    ("unknown layer type", put(["rooms", 0, "layers", 2, "type"], "tiles"), "rooms[0].layers[2].type",
     "unknown layer type 'tiles'"),
    ("too many views", put(["rooms", 0, "views"], [{}] * 9), "rooms[0].views", "at most 8 views"),
    ("tilemap row too long", put(["rooms", 0, "layers", 2], TILEMAP | {"cells": [[1, 2], [1, 2, 3, 4]]}),
     "rooms[0].layers[2].cells[1]", "more cells than the tilemap's width"),
    ("tilemap rows past its height", put(["rooms", 0, "layers", 2], TILEMAP | {"cells": [[], [], [1]]}),
     "rooms[0].layers[2].cells", "more rows than the tilemap's height"),
    ("tile word past 32 bits", put(["rooms", 0, "layers", 2], TILEMAP | {"cells": [[1, "0x100000000"]]}),
     "rooms[0].layers[2].cells[0][1]", "expected a 32-bit word"),
    ("negative tile word", put(["rooms", 0, "layers", 2], TILEMAP | {"tiles": [-1]}),
     "rooms[0].layers[2].tiles[0]", "expected a 32-bit word"),
    ("tiles and cells", put(["rooms", 0, "layers", 2], TILEMAP | {"tiles": [1], "cells": [[1]]}),
     "rooms[0].layers[2].cells", "not both"),
    ("bad colour", put(["rooms", 0, "layers", 0, "colour"], "red"), "rooms[0].layers[0].colour", "expected a colour"),
    ("module outside the project", put(["scripts", 0, "source"], "../ball.zasm"), "scripts[0].source",
     "relative to the project's folder"),
    ("missing module file", put(["scripts", 0, "source"], "code/none.zasm"), "scripts[0].source", "cannot read"),
    ("module that does not assemble", put(["scripts", 0, "source"], "broken.zasm"), "scripts[0].source",
     "broken.zasm: line 5:"),
    ("function without a language flag", put(["scripts", 0, "source"], "no_language.zasm"), "scripts[0].source",
     "no_language.zasm: the runtime would refuse this module: function 'bare': No language set in function flags: 0"),
    ("source and module both", put(["scripts", 0, "module"], "code/ready.ztir"), "scripts[0]",
     "exactly one of \"source\""),
    ("function defined twice", put(["scripts", 2], {"source": "code/ball.zasm"}), "scripts[2]",
     "'ball_create' has the name of function 'ball_create' of scripts[0]"),
    ("game speed", put(["options", "framework", "gameSpeed"], 0), "options.framework.gameSpeed", "1 or more"),
    ("no rooms", put(["rooms"], []), "rooms", "at least one room"),
    ("tag of no asset", put(["tags", "obj_nope"], ["x"]), "tags.obj_nope", "no function, object or room is named"),
    ("tagged instance", put(["tags", "wall_a"], ["x"]), "tags.wall_a", "no function, object or room is named 'wall_a'"),
    ("empty tag", put(["tags", "obj_wall"], ["a", ""]), "tags.obj_wall[1]", "a tag is not empty"),
    ("tag twice", put(["tags", "obj_wall"], ["a", "b", "a"]), "tags.obj_wall[2]", "'a' is already a tag of 'obj_wall'"),
    ("tag not a string", put(["tags", "rm_one"], [3]), "tags.rm_one[0]", "expected a string"),
    ("tags not a list", put(["tags", "rm_one"], "level1"), "tags.rm_one", "expected an array"),
    # Shapes the runtime refuses when it makes the instances' bodies.
    ("box of one point", body(1, [(0, 0)]), "objects[2].physics.physicsShapePoints", "at least 3 points, 1 given"),
    ("polygon of nine points", body(2, [(i, i * i) for i in range(9)]), "objects[2].physics.physicsShapePoints",
     "at most 8 points, 9 given"),
    ("polygon on a line", body(2, [(0, 0), (4, 2), (8, 4), (-2, -1)]), "objects[2].physics.physicsShapePoints",
     "enclose no area"),
    ("box on one point", body(1, [(3, 3), (3, 3), (3, 3)]), "objects[2].physics.physicsShapePoints",
     "enclose no area"),
    ("circle without a radius", body(0, [(0, 0)]), "objects[2].physics.physicsShapePoints", "its centre and a point"),
    ("circle of radius 0", body(0, [(0, 0), (0, 5)]), "objects[2].physics.physicsShapePoints", "radius"),
    ("body without points", put(["objects", 2, "physics"], {}), "objects[2].physics.physicsShapePoints",
     "get no body"),
    ("circle body on a stretched instance", circle_on_stretched_instance, "rooms[1].layers[0].instances[0].yscale",
     "needs equal xscale and yscale"),
]

BROKEN_ZASM = """
.function broken ztl
.regs 3
.block
  frobnicate r0
"""

# Assembles, but the runtime refuses a function that is neither script language nor JavaScript.
NO_LANGUAGE_ZASM = """
.function bare
.regs 3
.block
  retv
"""

with tempfile.TemporaryDirectory() as folder:
    wad = os.path.join(folder, "game.wad")
    for what, change, field, reason in ERRORS:
        project = copy.deepcopy(FULL)
        change(project)
        path = write_fixture(folder, project, {"broken.zasm": BROKEN_ZASM, "no_language.zasm": NO_LANGUAGE_ZASM})
        with open(wad, "wb") as f:
            f.write(b"an archive from an earlier build")
        r = run_ztpack(path, wad)
        lines = r.stderr.splitlines()
        check(what, r.returncode == 1, f"exit {r.returncode}: {r.stderr}")
        check(what, len(lines) == 1 and lines[0].startswith(f"ztpack: {path}: {field}: ") and reason in lines[0],
              f"stderr {r.stderr!r}, wanted field {field} and {reason!r}")
        check(what, not os.path.exists(wad) and not any(n.startswith(".game.wad.") for n in os.listdir(folder)),
              "an archive was left")

    # Errors the JSON itself holds: syntax with line and column, a repeated key, an unreadable file.
    for what, text, wanted in [
        ("syntax error", '{\n  "name": "x",\n  "rooms": [,]\n}', "game.json: line 3, column 13: "),
        ("repeated key", '{"name": "x", "name": "y", "rooms": []}', "game.json: name: appears twice"),
        ("not an object", '[1, 2]', "game.json: the project: expected an object, found an array"),
    ]:
        path = write_fixture(folder, text)
        r = run_ztpack(path, wad)
        check(what, r.returncode == 1 and wanted in r.stderr and not os.path.exists(wad), r.stderr)
    r = run_ztpack(os.path.join(folder, "missing.json"), wad)
    check("missing project file", r.returncode == 1 and "missing.json: cannot read the project file" in r.stderr,
          r.stderr)
    # The output's folder is made; a folder that cannot be made is named with the output, and nothing is left.
    path = write_fixture(folder, FULL)
    out = os.path.join(folder, "new", "folders", "game.wad")
    r = run_ztpack(path, out)
    check("output folder made", r.returncode == 0 and os.path.isfile(out), r.stderr)
    blocker = os.path.join(folder, "a-file")
    with open(blocker, "w") as f:
        f.write("in the way")
    out = os.path.join(blocker, "game.wad")
    r = run_ztpack(path, out)
    check("unwritable output", r.returncode == 1 and r.stderr.startswith(f"ztpack: {out}: cannot create the folder") and
          not os.path.exists(out + ".partial"), r.stderr)
    # Physics shapes the runtime takes pack: a box, a polygon of 8 points and a circle.
    for what, change in [("box", body(1, [(0, 0), (8, 0), (8, 8), (0, 8)])),
                         ("octagon", body(2, [(3, 0), (6, 1), (8, 4), (7, 7), (4, 8), (1, 7), (0, 4), (1, 1)])),
                         ("circle", body(0, [(0, 0), (5, 0)]))]:
        project = copy.deepcopy(FULL)
        change(project)
        r = run_ztpack(write_fixture(folder, project), wad)
        check(f"physics {what} packs", r.returncode == 0, r.stderr)
    # In a room with a physics world only bodies collide: an object placed there with collision events (its own
    # or its parents') and no body of its own is warned about, once per object and room, and still packs.
    def second_base(p):
        p["rooms"][0]["physics"] = {}
        things(p).append({"object": "obj_base", "x": 1, "y": 2})

    def child_body(p):
        circle_on_stretched_instance(p)
        p["rooms"][1]["layers"][0]["instances"][0]["xscale"] = 1

    for what, change, wanted in [
            ("own events", put(["rooms", 0, "physics"], {}),
             [("rooms[0].layers[1].instances[0].object", "'obj_base'", "'rm_one'")]),
            ("one warning for two instances", second_base,
             [("rooms[0].layers[1].instances[0].object", "'obj_base'", "'rm_one'")]),
            ("inherited events", put(["rooms", 1, "physics"], {}),
             [("rooms[1].layers[0].instances[0].object", "'obj_child'", "'rm_two'")]),
            ("a body of its own", child_body, []),
            ("world switched off", put(["rooms", 0, "physics"], {"physicsWorld": False}), [])]:
        project = copy.deepcopy(FULL)
        change(project)
        path = write_fixture(folder, project)
        r = run_ztpack(path, wad)
        lines = r.stderr.splitlines()
        check(f"physics warning: {what}", r.returncode == 0 and len(lines) == len(wanted) and all(
            line.startswith(f"ztpack: warning: {path}: {field}: ") and name in line and room in line and
            "collision events" in line for line, (field, name, room) in zip(lines, wanted)), r.stderr)
    r = subprocess.run([ztpack, "only-a-project.json"], capture_output=True, text=True)
    check("usage", r.returncode == 2 and "usage: ztpack" in r.stderr, r.stderr)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ztpack: all checks passed")
