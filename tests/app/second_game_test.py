#!/usr/bin/env python3
"""The README's second game, made from the README alone: its setup commands and its three files are taken out
of README.md (the blocks after "<!-- example: ... -->"), run and written into a scratch folder whose `assets`
is the clone's; the game is packed with the README's ztpack command (its debug information into a folder of
the program's own) and played by `./run.sh --headless` as the README says. Checked against the README's
words: the lines it prints (the README's output block), the captured step 170 (the box's front face in the
colour the README works out, sparks at the left, the door on its ledge at the right), and the breakpoint the
README names, which a client attached to `--debugger` must see hit. The struct module of tools/ztasm/README.md
is assembled and run too; it must print what that README says.

usage: second_game_test.py REPO_ROOT BUILD_DIR PIL_PYTHON"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "debugger"))
from program_checks import check, failures, pack_file  # noqa: E402

root, build, pil_python = (os.path.abspath(p) for p in sys.argv[1:4])
if not os.path.exists(os.path.join(build, "lavapipe", "lavapipe.txt")):
    print("second game: no software Vulkan driver in the build folder, skipped")
    sys.exit(77)
import ide_sim  # noqa: E402
from debugged_game import Game  # noqa: E402

ztpack = os.path.join(build, "tools", "ztpack", "ztpack")
ztasm = os.path.join(build, "tools", "ztasm", "ztasm")


def examples(path):
    """The README's marked blocks: {label: text of the fenced block after "<!-- example: label -->"}."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {}
    for m in re.finditer(r"<!-- example: (\S+) -->\n```[a-z]*\n(.*?)\n```", text, re.S):
        found[m.group(1)] = m.group(2) + "\n"
    return text, found


readme, blocks = examples(os.path.join(root, "README.md"))
wanted = ["setup", "mygame/project.json", "mygame/scripts/game.zasm", "mygame/make_box.py", "output"]
check("the README holds the second game's blocks", all(k in blocks for k in wanted), sorted(blocks))
if failures:
    print("\n".join(failures))
    sys.exit(1)
# The numbers the README states: the box's colour and the breakpoint.
colour = tuple(int(v) for v in re.search(r"= \((\d+), (\d+), (\d+)\)\.\n", readme).groups())
address, line = (int(v) for v in re.search(r"a breakpoint at\s+address (\d+) \(the record's first address, 0, "
                                            r"plus line (\d+) minus 1\)", readme).groups())

