"""The program on a private X server: while the demo game runs, xdotool maps and focuses its window, types,
deletes a character, moves the pointer, clicks and presses Esc. The run ends with exit code 0, and the pump notes
none of the events those produce as unhandled.

usage: input_program_test.py <tessalune> <demo.wad>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

tessalune, demo_wad = (os.path.abspath(path) for path in sys.argv[1:3])

for tool in ("Xvfb", "xdotool"):
    if shutil.which(tool) is None:
        sys.exit(f"{tool} is not installed")

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import server_state, start_xvfb  # noqa: E402

x_log = tempfile.NamedTemporaryFile(suffix=".log", delete=False).name
server, display = start_xvfb(log=x_log)

failures = []
try:
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11")
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        game = subprocess.Popen([tessalune, "--wad=" + demo_wad], cwd=folder, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        # The window exists once the framework has started; the renderer would show it, the test maps it.
        window = None
        while window is None and game.poll() is None:
            found = subprocess.run(["xdotool", "search", "--pid", str(game.pid)], env=env, capture_output=True,
                                   text=True)
            if found.returncode == 0 and found.stdout.split():
                window = found.stdout.split()[0]
            else:
                time.sleep(0.01)
        if window is None:
            output, _ = game.communicate(timeout=120)
            failures.append(f"the game window never appeared:\n{output[-3000:]}\n{server_state(server, x_log)}")
        else:
            # One command each: "type" and "key" take every word after them as text or keys.
            for command in (["windowmap", "--sync", window, "windowfocus", "--sync", window],
                            ["type", "ab"], ["key", "BackSpace"],
                            ["mousemove", "--window", window, "10", "10", "click", "1"], ["key", "Escape"]):
                done = subprocess.run(["xdotool"] + command, env=env, capture_output=True, text=True)
                if done.returncode != 0:
                    failures.append(f"xdotool {command[0]} failed: {done.stderr.strip()}")
                    break
        if window is not None:
            output, _ = game.communicate(timeout=120)
        if game.returncode != 0:
            failures.append(f"exit code {game.returncode}")
        if "Unhandled SDL event" in output:
            failures.append("an event was noted as unhandled:\n" + output)
finally:
    server.terminate()
    server.wait()
    os.remove(x_log)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
