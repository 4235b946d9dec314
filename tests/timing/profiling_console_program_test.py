#!/usr/bin/env python3
"""`tessalune --norendering --profiling-console` on a packed game of one room with one instance, ended by its
fourth step: start-up prints its "Init" block, then every step its "DoStep" block with the room step's
"CRoomZT::Update" block nested two spaces in, and the room step's list updates, removals and object component
phases four spaces in (the step that ends the game ends the process before its block is written). With durations and times masked, standard output is the text the writer's format gives, worked out
here.

On lavapipe (ZT_LAVAPIPE=1) the same game with a sprite, drawn headless, also shows start-up's texture-page,
adapter and input scopes inside "Init" and frame submission's block between the steps.

usage: profiling_console_program_test.py TESSALUNE ZTPACK"""
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures, step_counter, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = (os.path.abspath(p) for p in sys.argv[1:3])

create = ZtirFunction("counter_create")
create.set("%self", "steps", 0)
project = {
    "name": "Profiled",
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_counter", "visible": False,
                 "events": [{"event": "ev_create", "function": "counter_create"},
                            {"event": "ev_step", "function": "counter_step"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_counter", "x": 0, "y": 0}]}]}],
}



def block(name, depth):
    indent = "  " * depth
    return [indent + "Block Start: %s\tDuration: <d>ms" % name, indent + "  Start: <t>", indent + "  Stop: <t>"]


LISTS, REMOVE, COMPONENTS = "CRoomZT::UpdateActiveLists", "CRoomZT::RemoveMarked", "CObjectZT::UpdateComponents"
INIT = block("Init", 0)
# The room step of a room with one object: its lists and removals, then the begin step's list update; phase 0's
# component update and the keyboard and mouse dispatch's two list updates (no window: no mouse events); phase
# 1's component update, the list updates before and after the end step, and phase 2's component update.
ROOM = [LISTS, REMOVE, LISTS, COMPONENTS, LISTS, LISTS, COMPONENTS, LISTS, LISTS, COMPONENTS]
STEP = block("DoStep", 0) + block("CRoomZT::Update", 1) + [line for name in ROOM for line in block(name, 2)]

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(create.text() + "\n" + step_counter("counter_step", 4, 0))
    packed, wad = run_ztpack(ztpack, work, project, "game.wad")
    check("the game packs", packed.returncode == 0, packed.stderr)
    env = dict(os.environ, XDG_DATA_HOME=work, SDL_AUDIODRIVER="dummy")
    run = subprocess.run([tessalune, "--norendering", "--profiling-console", "--wad=" + wad], cwd=work, env=env,
                         capture_output=True, text=True, timeout=120)
    check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, run.stderr[-3000:]))
    masked = re.sub(r"Duration: -?[0-9.e+-]+ms", "Duration: <d>ms", run.stdout)
    masked = re.sub(r"(Start|Stop): -?[0-9]+$", r"\1: <t>", masked, flags=re.M)
    lines = masked.splitlines()
    check("standard output is start-up and three profiled steps", lines == INIT + STEP * 3,
          "%d bytes:\n%s" % (len(run.stdout), run.stdout))
    # Every scope lies inside the one it is nested in, and follows its elder sibling.
    stack = []
    for n, (depth, start, stop) in enumerate(
            (len(m.group(1)) // 2, int(m.group(2)), int(m.group(3))) for m in re.finditer(
                r"^( *)Block Start: .*\n *Start: (-?[0-9]+)\n *Stop: (-?[0-9]+)$", run.stdout, flags=re.M)):
        del stack[depth:]
        check("scope %d has its times in order" % n, 0 <= start <= stop, "%d %d" % (start, stop))
        if stack:
            check("scope %d lies inside its parent" % n, stack[-1][0] <= start and stop <= stack[-1][1],
                  "%s in %s" % ((start, stop), stack[-1]))
        stack.append((start, stop))
    # Drawn on lavapipe, with a sprite's texture page: start-up times the page loading, the adapter request
    # and input start-up inside "Init"; frame submission, which runs after each step's block is written, shows
    # as its own block before every step but the first.
    if os.environ.get("ZT_LAVAPIPE") == "1":
        Image.new("RGBA", (8, 8), (255, 0, 0, 255)).save(os.path.join(work, "dot.png"))
        drawn = dict(project, sprites=[{"name": "spr_dot", "frames": ["dot.png"]}])
        packed, drawn_wad = run_ztpack(ztpack, work, drawn, "drawn.wad", json_name="drawn.json")
        check("the drawn game packs", packed.returncode == 0, packed.stderr)
        run = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", "--profiling-console",
                              "--wad=" + drawn_wad], cwd=work, env=env, capture_output=True, text=True, timeout=300)
        check("drawn: exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, run.stderr[-3000:]))
        outer = [(len(m.group(1)) // 2, m.group(2)) for m in re.finditer(r"^( *)Block Start: (.*)\t", run.stdout, re.M)]
        outer = [(d, name) for d, name in outer if not name.startswith(("CRoomZT::", "CObjectZT::"))]
        check("drawn: the scopes outside the room step",
              outer == [(0, "Init"), (1, "LoadTexturesFromChunk"), (1, "wgpu::Instance.RequestAdapter(...)"),
                        (1, "native::InitInputSubsystem()"), (0, "DoStep")] +
              [(0, "Render_RenderDrawData"), (0, "DoStep")] * 2, run.stdout[-4000:])
    # Without the flag nothing is printed.
    quiet = subprocess.run([tessalune, "--norendering", "--wad=" + wad], cwd=work, env=env, capture_output=True,
                           text=True, timeout=120)
    check("without --profiling-console no block is printed", "Block Start" not in quiet.stdout, quiet.stdout)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
