#!/usr/bin/env python3
"""The debug-information file ztpack writes, used as the README says: `ztpack ... --debug-info <the program's
folder>`, then `tessalune --debugger`. ide_sim.py attaches, reads the scripts and objects the file lists, sets
a breakpoint by code address on a line of the step event and sees the game stop there with the line's
variables, while another game's file, packed into the same folder, comes first by name. The expectations are worked out from the file's documented layout: one record per source file in
the order the functions first name their files, each record's addresses right after the one before it, lines
1 to the file's last line.

usage: packed_debug_info_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import struct
import sys
import tempfile

from debugged_game import Game, player_project
from ide_sim import Ide, frame, START, STEP_LINE, STEP_OVER, QUIT
from program_checks import check, failures, pack_project, run_ztpack, step_counter  # on the path through debugged_game

tessalune, ztpack = (os.path.abspath(p) for p in sys.argv[1:3])

# player.zasm: the create event (lines 3-4) and the step event (lines 8-10) name the file itself; helper.zasm
# holds a function no event uses (lines 2-6); the step counter names no file and is left out.
PLAYER = """
.function player_create ztl
.location "scripts/player.zasm" 2
.reg %self
.reg %other
.reg %global
.temp %t
.const #zero int32 0
.const #steps name "steps"
.block
  .line 3
  ldc %t, #zero
  .line 4
  pset %t, %self, #steps
  retv

.function player_step ztl
.location "scripts/player.zasm" 7
.reg %self
.reg %other
.reg %global
.reg %hp
.reg %bonus
.const #ten int32 10
.const #score name "player_points"
.block
  .line 8
  ldc %hp, #ten
  .line 9
  add %bonus, %hp, %hp
  .line 10
  pset %bonus, %global, #score
  retv
"""
HELPER = """
.function helper ztl
.location "scripts/helper.zasm" 2
.reg %self
.reg %other
.reg %global
.block
  .line 6
  retv
"""

# Records: scripts/player.zasm at 0 (10 lines), scripts/helper.zasm at 10 (6 lines). The step event's line 9
# is address 0 + 9 - 1.
BREAK_AT = 8


def main():
    with tempfile.TemporaryDirectory() as scratch:
        project = os.path.join(scratch, "mygame")
        os.makedirs(os.path.join(project, "scripts"))
        for name, text in (("player.zasm", PLAYER), ("helper.zasm", HELPER),
                           ("count.zasm", step_counter("player_count", 4, 0))):
            with open(os.path.join(project, "scripts", name), "w") as f:
                f.write(text)
        bin_dir = os.path.join(scratch, "bin")
        wad = pack_project(ztpack, project, player_project("DebuggedGame", ["scripts/count.zasm", "scripts/player.zasm",
                                                                            "scripts/helper.zasm"]),
                           os.path.join("assets", "mygame.wad"), "--debug-info", bin_dir,
                           name="ztpack packs with --debug-info")
        qxdebug = os.path.join(bin_dir, "mygame.qxdebug")
        check("the file is named after the archive", os.path.isfile(qxdebug), os.listdir(scratch))
        # A second game packed into the same folder, whose file comes first by name: each game is debugged
        # with its own file.
        other = os.path.join(scratch, "arcade")
        os.makedirs(os.path.join(other, "scripts"))
        with open(os.path.join(other, "scripts", "helper.zasm"), "w") as f:
            f.write(HELPER)
        packed, _ = run_ztpack(ztpack, other, {"name": "OtherGame", "scripts": [{"source": "scripts/helper.zasm"}],
                                               "rooms": [{"name": "rm_other", "width": 64, "height": 64}]},
                               os.path.join("assets", "arcade.wad"), "--debug-info", bin_dir)
        check("a second game packs into the same folder", packed.returncode == 0
              and sorted(os.listdir(bin_dir)) == ["arcade.qxdebug", "mygame.qxdebug"], packed.stderr)
        if failures:
            return
        shutil.copy2(tessalune, os.path.join(bin_dir, "tessalune"))
        game = Game(tessalune, scratch, wad)
        try:
            port = game.port()
            check("the link names the file of the game it plays", game.out[:1] == [f'[Debugger]target=127.0.0.1,qxdebug="{qxdebug}"\n'],
                  game.out[:2])
            if port is None:
                check("the server starts", False, game.errors())
                return
            ide = Ide(port)
            ide.handshake()
            scripts, objects, plain = ide.game_data()
            check("one record per source file, event scripts named after their object",
                  scripts == [(0, "zasm_obj_player_player"), (1, "helper")], scripts)
            check("the object's events point at the file's record",
                  objects == [(0, "obj_player", {0: [(0, 0, 0, "zasm_obj_player_player")],
                                                 3: [(0, 0, 0, "zasm_obj_player_player")]})], objects)
            check("the helper is a plain script at the next addresses", plain == [(1, 10, 10, "helper")], plain)
            ide.set_breakpoint(BREAK_AT)
            ide.send(frame(START))
            check("the breakpoint stops the game", ide.wait_paused())
            paused, current, _ = ide.update(0x40)
            base, line, _, _, locals_, _, _ = current
            values = dict(locals_)
            check("stopped on line 9 of the step event, before it runs",
                  (paused, base, line, values.get("hp"), values.get("bonus")) == (1, 0, 9, "int32 10", "undefined"),
                  (paused, base, line, locals_))
            ide.send(frame(STEP_LINE, struct.pack("<I", STEP_OVER)))
            check("the step over stops again", ide.wait_paused())
            _, current, _ = ide.update(0x40)
            check("on line 10 with the bonus worked out", (current[1], dict(current[4]).get("bonus")) == (10, "int32 20"),
                  current)
            ide.set_breakpoint(BREAK_AT, enable=False)
            ide.send(frame(QUIT))
            ide.close()
            check("the game runs to its end", game.end() == 0, game.errors())
        finally:
            game.stop()


main()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("packed debug information: all checks passed")
