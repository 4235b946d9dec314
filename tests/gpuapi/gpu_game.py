"""Shared by the GPU program tests: a packed game of one script file whose one invisible object has the events
given, played with the program's options."""
import os
import subprocess

from program_checks import check, run_ztpack


def play_gpu_game(tessalune, ztpack, folder, name, module, events, args, stem="gpu"):
    """Writes module as folder/<stem>.zasm and packs the game `name` whose one room holds one obj_<stem> with
    the events given; plays it with args, folder the working and data folder, and checks that it ends with exit
    code 0 and no sanitizer report. Returns its output and the "m: " lines in it."""
    with open(os.path.join(folder, stem + ".zasm"), "w") as f:
        f.write(module)
    project = {
        "name": name,
        "scripts": [{"source": stem + ".zasm"}],
        "objects": [{"name": "obj_" + stem, "visible": False, "events": events}],
        "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_" + stem, "x": 0, "y": 0}]}]}],
    }
    packed, wad = run_ztpack(ztpack, folder, project, stem + ".wad")
    check("packed", packed.returncode == 0, packed.stderr)
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    run = subprocess.run([tessalune, *args, "--wad=" + wad], cwd=folder, env=env, capture_output=True, text=True,
                         timeout=300)
    output = run.stdout + run.stderr
    check(f"{args}: exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
    check(f"{args}: no sanitizer report", "Sanitizer" not in output and "runtime error" not in output,
          output[-3000:])
    return output, [line for line in output.splitlines() if line.startswith("m: ")]