with tempfile.TemporaryDirectory() as scratch:
    os.symlink(os.path.join(root, "assets"), os.path.join(scratch, "assets"))
    for label in ("mygame/project.json", "mygame/scripts/game.zasm", "mygame/make_box.py"):
        os.makedirs(os.path.dirname(os.path.join(scratch, label)), exist_ok=True)
        with open(os.path.join(scratch, label), "w") as f:
            f.write(blocks[label])
    setup = subprocess.run(["bash", "-e", "-c", blocks["setup"]], cwd=scratch, capture_output=True, text=True)
    check("the setup commands run", setup.returncode == 0, setup.stderr)

    # The README's packing command, with the build folder's ztpack and a program folder of the test's own.
    bin_dir = os.path.join(scratch, "bin")
    wad = os.path.join(scratch, "mygame", "assets", "mygame.wad")
    packed = pack_file(ztpack, "mygame/project.json", "mygame/assets/mygame.wad", "--debug-info", bin_dir, cwd=scratch)
    check("ztpack packs the game", packed.returncode == 0, packed.stderr)

    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VK_DRIVER_FILES", "VK_ICD_FILENAMES", "SDL_AUDIODRIVER",
                        "LD_LIBRARY_PATH", "ZT_LAVAPIPE")}
    env.update(ZT_BUILD_DIR=build, XDG_DATA_HOME=os.path.join(scratch, "saves"), ZT_CAPTURE_FRAMES="frames:170",
               SDL_AUDIODRIVER="dummy")
    run = subprocess.run([os.path.join(root, "run.sh"), "--headless", "--wad=mygame/assets/mygame.wad"],
                         cwd=scratch, env=env, capture_output=True, text=True, timeout=300)
    output = run.stdout + run.stderr
    check("run.sh plays the game to its end", run.returncode == 0, f"{run.returncode}: {output[-2000:]}")
    said = [l for l in output.splitlines() if l in blocks["output"].splitlines()]
    check("it prints the README's lines", said == blocks["output"].splitlines(), output[-2000:])
    check("no warning", "Warning:" not in output.replace("Warning: no handler found for chunk with ID: STRG", ""),
          output[-2000:])

    frame = os.path.join(scratch, "frames", "43982_170.png")
    check("the frame is captured", os.path.exists(frame), output[-1500:])
    if os.path.exists(frame):
        probe = subprocess.run([pil_python, "-c", """
import json, sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
yellow = sum(1 for x in range(16, 97) for y in range(80, 161)
             if image.getpixel((x, y))[0] > 200 and image.getpixel((x, y))[1] > 200 and image.getpixel((x, y))[2] < 60)
print(json.dumps({"box": image.getpixel((160, 120)), "window": image.getpixel((100, 70)),
                  "yellow": yellow, "door": image.getpixel((264, 188)), "back": image.getpixel((300, 20))}))
""", frame], capture_output=True, text=True, check=True)
        seen = json.loads(probe.stdout)
        check("the box's front face is the README's colour",
              all(abs(a - b) <= 1 for a, b in zip(seen["box"], colour)), (seen["box"], colour))
        check("the camera's window is black around the box", seen["window"] == [0, 0, 0], seen)
        check("sparks at the left", seen["yellow"] >= 40, seen)
        check("the door on its ledge", seen["door"] != seen["back"], seen)

    # The README's breakpoint: the debugger stops at that line.
    shutil.copy2(os.path.join(build, "tessalune"), os.path.join(bin_dir, "tessalune"))
    game = Game(os.path.join(build, "tessalune"), scratch, wad)
    try:
        port = game.port()
        check("the debugger link starts", port is not None, game.errors())
        if port is not None:
            ide = ide_sim.Ide(port)
            ide.handshake()
            ide.set_breakpoint(address)
            ide.send(ide_sim.frame(ide_sim.START))
            check("the breakpoint is hit", ide.wait_paused())
            _, current, _ = ide.update(0)
            check("at the README's line", current is not None and current[1] == line, current)
            ide.set_breakpoint(address, enable=False)
            ide.send(ide_sim.frame(ide_sim.QUIT))
            ide.close()
            check("the game runs on to its end", game.end() == 0, game.errors())
    finally:
        game.stop()

    # tools/ztasm/README.md's modules (a struct; the game's global variables): each prints what the sentence
    # before its block says.
    ztasm_readme, ztasm_blocks = examples(os.path.join(root, "tools", "ztasm", "README.md"))
    for label in ("struct.zasm", "globals.zasm"):
        source = os.path.join(scratch, label)
        with open(source, "w") as f:
            f.write(ztasm_blocks.get(label, ""))
        module = os.path.join(scratch, label.replace(".zasm", ".ztir"))
        assembled = subprocess.run([ztasm, source, "-o", module], capture_output=True, text=True)
        check(f"the ztasm README's {label} assembles", assembled.returncode == 0, assembled.stderr)
        promised = re.search(r'prints "([^"]+)"[^"]*<!-- example: ' + re.escape(label) + ' -->', ztasm_readme)
        check(f"the ztasm README says what {label} prints", promised is not None)
        ran = subprocess.run([os.path.join(build, "tessalune"), "--nowad", "--interpret", module], cwd=scratch,
                             capture_output=True, text=True, timeout=60, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        check(f"{label} prints what that README says", ran.returncode == 0 and promised is not None and
              promised.group(1) in ran.stdout + ran.stderr, (ran.stdout + ran.stderr)[-1000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("second game: made from the README, packed, played headless through run.sh, stopped at its breakpoint")
