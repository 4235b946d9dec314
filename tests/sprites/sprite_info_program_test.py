#!/usr/bin/env python3
"""What sprite_get_info and the speed builtins tell of two kinds of sprite, through the real program:
- texturegroup_add cuts "spr_timed" from a sheet with a playback speed of 12.5 frames per game frame, message
  events and frame timings, and "spr_plain" with neither. The timed sprite gets a sequence of its own, whose
  speed sprite_get_speed and sprite_get_info report ("frame_speed" truncated), which sprite_set_speed changes
  too, and whose sprite-frames keyframe at the head gives an instance showing the sprite its image (frame 1,
  where the sprite's own frames would give 0); the plain one reports -1 for "frame_speed" and "frame_type".
- the skeleton that make_skeleton.py writes, packed by ztpack: sprite_get_info adds its atlas pages, animation
  and skin names, and a struct per bone and slot, with the values of the skeleton's description.

usage: sprite_info_program_test.py TESSALUNE ZTPACK"""
import json
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "skeleton"))
from program_checks import check, failures, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402
import make_skeleton  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

DESCRIPTION = {"sprites": {
    "spr_timed": {"width": 8, "height": 8, "frames": [{"x": 0, "y": 0}, {"x": 8, "y": 0}],
                  "frame_speed": 12.5, "frame_type": 1,
                  "messages": [{"frame": 1, "message": "a"}, {"frame": 1, "message": "b"}, {"frame": 3, "message": "c"}],
                  "frame_info": [{"frame": 0, "duration": 4, "image_index": 1},
                                 {"frame": 4, "duration": 4, "image_index": 0}]},
    "spr_plain": {"width": 8, "height": 8, "frames": [{"x": 0, "y": 0}]},
}}


def read(p, into, holder, key):
    p.body.append("  pget %s, %s, %s" % (into, holder, p.const("name", '"%s"' % key)))


create = create_event("on_create", ends=False)
create.call("texturegroup_add", "grp", "sheet.png", json.dumps(DESCRIPTION))
# The group's sprites in the description's order.
create.call("texturegroup_get_sprites", "grp", into="%s")
create.call("array_get", "%s", 0, into="%b")
create.call("sprite_get_speed", "%b")
create.print_value("timed speed", expected=12.5)
create.call("sprite_get_speed_type", "%b")
create.print_value("timed speed type", expected=1)
create.call("sprite_get_info", "%b", into="%c")
for key, want in (("frame_speed", 12), ("frame_type", 1)):
    read(create, "%r", "%c", key)
    create.print_value("timed info " + key, expected=want)
create.call("array_get", "%s", 1, into="%c")
create.call("sprite_get_info", "%c", into="%c")
for key in ("frame_speed", "frame_type"):
    read(create, "%r", "%c", key)
    create.print_value("plain info " + key, expected=-1)
# An instance showing the timed sprite, whose step reads its frame.
create.call("instance_create_depth", 0, 0, 0, "&obj_anim", into="%c")
create.body.append("  pset %%b, %%c, %s" % create.const("name", '"sprite_index"'))
create.call("sprite_set_speed", "%b", 20, 0)
create.call("sprite_get_speed", "%b")
create.print_value("speed after sprite_set_speed", expected=20)
create.call("sprite_get_info", "%b", into="%c")
for key, want in (("frame_speed", 20), ("frame_type", 0)):
    read(create, "%r", "%c", key)
    create.print_value("info after sprite_set_speed " + key, expected=want)
# The skeleton sprite's information as JSON, checked below, and its root bone's parent.
create.call("sprite_get_info", "&spr_skel", into="%c")
create.call("json_stringify", "%c")
create.body.append("  ldc %%t, %s" % create.const("string", '"m: skeleton {0}"'))
create.body.append("  static_call %%u, %s, %%self, %%t, %%r" % create.const("link", '"show_debug_message"'))
read(create, "%c", "%c", "bones")
create.call("array_get", "%c", 0, into="%c")
read(create, "%c", "%c", "parent")
create.call("typeof", "%c")
create.print_value("root bone's parent", expected="undefined")

# At the end of the first step, after the animation step.
step = create_event("on_step", ends=True)
read(step, "%c", "%self", "image_index")
step.call("floor", "%c")
step.print_value("instance frame", expected=1)

