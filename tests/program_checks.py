"""Shared by the tests that run the real program: failures collected by name, and ZTIR text assembled into
modules with ztasm."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from support.ztir_builder import ZtirFunction

failures = []

# The vertex stage that the test shader programs share: the default transform, the vertex colour passed on.
COLOUR_VERTEX_STAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gfx", "data", "shaders",
                                   "sh_tint.vert.wgsl")

# ZTIR text of a JavaScript function out(v) that prints "out: " + v through show_debug_message.
JS_OUT_FUNCTION = """
.function out js
.params 1
.reg %self
.reg %other
.reg %global
.temp %v
.temp %s
.temp %t
.const #prefix string "out: "
.const #sdm link "show_debug_message"
.block
  arginit %v, 0
  ldc %s, #prefix
  add %s, %s, %v
  static_call %t, #sdm, %self, %s
  retv
"""


def step_counter(name, last_step, exit_code, plus=None, report=None):
    """ZTIR text of a step event `name` that counts its instance's steps in the variable "steps" (a create event
    sets it to 0: step_counter_create) and ends the game with exit_code at step last_step; with `plus`, the exit
    code is exit_code plus the instance's variable of that name. `report`, a pair of ZTIR texts (constants, lines),
    runs at the last step before the game ends; its lines may use the temporaries %t, %n and %steps."""
    report_consts, report_lines = report or ("", "")
    plus_const = add_plus = ""
    if plus is not None:
        plus_const = f""".const #plus name "{plus}"
"""
        add_plus = """  pget %t, %self, #plus
  add %n, %n, %t
"""
    return f"""
.function {name} ztl
.reg %self
.reg %other
.reg %global
.temp %steps
.temp %n
.temp %t
.const #steps name "steps"
.const #one int32 1
.const #last_step int32 {last_step}
.const #exit_code int32 {exit_code}
.const #game_end link "game_end"
{plus_const}{report_consts}.block @count
  pget %steps, %self, #steps
  ldc %n, #one
  add %steps, %steps, %n
  pset %steps, %self, #steps
  ldc %n, #last_step
  eq %steps, %n
  bf @done
.block @finish
{report_lines}  ldc %n, #exit_code
{add_plus}  static_call %t, #game_end, %self, %n
.block @done
  retv
"""


def step_counter_create(name):
    """ZTIR text of a create event `name` that sets its instance's "steps" to 0, for step_counter to count from."""
    return f"""
.function {name} ztl
.reg %self
.reg %other
.reg %global
.temp %zero
.const #zero int32 0
.const #steps name "steps"
.block
  ldc %zero, #zero
  pset %zero, %self, #steps
  retv
"""


def calls_function(name, calls):
    """ZTIR text of an event function that calls builtins, given as (name, [arguments]) pairs, in order."""
    z = ZtirFunction(name, registers=("r",), arguments=4, reals=True)
    for builtin, args in calls:
        z.call(builtin, *args)
    return z.text()


def run_with_disk_audio(tessalune, root, wad, out, recorded=None, **env_extra):
    """Plays the archive without rendering, with root as the working folder (its "assets" folder the bundle)
    and the mix written to the file out as raw 32-bit float stereo at 48 kHz. The game runs on the frame clock
    (ZT_FRAME_CLOCK=1) and the mix follows its steps (ZT_AUDIO_FILE), so what is written is the same however
    loaded the machine is. With recorded, the game's one recording device records that file of raw 16-bit
    mono samples at 16 kHz, on the same clock (ZT_AUDIO_FILE_IN). Returns the program's output and its exit
    code (None when it ran past 60 s)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "ZT_AUDIO_FILE", "ZT_AUDIO_FILE_IN", "ZT_FRAME_CLOCK")}
    env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ZT_FRAME_CLOCK="1", ZT_AUDIO_FILE=out, **env_extra)
    if recorded is not None:
        env.update(ZT_AUDIO_FILE_IN=recorded)
    try:
        run = subprocess.run([tessalune, "--norendering", f"--wd={root}", f"--wad={wad}"],
                             capture_output=True, text=True, timeout=60, env=env)
        return run.stdout + run.stderr, run.returncode
    except subprocess.TimeoutExpired as e:
        return "timed out\n" + (e.stdout or b"").decode() + (e.stderr or b"").decode(), None


def cpu_of(command, extra_env=None):
    """Runs a game to its end without a display or sound device, its output dropped, with `extra_env` added to
    its environment; the child's CPU seconds (user + system, from wait4). Exits the calling script when the game
    fails."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy", **(extra_env or {}))
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed")
    return usage.ru_utime + usage.ru_stime


