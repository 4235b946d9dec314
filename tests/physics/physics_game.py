"""Shared by the physics program tests: a module packed and played without rendering."""
import os
import subprocess

from program_checks import check, pack_project


def play_physics_game(tessalune, ztpack, folder, project, module, stem="probe", timeout=120):
    """Writes module as folder/<stem>.zasm, packs the project into folder/<stem>.wad and plays it without
    rendering in folder; checks that it ends by itself with exit code 0 and no sanitizer report. Returns the
    "m: " lines it printed, or None when ztpack refused the project."""
    with open(os.path.join(folder, stem + ".zasm"), "w") as f:
        f.write(module)
    wad = pack_project(ztpack, folder, project, stem + ".wad")
    if wad is None:
        return None
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=timeout, env=env, cwd=folder)
    check("the game ends by itself", run.returncode == 0, f"exit {run.returncode}\n{run.stdout[-3000:]}")
    check("no sanitizer report", "runtime error" not in run.stdout and "Sanitizer" not in run.stdout,
          run.stdout[-3000:])
    return [line for line in run.stdout.splitlines() if line.startswith("m: ")]
