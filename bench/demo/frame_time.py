#!/usr/bin/python3
"""Frame time of the bundled demo drawn at 1280 x 720 on lavapipe.

The demo's project is copied and changed in three places only: the game and its views' ports become
1280 x 720 (each view shows 320 x 180 of the room), the game speed becomes 100000 so that the frame loop never
sleeps, and the game object gets an end-step event that prints get_timer(). The game then plays its own
route headless (--autoplay, 320 steps); a frame's time is the difference between consecutive end steps.

usage: frame_time.py TESSALUNE ZTPACK [RUNS]   (lavapipe through VK_DRIVER_FILES, as the pixel tests set it)"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
demo = os.path.join(here, "..", "..", "assets", "demo")
tessalune, ztpack = (os.path.abspath(p) for p in sys.argv[1:3])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3

MARK = """
.function bench_mark ztl
.reg %self
.reg %other
.reg %global
.temp %t
.temp %text
.const #text string "bench tick {0}"
.const #get_timer link "get_timer"
.const #log link "show_debug_message"
.block
  static_call %t, #get_timer, %self
  ldc %text, #text
  static_call %t, #log, %self, %text, %t
  retv
"""


def strip_comments(text):
    # The project file allows // comments; json does not.
    return re.sub(r"^\s*//.*$", "", text, flags=re.M)


with tempfile.TemporaryDirectory() as folder:
    shutil.copytree(demo, os.path.join(folder, "demo"))
    project_path = os.path.join(folder, "demo", "project.json")
    with open(project_path) as f:
        project = json.loads(strip_comments(f.read()))
    project["width"], project["height"] = 1280, 720
    project["options"]["framework"]["gameSpeed"] = 100000
    for room in project["rooms"]:
        for view in room.get("views", []):
            view.update(wview=320, hview=180, wport=1280, hport=720)
    with open(os.path.join(folder, "demo", "scripts", "bench.zasm"), "w") as f:
        f.write(MARK)
    project["scripts"].append({"source": "scripts/bench.zasm"})
    game = next(o for o in project["objects"] if o["name"] == "obj_game")
    game["events"].append({"event": "ev_step_end", "function": "bench_mark"})
    with open(project_path, "w") as f:
        json.dump(project, f)
    wad = os.path.join(folder, "bench.wad")
    subprocess.run([ztpack, project_path, "-o", wad], check=True)

    for run in range(runs):
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, f"saves{run}"), SDL_AUDIODRIVER="dummy")
        done = subprocess.run([tessalune, "--headless", "--prefer-render-backend=vulkan", f"--wad={wad}", "--",
                               "--autoplay"], capture_output=True, text=True, env=env, timeout=600)
        output = done.stdout + done.stderr
        ticks = [int(m) for m in re.findall(r"^bench tick (\d+)$", output, flags=re.M)]
        if done.returncode != 0 or len(ticks) < 100:
            sys.exit(f"run {run}: exit {done.returncode}, {len(ticks)} ticks\n{output[-2000:]}")
        # The first steps load textures and build pipelines; the figures are for the rest.
        frames = [(b - a) / 1000.0 for a, b in zip(ticks[10:], ticks[11:])]
        longest_step = 12 + frames.index(max(frames))  # the step that ended the longest frame
        frames.sort()
        print(f"run {run + 1}: {len(frames)} frames, median {statistics.median(frames):.2f} ms, "
              f"p95 {frames[int(len(frames) * 0.95)]:.2f} ms, longest {frames[-1]:.2f} ms (ending step {longest_step})")