def output_and_usage(command, env=None, preexec_fn=None):
    """Runs one process to its end with its output kept; (what it printed on both streams, its resource usage
    from wait4). Exits the calling script, with the output's end, when the process fails."""
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen(command, stdout=out, stderr=out, env=env, preexec_fn=preexec_fn)
        _, status, usage = os.wait4(child.pid, 0)
        out.seek(0)
        text = out.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed: {text[-800:]}")
    return text, usage


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def pack_file(ztpack, project_path, wad, *options, env=None, timeout=None, cwd=None):
    """Runs ztpack on the project file at project_path, with any further options, into wad (paths relative to
    cwd when given); the finished run."""
    return subprocess.run([ztpack, project_path, "-o", wad, *options], capture_output=True, text=True, env=env,
                          timeout=timeout, cwd=cwd)


def run_ztpack(ztpack, folder, project, wad_name, *options, json_name="project.json", env=None, timeout=None):
    """Writes the project as folder/json_name (project.json unless given) and runs ztpack on it, with any further
    options and the environment env when given, into folder/wad_name (an absolute wad_name stands for itself);
    the finished run and the archive's path, for a test that looks at a refusal itself."""
    path = os.path.join(folder, json_name)
    with open(path, "w") as f:
        json.dump(project, f)
    wad = os.path.join(folder, wad_name)
    return pack_file(ztpack, path, wad, *options, env=env, timeout=timeout), wad


def pack_project(ztpack, folder, project, wad_name, *options, name="packed", **pack_options):
    """Packs the project as run_ztpack does (with its keyword options); the archive's path, or None with ztpack's
    refusal recorded as the failure `name`."""
    packed, wad = run_ztpack(ztpack, folder, project, wad_name, *options, **pack_options)
    check(name, packed.returncode == 0, packed.stderr)
    return wad if packed.returncode == 0 else None


def one_object_project(name, script, obj, width, height):
    """A game of one script file, one invisible object `obj` whose create event calls on_create, and one room
    rm_main of width x height holding one instance of it at (0, 0)."""
    return {
        "name": name,
        "scripts": [{"source": script}],
        "objects": [{"name": obj, "visible": False, "events": [{"event": "ev_create", "function": "on_create"}]}],
        "rooms": [{"name": "rm_main", "width": width, "height": height,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": obj, "x": 0, "y": 0}]}]}],
    }


def play_headless(tessalune, wads, data, cwd, timeout=120):
    """Plays the archives with --norendering, data as the data folder (XDG_DATA_HOME) and cwd as the current
    one, and checks that it ends with exit code 0 within the timeout and without a sanitizer report. Returns
    its output (standard output, then standard error) and the "m: " lines in it."""
    env = dict(os.environ, XDG_DATA_HOME=data, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    command = [tessalune, "--norendering"] + [f"--wad={wad}" for wad in wads]
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=env, cwd=cwd)
        output, code = run.stdout + run.stderr, run.returncode
    except subprocess.TimeoutExpired as e:
        text = lambda b: b.decode(errors="replace") if isinstance(b, bytes) else (b or "")  # noqa: E731
        output, code = f"timed out after {timeout} s\n" + text(e.stdout) + text(e.stderr), None
    check("exit code 0", code == 0, f"exit {code}\n{output[-3000:]}")
    check("no sanitizer report", "Sanitizer" not in output, output[-3000:])
    return output, [line for line in output.splitlines() if line.startswith("m: ")]


def check_standard_output(tessalune, wad, expected, timeout=120):
    """Plays the archive with --norendering and checks that it ends with exit code 0 having printed exactly
    `expected` on standard output (the log goes to standard error)."""
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                         timeout=timeout)
    check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}{run.stderr}")
    check("standard output", run.stdout == expected,
          "got:\n%s\nwanted:\n%s\nlog:\n%s" % (run.stdout, expected, run.stderr))


def check_child_peak(cap_mib):
    """Checks that no child process this test waited for (the program, as the largest) reached cap_mib MiB of
    resident memory at its peak."""
    import resource
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
    check(f"peak memory under {cap_mib} MiB", peak < cap_mib, f"{peak} MiB")


def play_and_compare(tessalune, folder, wad, expected):
    """Plays the archive with --norendering (folder as working and data folder) and checks its "m: " lines
    against expected, each in turn and in number, with exit code 0 and no sanitizer report."""
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120,
                         env=env, cwd=folder)
    output = run.stdout + run.stderr
    check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
    got = [line for line in output.splitlines() if line.startswith("m: ")]
    for want, line in zip(expected, got):
        check(want, want == line, "got " + line)
    check("line count", len(got) == len(expected), "%d lines of %d\n%s" % (len(got), len(expected), output))
    check("no sanitizer report", "Sanitizer" not in output, output)