with tempfile.TemporaryDirectory() as root:
    made = subprocess.run([sys.executable, os.path.join(here, "skeleton", "make_skeleton.py"),
                           os.path.join(root, "skel")], capture_output=True, text=True)
    check("the skeleton writer runs", made.returncode == 0, made.stderr)
    os.makedirs(os.path.join(root, "assets"))
    Image.new("RGBA", (16, 8), (255, 255, 255, 255)).save(os.path.join(root, "assets", "sheet.png"))
    with open(os.path.join(root, "info.zasm"), "w") as f:
        f.write(create.text() + step.text())
    project = {
        "name": "Sprite Info Check",
        "scripts": [{"source": "info.zasm"}],
        "sprites": [{"name": "spr_skel", "spriteType": 2,
                     "skeleton": {"json": "skel/skeleton.json", "atlas": "skel/skeleton.atlas",
                                  "pages": ["skel/page0.png", "skel/page1.png"]}}],
        "objects": [{"name": "obj_probe", "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]},
                    {"name": "obj_anim", "visible": False, "events": [{"event": "ev_step_end", "function": "on_step"}]}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_probe", "x": 0, "y": 0}]}]}],
    }
    # The archive's folder is the bundle.
    packed, wad = run_ztpack(ztpack, root, project, os.path.join("assets", "info.wad"))
    check("packed", packed.returncode == 0, packed.stderr)
    if packed.returncode == 0:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy",
                   SDL_AUDIODRIVER="dummy")
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120, env=env, cwd=root)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output[-3000:]}")
        lines = [line for line in output.splitlines() if line.startswith("m: ")]
        skeleton_lines = [line for line in lines if line.startswith("m: skeleton ")]
        got = [line for line in lines if not line.startswith("m: skeleton ")]
        want = create.expected + step.expected
        check("lines", got == want, "\n".join(got) + "\n---\nwanted:\n" + "\n".join(want) + "\n---\n" + output[-3000:])
        check("one skeleton line", len(skeleton_lines) == 1, "\n".join(lines))
        if len(skeleton_lines) == 1:
            info = json.loads(skeleton_lines[0][len("m: skeleton "):])
            keys = list(info)
            added = ["num_atlas", "atlas_textures", "premultiplied", "animation_names", "skin_names", "bones",
                     "slots"]
            check("the skeleton keys follow num_masks, before nineslice, in order",
                  keys[keys.index("num_masks") + 1:keys.index("num_masks") + 1 + len(added)] == added
                  and "frames" not in keys, str(keys))
            check("two atlas pages, each textured", info.get("num_atlas") == 2 and len(info["atlas_textures"]) == 2
                  and all(t >= 0 for t in info["atlas_textures"]), str(info.get("atlas_textures")))
            check("not premultiplied", info.get("premultiplied") is False, str(info.get("premultiplied")))
            check("animation names", info.get("animation_names") == list(make_skeleton.ANIMATIONS),
                  str(info.get("animation_names")))
            check("skin names", info.get("skin_names") == ["default"], str(info.get("skin_names")))

            def near(a, b):
                return math.isclose(a, b, rel_tol=1e-6, abs_tol=1e-6)

            names = [b["name"] for b in make_skeleton.BONES]
            for i, bone in enumerate(make_skeleton.BONES):
                got_bone = info["bones"][i] if i < len(info.get("bones", [])) else {}
                setup = {"length": 0, "x": 0, "y": 0, "rotation": 0, "scaleX": 1, "scaleY": 1, "shearX": 0,
                         "shearY": 0}
                setup.update({k: v for k, v in bone.items() if k in setup})
                values = {"length": "length", "x": "x", "y": "y", "rotation": "rotation", "scale_x": "scaleX",
                          "scale_y": "scaleY", "shear_x": "shearX", "shear_y": "shearY"}
                check(f"bone {i}", got_bone.get("name") == bone["name"] and got_bone.get("index") == i
                      and got_bone.get("parent") == bone.get("parent") and got_bone.get("transform_mode") == 0
                      and all(near(got_bone.get(k, math.nan), setup[v]) for k, v in values.items()), str(got_bone))
            atttachments = make_skeleton.skeleton_json()["skins"][0]["attachments"]
            for i, slot in enumerate(make_skeleton.SLOTS):
                got_slot = info["slots"][i] if i < len(info.get("slots", [])) else {}
                colour = slot.get("color", "FFFFFFFF")
                rgba = [int(colour[k:k + 2], 16) / 255 for k in range(0, 8, 2)]
                expect = {"name": slot["name"], "index": i, "bone": slot["bone"], "attachment": slot["attachment"],
                          "blend_mode": {"normal": 0, "additive": 1}[slot.get("blend", "normal")],
                          "attachments": sorted(atttachments[slot["name"]])}
                ok = all(got_slot.get(k) == v for k, v in expect.items())
                ok = ok and all(near(got_slot.get(k, math.nan), v) for k, v in zip(("red", "green", "blue", "alpha"), rgba))
                if "dark" in slot:
                    dark = [int(slot["dark"][k:k + 2], 16) / 255 for k in range(0, 6, 2)] + [1.0]
                    ok = ok and all(near(got_slot.get("dark_" + k, math.nan), v)
                                    for k, v in zip(("red", "green", "blue", "alpha"), dark))
                else:
                    ok = ok and "dark_red" not in got_slot
                check(f"slot {i}", ok, str(got_slot))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
