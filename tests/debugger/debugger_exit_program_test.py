#!/usr/bin/env python3
"""A debugged game that ends on an error ends as it does without the debugger: exit code 1 and the error's
report, no signal and no sanitizer report, with an IDE attached (ide_sim.py: game data read, a breakpoint set,
the game started). Three ends: the framework's start fails (no graphics library beside the program), a script
throws while the game runs, and a script throws from the line the game is stopped on, once the IDE resumes it.
Each exit code is compared with the same game's run without --debugger.

usage: debugger_exit_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile

from debugged_game import QXDEBUG, Game, game_env, pack_player_game
from ide_sim import Ide, frame, START
from program_checks import check, failures, step_counter  # on the path through debugged_game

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

# Step_0 at 5000 in QXDEBUG, the helper at 7000.
NEVER_RUN = 7000
THROW_LINE = 5001


def plain_exit(scratch, wad, options):
    """The exit code and error text of the game run from the same folder without --debugger."""
    run = subprocess.run([os.path.join(scratch, "bin", "tessalune"), *options, "--noaudio", f"--wad={wad}"],
                         cwd=scratch, env=game_env(scratch), capture_output=True, text=True, timeout=120)
    return run.returncode, run.stderr


def debugged_exit(scratch, wad, options, breakpoint, stop_there):
    """Attaches, reads the game data, sets the breakpoint and starts the game; when stop_there, waits for the
    stop at the breakpoint and resumes. The exit code (None when the game had to be killed) and error text."""
    game = Game(tessalune, scratch, wad, QXDEBUG, options=options)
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
        wad = pack_player_game(ztpack, scratch, "FailingGame", GAME + step_counter("player_count", 10, 0))
        if not wad:
            return
        # Game copies the program into scratch/bin, alone: no graphics library beside it.
        Game(tessalune, scratch, wad, QXDEBUG, options=("--norendering",)).stop()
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