def assemble(ztasm, folder, name, text):
    source = os.path.join(folder, name + ".zasm")
    module = os.path.join(folder, name + ".ztir")
    with open(source, "w") as f:
        f.write(text)
    subprocess.run([ztasm, source, "-o", module], check=True, capture_output=True)
    return module


def start_xvfb(screen=None, log=None):
    """A private X server on a display it picks itself; None when Xvfb is not installed. `screen` is
    "WIDTHxHEIGHTxDEPTH"; the server's own messages go to the file `log` when given. It never resets when its
    last client leaves: a reset between two games' connections can refuse the second one."""
    if shutil.which("Xvfb") is None:
        return None, None
    read, write = os.pipe()
    args = ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset"]
    if screen:
        args += ["-screen", "0", screen]
    server = subprocess.Popen(args, pass_fds=[write],
                              stderr=open(log, "w") if log else subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        server.wait()
        return None, None
    return server, ":" + number


def x_accepts_clients(display, seconds=30):
    """Waits until the X server on `display` answers a client (xdotool asks for its screen size)."""
    deadline = time.monotonic() + seconds
    while True:
        asked = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=display),
                               capture_output=True)
        if asked.returncode == 0 or time.monotonic() > deadline:
            return asked.returncode == 0
        time.sleep(0.1)


def server_state(server, log):
    """Whether a started X server still runs, with the end of its log: what a failed window check shows."""
    state = "running" if server.poll() is None else f"ended with {server.returncode}"
    try:
        with open(log) as f:
            return f"X server {state}; its log ends:\n{f.read()[-1500:]}"
    except OSError:
        return f"X server {state}"


# A room creation function for packed JavaScript checks: calls the module's main, then game_end(0).
JS_ROOM_START = """
.function room_start ztl
.reg %self
.reg %other
.reg %global
.temp %t
.temp %s
.const #main link "main"
.const #end link "game_end"
.const #zero int32 0
.block
  static_call %t, #main, %self
  ldc %s, #zero
  static_call %t, #end, %self, %s
  retv
"""


def js_out_lines(text):
    """The texts the module's out function printed, in order."""
    return [line[len("out: "):] for line in text.splitlines() if line.startswith("out: ")]


def node_out_lines(source, env=None):
    """What node prints for a source file, as out lines; None when node is not installed."""
    import shutil
    import subprocess
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        return None
    return js_out_lines(subprocess.run([node, source], capture_output=True, text=True, check=True, timeout=60,
                                       env=env).stdout)


def run_js_module(tessalune, ztpack, name, title, module):
    """Packs a module (its main function and out) with JS_ROOM_START as a one-room game, runs it with
    --norendering and checks the exit code; the printed out lines, or None when it did not pack."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, name + ".zasm"), "w") as f:
            f.write(module + JS_ROOM_START)
        project = {"name": title, "scripts": [{"source": name + ".zasm"}],
                   "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}]}
        wad = pack_project(ztpack, folder, project, name + ".wad")
        if not wad:
            return None
        run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                             timeout=120)
        output = run.stdout + run.stderr
        check("exit code 0", run.returncode == 0, f"exit {run.returncode}\n{output}")
        return js_out_lines(output)


class OutputLines:
    """A child process's output lines, read on a thread of their own so that a test can wait for one while it
    drives the process (a window test sends input only after the game printed what the input before made)."""

    def __init__(self, stream):
        self.lines = []
        self._arrived = threading.Condition()
        self._ended = False
        self._reader = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._reader.start()

    def _read(self, stream):
        for line in stream:
            with self._arrived:
                self.lines.append(line)
                self._arrived.notify_all()
        with self._arrived:
            self._ended = True
            self._arrived.notify_all()

    def printed(self, prefix, timeout=60):
        """Whether a line starting with prefix arrived: waits for it until the output ends or timeout seconds
        pass."""
        def seen():
            return any(line.startswith(prefix) for line in self.lines)
        with self._arrived:
            return self._arrived.wait_for(lambda: seen() or self._ended, timeout=timeout) and seen()

    def text(self, last=None):
        with self._arrived:
            whole = "".join(self.lines)
        return whole if last is None else whole[-last:]

    def join(self, timeout):
        self._reader.join(timeout=timeout)


def stop_process(process, seconds=20):
    """Asks the process to end (SIGTERM) and waits for it up to `seconds`; kills it when it has not ended."""
    process.terminate()
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def find_window(process, env, seconds=60, pause=0.05):
    """The X window id (as xdotool prints it) of a running process, or None when none appeared in time or the
    process ended."""
    deadline = time.monotonic() + seconds
    while process.poll() is None and time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--pid", str(process.pid)], env=env, capture_output=True,
                               text=True)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(pause)
    return None
