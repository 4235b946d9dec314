#!/usr/bin/env python3
"""Hostile WGSL through every road to the device's compiler, end to end on lavapipe: a chain of
functions at 5,000 and 20,000, fan-out calls whose inlining doubles at every level, deep nesting, many
functions and a 1 MB text. A packed game hands each text to new ComputeShader (a compilation error naming the
limit, with its line and column) and to GPU.createShaderModule (a script error naming it); the same texts as
an archive's shader programs are refused when the device starts, one line per shader naming it; ztpack with
the graphics library refuses each, naming the file and the line. A shader at the limits still compiles and
runs. No run may end on a signal, hang, or pass 1 GB of resident memory (watched while it runs; builds
without the sanitizers also run under a 1.5 GB address-space limit).

usage: hostile_shaders_program_test.py TESSALUNE ZTPACK [--address-space-limit]"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from program_checks import check, failures, run_ztpack  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
address_space_limit = "--address-space-limit" in sys.argv[3:]
MIB = 1 << 20
RSS_CAP_MIB = 1024
OUT = "@group(0) @binding(0) var<storage, read_write> o: i32;\n"


def chain(n):
    text = "fn f0() -> i32 { return 1; }\n" + "".join(
        f"fn f{i}() -> i32 {{ return f{i - 1}() + 1; }}\n" for i in range(1, n))
    return text + OUT + f"@compute @workgroup_size(1) fn main() {{ o = f{n - 1}(); }}\n"


def doubling(n):
    text = "fn f0() -> i32 { return 1; }\n" + "".join(
        f"fn f{i}() -> i32 {{ return f{i - 1}() + f{i - 1}(); }}\n" for i in range(1, n))
    return text + OUT + f"@compute @workgroup_size(1) fn main() {{ o = f{n - 1}(); }}\n"


def statements(n):
    return OUT + "@compute @workgroup_size(1) fn main() {\n  var a = 0;\n" + "  a = a + 1;\n" * n + "  o = a;\n}\n"


def many_functions(n):
    return "".join(f"fn f{i}() -> i32 {{ return {i}; }}\n" for i in range(n)) + OUT + \
        "@compute @workgroup_size(1) fn main() { o = f0(); }\n"


def nested(n):
    return OUT + "@compute @workgroup_size(1) fn main() {\n  o = " + "(" * n + "1" + ")" * n + ";\n}\n"


def megabyte():
    tail = OUT + "@compute @workgroup_size(1) fn main() { o = 1; }\n"
    return "// " + "x" * (MIB - len(tail) - 4) + "\n" + tail


too_long = "the shader is {} bytes long, more than the 524288 a shader may have"
functions = "the shader declares more than 1000 functions, the most a shader may have"
# name: (text, line, column, message); the positions are those of the function, bracket or byte named.
HOSTILE = {
    "chain_5000": (chain(5000), 1001, 4, functions),
    "chain_20000": (chain(20000), 1, 1, too_long.format(len(chain(20000)))),
    # f0 is 4 tokens, f<i> 10 and two copies of f<i-1>: f14 is the first past 150,000 (229,366).
    "doubling_40": (doubling(40), 15, 4,
                    "function 'f14' comes to more than 150000 tokens once its calls are inlined, the most a shader "
                    "may have"),
    "many_functions": (many_functions(5000), 1001, 4, functions),
    # main's brace is the first level; the 64th parenthesis, at column 6 + 64, the 65th.
    "nested_100000": (nested(100000), 3, 70,
                      "braces, parentheses and brackets nest more than 64 deep here, the most a shader may have"),
    "one_megabyte": (megabyte(), 1, 1, too_long.format(MIB)),
}
# At the limits: 63 chained functions and main (64 deep), 2^13 copies of f0 inlined into f13, and a main of
# 24,900 statements of 6 tokens (149,410 tokens), the largest memory the compile takes within the limits.
WITHIN = {"chain_63": chain(63), "doubling_14": doubling(14), "statements_24900": statements(24900)}
assert len(HOSTILE["one_megabyte"][0]) == MIB


def run_watched(command, env, cwd):
    """Runs command, killing it past RSS_CAP_MIB of resident memory or 280 s; (exit status, output, peak MiB,
    what stopped it or "")."""
    def limits():
        if address_space_limit:
            resource.setrlimit(resource.RLIMIT_AS, (1536 * MIB, 1536 * MIB))
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=env, cwd=cwd, preexec_fn=limits)
        start, peak, stopped = time.time(), 0, ""
        while child.poll() is None:
            try:
                with open(f"/proc/{child.pid}/status") as status:
                    rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS")) // 1024
            except (OSError, StopIteration):
                rss = 0
            peak = max(peak, rss)
            if not stopped and rss > RSS_CAP_MIB:
                stopped = f"killed at {rss} MiB resident"
            elif not stopped and time.time() - start > 280:
                stopped = "killed after 280 s"
            if stopped:
                child.send_signal(signal.SIGKILL)
            time.sleep(0.02)
        out.seek(0)
        return child.returncode, out.read().decode(errors="replace"), peak, stopped


def check_run(name, result):
    code, output, peak, stopped = result
    check(f"{name}: not stopped", not stopped, stopped + "\n" + output[-2000:])
    check(f"{name}: no signal", code is not None and code >= 0, f"exit {code}\n" + output[-2000:])
    check(f"{name}: no sanitizer report", "Sanitizer" not in output and "runtime error" not in output,
          output[-3000:])
    print(f"{name}: exit {code}, peak {peak} MiB")


def create_events():
    """on_create calls one function per text (a function has at most 256 registers)."""
    events = [ZtirFunction("on_create")]
    for i, name in enumerate(list(HOSTILE) + list(WITHIN)):
        events[0].call(f"check_{i}")
        f = ZtirFunction(f"check_{i}")
        events.append(f)
        device = f.method(f.method(f.operand("@GPU"), "requestAdapter"), "requestDevice")
        text = f.call("buffer_read", f.call("buffer_load", name + ".wgsl"), 11)
        shader = f.new("ComputeShader", text)
        info = f.method(shader, "getCompilationInfo")
        f.show("compute " + name, f.get(shader, "isCompiled"), f.call("array_length", info))
        if name in HOSTILE:
            first = f.call("array_get", info, 0)
            f.show("message " + name, f.get(first, "type"), f.get(first, "lineNumber"), f.get(first, "linePosition"),
                   f.get(first, "message"))
        descriptor = f.call("json_parse", "{}")
        f.set(descriptor, "code", text)
        f.caught("module " + name, lambda g: g.method(device, "createShaderModule", descriptor), "message")
    events[0].call("game_end", 0)
    return events


def expected_lines():
    lines = []
    for name, (_, line, column, message) in HOSTILE.items():
        lines += [f"m: compute {name} 0 1", f"m: message {name} error {line} {column} {message}",
                  f"m: module {name} Shader code refused at line {line}, column {column}: {message}!"]
    for name in WITHIN:
        lines += [f"m: compute {name} 1 0", f"m: module {name} no error"]
    return lines


def environment(folder):
    return dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def pack(folder, project, env=None):
    return run_ztpack(ztpack, folder, project, os.path.join("assets", "game.wad"), env=env or os.environ, timeout=280)


def game(shaders=None, script="game.zasm"):
    project = {"name": "Hostile Shaders", "scripts": [{"source": script}],
               "objects": [{"name": "obj_game", "visible": False,
                            "events": [{"event": "ev_create", "function": "on_create"}]}],
               "rooms": [{"name": "rm_main", "width": 16, "height": 16,
                          "layers": [{"name": "Instances", "type": "instances",
                                      "instances": [{"object": "obj_game", "x": 0, "y": 0}]}]}]}
    if shaders:
        project["shaders"] = shaders
    return project


require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    os.makedirs(os.path.join(folder, "assets"))
    for name, text in [(n, t[0]) for n, t in HOSTILE.items()] + list(WITHIN.items()):
        with open(os.path.join(folder, "assets", name + ".wgsl"), "w") as f:
            f.write(text)

    # Scripts: the compute constructor and the device's shader modules.
    with open(os.path.join(folder, "game.zasm"), "w") as f:
        f.write("\n".join(e.text() for e in create_events()))
    packed, wad = pack(folder, game())
    check("game packed", packed.returncode == 0, packed.stderr)
    result = run_watched([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + wad],
                         environment(folder), folder)
    check_run("scripts", result)
    got = [line for line in result[1].splitlines() if line.startswith("m: ")]
    want = expected_lines()
    for w, g in zip(want, got):
        check(w, w == g, "got " + g)
    check("script line count", len(got) == len(want), "%d lines of %d\n%s" % (len(got), len(want), result[1][-3000:]))

    # The archive's shader programs: packed unchecked (no graphics library for ztpack), refused when the
    # device starts; the game goes on and ends.
    fragment = os.path.join(folder, "plain.frag.wgsl")
    with open(fragment, "w") as f:
        f.write("@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }\n")
    shaders = [{"name": "sh_" + name, "vertex": os.path.join("assets", name + ".wgsl"), "fragment": "plain.frag.wgsl"}
               for name in HOSTILE]
    end = ZtirFunction("on_create")
    end.call("game_end", 0)
    with open(os.path.join(folder, "end.zasm"), "w") as f:
        f.write(end.text())
    packed, wad = pack(folder, game(shaders, "end.zasm"), dict(os.environ, ZT_WEBGPU_LIBRARY="/nonexistent"))
    check("hostile shaders packed unchecked", packed.returncode == 0, packed.stderr)
    result = run_watched([tessalune, "--headless", "--prefer-render-backend=vulkan", "--wad=" + wad],
                         environment(folder), folder)
    check_run("archive", result)
    check("archive: the game ends", result[0] == 0, f"exit {result[0]}\n" + result[1][-2000:])
    for name, (_, line, column, message) in HOSTILE.items():
        want = f"Shader 'sh_{name}' does not compile: vertex stage, line {line}:{column}: {message}\n"
        check(f"archive: {name} refused", want in result[1], result[1][-3000:])

    # ztpack with the graphics library refuses each text as it packs, naming the file and the line.
    for name, (_, line, column, message) in HOSTILE.items():
        shader = [{"name": "sh", "vertex": os.path.join("assets", name + ".wgsl"), "fragment": "plain.frag.wgsl"}]
        packed, _ = pack(folder, game(shader, "end.zasm"))
        check(f"ztpack: {name} refused", packed.returncode != 0 and
              f"{name}.wgsl': line {line}:{column}: {message}" in packed.stderr, packed.stderr[-2000:])

if failures:
    print("\n".join(failures))
    print(f"0 passed, {len(failures)} failed")
    sys.exit(1)
print("1 passed, 0 failed")
