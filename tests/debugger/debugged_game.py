"""What the debugger's program tests share: the player game they debug (obj_player in rm_main, its create,
step and step-end events), the .qxdebug file the IDE wrote for it, packing it, and the program started with
--debugger from a scratch folder that holds a copy of it."""
import os
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from make_qxdebug import qxdebug  # noqa: E402
from program_checks import pack_project, step_counter  # noqa: E402

# The step event: hp = 10 on line 1, bonus = hp + hp on line 2, the global player_points = bonus on line 3. The
# create event sets player_points to 1. The game ends at its fourth step.
GAME = """
.function player_step ztl
.location "objects/obj_player/Step_0.ztl" 0
.reg %self
.reg %other
.reg %global
.reg %hp
.reg %bonus
.const #ten int32 10
.const #score name "player_points"
.block @b
  .line 1
  ldc %hp, #ten
  .line 2
  add %bonus, %hp, %hp
  .line 3
  pset %bonus, %global, #score
  retv

.function player_create ztl
.location "objects/obj_player/Create_0.ztl" 0
.reg %self
.reg %other
.reg %global
.temp %t
.const #one int32 1
.const #score name "player_points"
.const #steps name "steps"
.const #zero int32 0
.block @b
  .line 1
  ldc %t, #one
  pset %t, %global, #score
  ldc %t, #zero
  pset %t, %self, #steps
  retv
"""

# Code addresses the IDE gave the scripts: Step_0 at 5000 (ten lines), Create_0 at 6000, an unused helper at
# 7000. Line n of a script is its address plus n - 1.
QXDEBUG = qxdebug(
    scripts=[("objects/obj_player/Step_0.ztl", 5000, 10), ("objects/obj_player/Create_0.ztl", 6000, 5),
             ("scripts/helper/helper.ztl", 7000, 4)],
    objects=[("obj_player", [(3, 0, 0), (0, 0, 1)])])


def player_project(name, sources):
    """The project of the script files `sources` whose obj_player runs player_create, player_step and
    player_count, one instance of it at (8, 8) in a 64 x 64 rm_main."""
    return {"name": name, "scripts": [{"source": source} for source in sources],
            "objects": [{"name": "obj_player", "events": [
                {"event": "ev_create", "function": "player_create"},
                {"event": "ev_step", "function": "player_step"},
                {"event": "ev_step_end", "function": "player_count"}]}],
            "rooms": [{"name": "rm_main", "width": 64, "height": 64, "layers": [
                {"name": "Instances", "type": "instances",
                 "instances": [{"object": "obj_player", "x": 8, "y": 8}]}]}]}


def pack_player_game(ztpack, scratch, name, text):
    """Packs the player game `name` of the one script file game.zasm holding text into scratch/game.wad; its
    path, or None with ztpack's refusal recorded."""
    project_dir = os.path.join(scratch, "project")
    os.makedirs(project_dir)
    with open(os.path.join(project_dir, "game.zasm"), "w") as f:
        f.write(text)
    return pack_project(ztpack, project_dir, player_project(name, ["game.zasm"]), os.path.join(scratch, "game.wad"),
                        name="ztpack packs the game")


def build_game(ztpack, scratch, last_step=4):
    """Packs GAME, which ends at its last step, into scratch/game.wad; its path, or None with ztpack's refusal
    recorded."""
    return pack_player_game(ztpack, scratch, "DebuggedGame", GAME + step_counter("player_count", last_step, 0))


def game_env(scratch):
    """The environment a game in scratch runs in: its saves in scratch/saves, no audio device, no leak report."""
    return dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "saves"), SDL_AUDIODRIVER="dummy",
                ASAN_OPTIONS="detect_leaks=0")


class Game:
    """The program started with --debugger in a scratch folder of its own, from a copy in scratch/bin beside the
    .qxdebug file `qxdebug` (none when None), its standard output read line by line."""

    def __init__(self, tessalune, scratch, wad, qxdebug=None, options=("--norendering",)):
        self.bin = os.path.join(scratch, "bin")
        os.makedirs(self.bin, exist_ok=True)
        self.program = os.path.join(self.bin, "tessalune")
        if not os.path.exists(self.program):
            shutil.copy2(tessalune, self.program)
        self.qxdebug = os.path.join(self.bin, "game.qxdebug")
        if qxdebug is not None:
            with open(self.qxdebug, "wb") as f:
                f.write(qxdebug)
        elif os.path.exists(self.qxdebug):
            os.remove(self.qxdebug)
        self.proc = subprocess.Popen([self.program, *options, "--noaudio", "--debugger", f"--wad={wad}"],
                                     cwd=scratch, env=game_env(scratch), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.out, self.err = [], []
        self.threads = [threading.Thread(target=self._pump, args=(self.proc.stdout, self.out), daemon=True),
                        threading.Thread(target=self._pump, args=(self.proc.stderr, self.err), daemon=True)]
        for t in self.threads:
            t.start()

    @staticmethod
    def _pump(stream, lines):
        for line in stream:
            lines.append(line)

    def wait_for(self, lines, predicate, seconds=30.0, count=1):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if sum(1 for line in list(lines) if predicate(line)) >= count:
                return True
            if self.proc.poll() is not None:
                time.sleep(0.2)
                return sum(1 for line in list(lines) if predicate(line)) >= count
            time.sleep(0.02)
        return False

    def port(self, index=0):
        """The port of the index-th "[DbgServer]" line."""
        if not self.wait_for(self.out, lambda l: l.startswith("[DbgServer]"), count=index + 1):
            return None
        return int([l for l in self.out if l.startswith("[DbgServer]")][index][len("[DbgServer]"):])

    def in_err(self, text, count=1, seconds=15.0):
        return self.wait_for(self.err, lambda l: text in l, seconds, count)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=30)
        for t in self.threads:
            t.join(timeout=5)

    def end(self, seconds=60):
        """Waits for the game to end by itself; its exit code, or None when it had to be killed."""
        try:
            code = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            code = None
        self.stop()
        return code

    def errors(self):
        return "".join(self.err)[-1500:]
