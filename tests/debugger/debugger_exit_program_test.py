#!/usr/bin/env python3
"""A debugged game that ends on an error ends as it does without the debugger: exit code 1 and the error's
report, no signal and no sanitizer report, with an IDE attached (ide_sim.py: game data read, a breakpoint set,
the game started). Three ends: the framework's start fails (no graphics library beside the program), a script
throws while the game runs, and a script throws from the line the game is stopped on, once the IDE resumes it.
Each exit code is compared with the same game's run without --debugger.

usage: debugger_exit_program_test.py TESSALUNE ZTPACK"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from ide_sim import Ide, frame, START  # noqa: E402
from link_program_test import Game  # noqa: E402
from make_qxdebug import qxdebug  # noqa: E402
from program_checks import check, failures, step_counter  # noqa: E402

tessalune, ztpack = (os.path.abspath(p) for p in sys.argv[1:3])

# The step event: line 1 counts the steps, line 2 throws "boom" at the third step. The helper is never called.
GAME = """
.function player_step ztl
.location "objects/obj_player/Step_0.ztl" 0
.reg %self
.reg %other
.reg %global
.temp %n
.temp %t
.const #boom string "boom"
.const #three int32 3
.const #calls name "calls"
.const #one int32 1
.block @count
  .line 1
  pget %n, %self, #calls
  ldc %t, #one
  add %n, %n, %t
  pset %n, %self, #calls
  ldc %t, #three
  eq %n, %t
  bf @done
.block @fail
  .line 2
  ldc %t, #boom
  throw %t
.block @done
  retv

.function player_create ztl
.location "objects/obj_player/Create_0.ztl" 0
.reg %self
.reg %other
.reg %global
.temp %t
.const #zero int32 0
.const #calls name "calls"
.const #steps name "steps"
.block
  .line 1
  ldc %t, #zero
  pset %t, %self, #calls
  pset %t, %self, #steps
  retv

.function helper ztl
.location "scripts/helper/helper.ztl" 0
.reg %self
.reg %other
.reg %global
.block
  .line 1
  retv
"""

# Step_0 at 5000, Create_0 at 6000, the helper at 7000: line n of a script is its address plus n - 1.
QXDEBUG = qxdebug(
    scripts=[("objects/obj_player/Step_0.ztl", 5000, 10), ("objects/obj_player/Create_0.ztl", 6000, 5),
             ("scripts/helper/helper.ztl", 7000, 4)],
    objects=[("obj_player", [(3, 0, 0), (0, 0, 1)])])
NEVER_RUN = 7000
THROW_LINE = 5001


def build_game(scratch):
    project_dir = os.path.join(scratch, "project")
    os.makedirs(project_dir)
    with open(os.path.join(project_dir, "game.zasm"), "w") as f:
        f.write(GAME + step_counter("player_count", 10, 0))
    with open(os.path.join(project_dir, "project.json"), "w") as f:
        json.dump({"name": "FailingGame", "scripts": [{"source": "game.zasm"}],
                   "objects": [{"name": "obj_player", "events": [
                       {"event": "ev_create", "function": "player_create"},
                       {"event": "ev_step", "function": "player_step"},
                       {"event": "ev_step_end", "function": "player_count"}]}],
                   "rooms": [{"name": "rm_main", "width": 64, "height": 64, "layers": [
                       {"name": "Instances", "type": "instances",
                        "instances": [{"object": "obj_player", "x": 8, "y": 8}]}]}]}, f)
    wad = os.path.join(scratch, "game.wad")
    packed = subprocess.run([ztpack, os.path.join(project_dir, "project.json"), "-o", wad],
                            capture_output=True, text=True)
    check("ztpack packs the game", packed.returncode == 0, packed.stderr)
    return wad if packed.returncode == 0 else None


def plain_exit(scratch, wad, options):
    """The exit code and error text of the game run from the same folder without --debugger."""
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "saves"), SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    run = subprocess.run([os.path.join(scratch, "bin", "tessalune"), *options, "--noaudio", f"--wad={wad}"],
                         cwd=scratch, env=env, capture_output=True, text=True, timeout=120)
    return run.returncode, run.stderr


def debugged_exit(scratch, wad, options, breakpoint, stop_there):
    """Attaches, reads the game data, sets the breakpoint and starts the game; when stop_there, waits for the
    stop at the breakpoint and resumes. The exit code (None when the game had to be killed) and error text."""
    game = Game(scratch, wad, options=options)
    try:
        port = game.port()
        if port is None:
            return None, game.errors()
        ide = Ide(port)
        ide.handshake()
        ide.game_data()
        ide.set_breakpoint(breakpoint)
        ide.send(frame(START))
        if stop_there:
            check("the game stops on the throwing line", ide.wait_paused(), game.errors())
            ide.send(frame(START))
        code = game.end()
        ide.close()
        return code, "".join(game.err)
    finally:
        game.stop()


def main():
    with tempfile.TemporaryDirectory() as scratch:
        wad = build_game(scratch)
        if not wad:
            return
        # Game copies the program into scratch/bin, alone: no graphics library beside it.
        Game(scratch, wad, options=("--norendering",)).stop()
        cases = [
            ("the framework's start fails", ("--headless",), NEVER_RUN, False,
             "Cannot open the graphics library"),
            ("a script throws while the game runs", ("--norendering",), NEVER_RUN, False,
             "Unhandled exception: boom"),
            ("a script throws from the line the game stopped on", ("--norendering",), THROW_LINE, True,
             "Unhandled exception: boom"),
        ]
        for label, options, breakpoint, stop_there, report in cases:
            plain_code, plain_err = plain_exit(scratch, wad, options)
            check(f"{label}: without the debugger the run exits 1", plain_code == 1 and report in plain_err,
                  (plain_code, plain_err[-800:]))
            code, err = debugged_exit(scratch, wad, options, breakpoint, stop_there)
            check(f"{label}: debugged, the run exits as without the debugger", code == plain_code,
                  (code, err[-1500:]))
            check(f"{label}: the error is reported", report in err, err[-800:])
            check(f"{label}: no sanitizer report", "Sanitizer" not in err, err[-1500:])


if __name__ == "__main__":
    main()
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("debugger exits: all checks passed")
