#!/usr/bin/env python3
"""The skeleton make_skeleton.py writes (a region, a weighted mesh clipped by a concave clipping polygon, a
bounding box, two events), packed by ztpack from a sprite's "skeleton" field and played by the real program in a
200 x 160 room over a grey background:

- a still instance (image_speed 0) at (100, 80) scaled 1.25 x 0.75 shows the first animation at t = 0;
- a moving instance, drawn outside the room, plays it and prints each animation event from event_data;
- a controller asks each step whether the moving instance lies in a wide rectangle and in one beyond its
  polygons (collision tests, which pose its skeleton, so that its events fire with rendering off too), and
  ends the game at step 40 with exit code 7.

With --norendering and on lavapipe the game ends with code 7 and prints the events in the animation's order
with the values the writer gave ("hit": int 3, the event's float 0.5, no string; "step": its own string
"left"). On lavapipe the frame captured at frame 2 equals the writer's Pillow render of t = 0.

usage: skeleton_program_test.py TESSALUNE ZTPACK"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, lavapipe_missing  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
WIDTH, HEIGHT = 200, 160
LAST_STEP = 40

REGISTERS = ("r", "u", "m", "name", "track", "int", "float", "text", "n")

# The animation event: each value of event_data's map, printed on one line.
event = ZtirFunction("on_animation_event", registers=REGISTERS, arguments=4, reals=True)
event.load("%m", "@event_data")
for key in ("name", "track", "integer", "float", "string"):
    event.call("ds_map_find_value", "%m", key, into="%" + {"integer": "int", "string": "text"}.get(key, key))
event.call("show_debug_message", "event: {0} {1} {2} {3} [{4}]", "%name", "%track", "%int", "%float", "%text",
           into="%u")
on_event = event.text()

# The controller counts steps and ends the game. Each step it also asks whether the moving skeleton's bounding
# box lies in a wide rectangle: a collision test poses the skeleton at the instance's frame, so its events
# reach the instance without any drawing.
create = ZtirFunction("controller_create", registers=REGISTERS, arguments=4, reals=True)
create.load("%n", 0)
create.body.append("  pset %%n, %%self, %s" % create.name_const("steps"))
on_create = create.text()
step = ZtirFunction("controller_step", registers=REGISTERS, arguments=4, reals=True)
steps = step.name_const("steps")
step.call("collision_rectangle", 0, 0, 4000, 4000, "@obj_moving", True, False, into="%u")
step.call("show_debug_message", "wide: {0}", "%u", into="%r")
step.call("collision_rectangle", 1200, 1200, 4000, 4000, "@obj_moving", True, False, into="%u")
step.call("show_debug_message", "far: {0}", "%u", into="%r")
step.body.append("  pget %%n, %%self, %s" % steps)
step.load("%u", 1)
step.body.append("  add %n, %n, %u")
step.body.append("  pset %%n, %%self, %s" % steps)
step.load("%u", LAST_STEP)
step.body += ["  eq %n, %u", "  bf @done"]
count, step.body = step.body, []
step.call("game_end", 7)
on_step = step.text([".block @count"] + count + [".block @finish"] + step.body +
                        [".block @done", "  retv"])

SCRIPT = on_event + "\n" + on_create + "\n" + on_step


def project():
    return {
        "name": "Skeleton Sprite",
        "width": WIDTH,
        "height": HEIGHT,
        "scripts": [{"source": "game.zasm"}],
        "sprites": [{"name": "spr_skel", "spriteType": 2, "playbackSpeed": 60,
                     "skeleton": {"json": "skel/skeleton.json", "atlas": "skel/skeleton.atlas",
                                  "pages": ["skel/page0.png", "skel/page1.png"]}}],
        "objects": [
            {"name": "obj_controller", "visible": False, "events": [
                {"event": "ev_create", "function": "controller_create"},
                {"event": "ev_step", "function": "controller_step"}]},
            {"name": "obj_still", "visible": True, "sprite": "spr_skel"},
            {"name": "obj_moving", "visible": True, "sprite": "spr_skel", "events": [
                {"event": "ev_animation_event", "function": "on_animation_event"}]},
        ],
        "rooms": [{
            "name": "rm_skel", "width": WIDTH, "height": HEIGHT,
            "layers": [
                {"name": "Instances", "type": "instances", "depth": 0, "instances": [
                    {"object": "obj_controller", "x": 0, "y": 0},
                    {"object": "obj_still", "x": 100, "y": 80, "xscale": 1.25, "yscale": 0.75, "image_speed": 0},
                    {"object": "obj_moving", "id": 100500, "x": 1000, "y": 1000, "xscale": 1.5}]},
                {"name": "Fill", "type": "background", "depth": 200, "sprite": -1, "colour": "0xFF404040"},
            ],
        }],
    }


def run(args, cwd, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=600)


def events_of(result):
    return [line[line.index("event: ") + 7:] for line in (result.stdout + result.stderr).splitlines()
            if "event: " in line]


def check_events(label, result, expected):
    got = events_of(result)
    check(label + ": exit code 7", result.returncode == 7, result.stderr[-2000:])
    check(label + ": at least both events", len(got) >= 2, "\n".join(got) + result.stderr[-1000:])
    # Every event printed is the next of the animation's two, in order, with the writer's values.
    want = [expected[i % 2] for i in range(len(got))]
    check(label + ": the events in order with their values", got == want, "got %s\nwant %s" % (got, want))


with tempfile.TemporaryDirectory() as work:
    work = os.environ.get("SKELETON_TEST_DIR", work)
    skel = os.path.join(work, "skel")
    made = subprocess.run([sys.executable, os.path.join(here, "skeleton", "make_skeleton.py"), skel, "frame.png",
                           str(WIDTH), str(HEIGHT)], capture_output=True, text=True)
    check("the writer runs", made.returncode == 0, made.stderr)
    with open(os.path.join(skel, "expected.json")) as f:
        written = json.load(f)["events"]
    # show_debug_message prints whole reals without decimals, others with two.
    def real(v):
        return "%d" % v if v == int(v) else "%.2f" % v
    expected = ["%s 0 %s %s [%s]" % (name, real(i), real(x), s) for name, _, i, x, s in written]
    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(SCRIPT)
    packed, wad = run_ztpack(ztpack, work, project(), "game.wad", json_name="game.json")
    check("the game packs", packed.returncode == 0, packed.stderr)

    norender = run([tessalune, "--norendering", "--wad=" + wad], work)
    check_events("--norendering", norender, expected)
    # The moving skeleton's polygons lie within a few dozen pixels of (1000, 1000): the wide rectangle finds the
    # instance every step, the far one never.
    lines = (norender.stdout + norender.stderr).splitlines()
    wide = [line for line in lines if "wide: " in line]
    far = [line for line in lines if "far: " in line]
    check("--norendering: the wide rectangle finds the moving instance",
          len(wide) == LAST_STEP and all("100500" in line for line in wide), "\n".join(wide[:3]))
    check("--norendering: the far rectangle finds nothing",
          len(far) == LAST_STEP and not any("100500" in line for line in far), "\n".join(far[:3]))

    reason = lavapipe_missing(os.environ)
    if reason is None:
        vulkan, output, captured = capture_frame(tessalune, wad, work, 2, timeout=600)
        check_events("lavapipe", vulkan, expected)
        check("lavapipe: no device errors", not device_errors(output), output[-2000:])
        if not os.path.exists(captured):
            check("frame 2 captured", False, output[-2000:])
        else:
            differing = pixels_differing(captured, os.path.join(skel, "frame.png"))
            check("frame 2 is the writer's render", differing == "0", differing)
    elif os.environ.get("CI") == "true":
        check("lavapipe is present under CI", False, reason)
    else:
        print("SKIP: no lavapipe:", reason)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
