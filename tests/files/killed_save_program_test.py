#!/usr/bin/env python3
"""A packed game that saves every frame (and ends itself after a minute) is killed with SIGKILL at a random
moment, 20 times over one save area. Each step fills an 8 MiB buffer with the step's number as u32 words and
saves it with buffer_save, so a file cut short or mixed from two saves shows at once. Each run is killed a
little after its save has reached a step drawn at random (2 to 4), however slowly the machine runs it, so
every kill lands while the game goes on saving. After every kill the save must be whole: 8 MiB of one
repeated word, that of a step at or past the drawn one (the old save or the new one, never a torn file), and
beside it at most the one temporary file the last killed run left (each run removes those of the runs
before). A last run under a file-size limit below the save's size must go on running, logging that the
save failed, with the save whole as before.

usage: killed_save_program_test.py TESSALUNE ZTPACK"""
import errno
import os
import random
import resource
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT_NAME = "KilledSave"
SIZE = 8 * 1024 * 1024
KILLS = 20
GAME_MICROSECONDS = 60_000_000

create = ZtirFunction("on_create")
create.set("%self", "slot", create.call("buffer_create", SIZE, 0, 1))  # buffer_fixed
create.set("%self", "step", 0)
create.set("%self", "start", create.call("get_timer"))

step = ZtirFunction("on_step")
count = step.arithmetic("add", step.get("%self", "step"), 1)
step.set("%self", "step", count)
slot = step.get("%self", "slot")
step.call("buffer_fill", slot, 0, 5, count, SIZE)  # buffer_u32
step.call("buffer_save", slot, "slot.sav")
# A one-minute game: a run no kill reached ends on its own.
elapsed = step.arithmetic("sub", step.call("get_timer"), step.get("%self", "start"))
step.body += ["  lt %s, %s" % (elapsed, step.operand(GAME_MICROSECONDS)), "  bt @going", ".block @ending"]
step.call("game_end", 0)
step.body += ["  b @going", ".block @going"]

PROJECT = {
    "name": PROJECT_NAME,
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_saver", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step", "function": "on_step"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_saver", "x": 0, "y": 0}]}]}],
}


def stamp(path):
    """What changes whenever the file is replaced, or None while there is none."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return None
    return info.st_ino, info.st_mtime_ns


def saved_step(path):
    """The step of the save's first word, or 0 while there is none."""
    try:
        with open(path, "rb") as f:
            return int.from_bytes(f.read(4), "little")
    except FileNotFoundError:
        return 0


def whole(path):
    """Why the save is not a whole save, or None."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != SIZE:
        return "%d bytes" % len(data)
    if data != data[:4] * (SIZE // 4):
        return "words differ"
    if int.from_bytes(data[:4], "little") == 0:
        return "step 0"
    return None


with tempfile.TemporaryDirectory() as root:
    with open(os.path.join(root, "game.zasm"), "w") as f:
        f.write(create.text() + step.text())
    packed, wad = run_ztpack(ztpack, root, PROJECT, "game.wad")
    check("packed", packed.returncode == 0, packed.stderr)
    w, d = os.path.join(root, "w"), os.path.join(root, "d")
    os.makedirs(os.path.join(w, "assets"))
    save = os.path.join(d, PROJECT_NAME, "slot.sav")
    env = dict(os.environ, XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    rng = random.Random(1361)
    for kill in range(KILLS if packed.returncode == 0 else 0):
        before = stamp(save)
        target = rng.randint(2, 4)
        game = subprocess.Popen([tessalune, "--norendering", "--noaudio", f"--wd={w}", f"--wad={wad}"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        # Each run is killed only once its own saves (the first replaces the last run's) have reached the
        # drawn step, while it goes on saving.
        deadline = time.monotonic() + 60
        while ((stamp(save) == before or saved_step(save) < target) and game.poll() is None
               and time.monotonic() < deadline):
            time.sleep(0.005)
        time.sleep(rng.uniform(0, 0.1))
        alive = game.poll() is None
        game.send_signal(signal.SIGKILL)
        errors = game.communicate(timeout=60)[1].decode("utf-8", "replace")
        check("kill %d: the game was still running" % kill, alive, errors)
        problem = whole(save) if os.path.exists(save) else "no save"
        check("kill %d: the save is whole" % kill, problem is None, problem or "")
        if problem is None:
            check("kill %d: the save holds step %d or later" % (kill, target), saved_step(save) >= target,
                  str(saved_step(save)))
        others = sorted(n for n in os.listdir(os.path.dirname(save)) if n != "slot.sav")
        check("kill %d: at most the last run's temporary is left" % kill,
              len(others) <= 1 and all(n.startswith(".slot.sav.") for n in others), str(others))

    # Under a file-size limit of 1 MiB every save fails; the process must not be ended by SIGXFSZ for it.
    if packed.returncode == 0 and os.path.exists(save):
        kept = open(save, "rb").read()
        log_path = os.path.join(root, "limited.log")
        with open(log_path, "wb") as log:
            limited = subprocess.Popen(
                [tessalune, "--norendering", "--noaudio", f"--wd={w}", f"--wad={wad}"], stdout=subprocess.DEVNULL,
                stderr=log, env=env,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, resource.RLIM_INFINITY)))
            failed = "Error: Failed to write '%s': %s" % (save, os.strerror(errno.EFBIG))
            deadline = time.monotonic() + 60
            while limited.poll() is None and time.monotonic() < deadline:
                with open(log_path, "rb") as f:
                    if f.read().decode("utf-8", "replace").count(failed) >= 2:
                        break
                time.sleep(0.01)
            alive = limited.poll() is None
            limited.send_signal(signal.SIGKILL)
            limited.wait(timeout=60)
        with open(log_path, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        check("limited: still running after two failed saves", alive and output.count(failed) >= 2,
              "exit %s\n%s" % (limited.returncode, output[-2000:]))
        check("limited: the save is as it was", open(save, "rb").read() == kept)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
