#!/usr/bin/env python3
"""`tessalune --norendering --profiling-console` on a packed game of one room with one instance, ended by its
fourth step: start-up prints its "Init" block, then every step its "DoStep" block with the room step's
"CRoomZT::Update" block nested two spaces in (the step that ends the game ends the process before its block is
written). With durations and times masked, standard output is the text the writer's format gives, worked out
here.

usage: profiling_console_program_test.py TESSALUNE ZTPACK"""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import Function, check, failures, step_counter  # noqa: E402

tessalune, ztpack = (os.path.abspath(p) for p in sys.argv[1:3])

create = Function("counter_create")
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

INIT = ["Block Start: Init\tDuration: <d>ms", "  Start: <t>", "  Stop: <t>"]
STEP = ["Block Start: DoStep\tDuration: <d>ms", "  Start: <t>", "  Stop: <t>",
        "  Block Start: CRoomZT::Update\tDuration: <d>ms", "    Start: <t>", "    Stop: <t>"]

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "game.zasm"), "w") as f:
        f.write(create.text() + "\n" + step_counter("counter_step", 4, 0))
    with open(os.path.join(work, "project.json"), "w") as f:
        json.dump(project, f)
    wad = os.path.join(work, "game.wad")
    packed = subprocess.run([ztpack, os.path.join(work, "project.json"), "-o", wad], capture_output=True, text=True)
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
    # The nested scope lies inside its step's.
    times = [int(t) for t in re.findall(r"(?:Start|Stop): (-?[0-9]+)$", run.stdout, flags=re.M)]
    for k in range(2, len(times) - 3, 4):
        start, stop, inner_start, inner_stop = times[k:k + 4]
        check("step %d's room update lies inside it" % (k // 4), start <= inner_start <= inner_stop <= stop,
              str(times[k:k + 4]))
    # Without the flag nothing is printed.
    quiet = subprocess.run([tessalune, "--norendering", "--wad=" + wad], cwd=work, env=env, capture_output=True,
                           text=True, timeout=120)
    check("without --profiling-console no block is printed", "Block Start" not in quiet.stdout, quiet.stdout)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
