#!/usr/bin/env python3
"""Shaders end to end. ztpack packs a tint program given as two WGSL files in "shaders": the "SHDR" chunk is
decoded here apart from the runtime, the code blocks must hold the files' text, a NUL and zero padding, and the
reflection ztpack made from the text must equal the reflection files written by hand below, which the same
project packed with them copies unchanged. A project naming a stage of no known kind is refused. The program then
runs the packed game with rendering off: its create event prints the resource's name and answers the GPU state
builtins.

usage: shaders_program_test.py TESSALUNE ZTPACK"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "stdlib"))
sys.path.insert(0, os.path.join(here, "..", "tools"))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, one_object_project, pack_project, run_ztpack  # noqa: E402
from stdlib_program import create_event  # noqa: E402
from wad_records import Archive  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
shaders = os.path.join(here, "data", "shaders")


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def encode_reflection(blocks=(), members=(), inputs=()):
    """Reflection data by hand: a head of 13 words, the tables, then the names (u32 length, text, NUL)."""
    head = 52
    block_table = head
    member_table = block_table + 20 * len(blocks)
    sampler_table = member_table + 28 * len(members)
    texture_table = sampler_table
    input_table = texture_table
    output_table = input_table + 20 * len(inputs)
    names_at = output_table
    names = bytearray()

    def name(text):
        at = names_at + len(names)
        names.extend(struct.pack("<I", len(text)) + text.encode() + b"\0")
        return at

    out = struct.pack("<13I", 0, len(blocks), len(members), 0, 0, len(inputs), 0, block_table, member_table,
                      sampler_table, texture_table, input_table, output_table)
    for n, group, binding, size in blocks:
        out += struct.pack("<5I", name(n), group, binding, 0, size)
    for n, block, offset, gl_type, marker in members:
        out += struct.pack("<4IIiI", name(n), block, offset, gl_type, 0, marker, 0)
    for n, usage, index, location in inputs:
        out += struct.pack("<5I", name(n), usage, index, location, 0)
    return out + bytes(names)


VERTEX_REFLECTION = encode_reflection(
    blocks=[("zt_Global", 0, 0, 320)],
    members=[("zt_Matrices", 0, 0, 0x8B5C, 5)],
    inputs=[("input._in_Position", 1, 0, 0), ("input._in_Colour", 2, 0, 1), ("input._in_TextureCoord", 4, 0, 2)])
FRAGMENT_REFLECTION = encode_reflection(
    blocks=[("zt_Global", 0, 1, 32)],
    members=[("zt_AlphaRefValue", 0, 0, 0x1406, -1), ("tint", 0, 16, 0x8B52, -1)])


def shdr_records(wad):
    """Each record of the SHDR chunk as (name, [(format, code bytes, reflection bytes) for both stages])."""
    with open(wad, "rb") as f:
        data = f.read()
    archive = Archive(data)
    payload, size = archive.chunks["SHDR"]
    records = []
    for i in range(u32(data, payload)):
        record = u32(data, payload + 4 + 4 * i)
        name_at = u32(data, record)
        name = data[name_at + 4:name_at + 4 + u32(data, name_at)].decode()
        stages = []
        for first in (1, 4):
            code, reflection = u32(data, record + 4 * first), u32(data, record + 4 * first + 4)
            fmt = u32(data, record + 4 * first + 8)
            check(f"{name} blocks on 4-byte boundaries", code % 4 == 0 and reflection % 4 == 0, f"{code} {reflection}")
            check(f"{name} blocks inside the chunk",
                  payload <= code and reflection + 4 + u32(data, reflection) <= payload + size, "")
            code_bytes = data[code + 4:code + 4 + u32(data, code)]
            padding = data[code + 4 + u32(data, code):reflection]
            check(f"{name} padding is zero and short", set(padding) <= {0} and len(padding) < 4, repr(padding))
            stages.append((fmt, code_bytes, data[reflection + 4:reflection + 4 + u32(data, reflection)]))
        records.append((name, stages))
    return records


# ---- ztpack reflects the WGSL as the hand-written files say

def project(folder, with_reflection):
    for stage in ("vert", "frag"):
        shutil.copy(os.path.join(shaders, f"sh_tint.{stage}.wgsl"), folder)
    entry = {"name": "sh_tint", "vertex": "sh_tint.vert.wgsl", "fragment": "sh_tint.frag.wgsl"}
    if with_reflection:
        for stage, data in (("vertex", VERTEX_REFLECTION), ("fragment", FRAGMENT_REFLECTION)):
            with open(os.path.join(folder, stage + ".meta"), "wb") as f:
                f.write(data)
            entry[stage + "Reflection"] = stage + ".meta"
    return entry


reflected_folder, written_folder = tempfile.mkdtemp(), tempfile.mkdtemp()
p = create_event()
sh_tint = p.const("name", '"sh_tint"')
p.body.append("  pget %%r, %%global, %s" % sh_tint)
p.call("string", "%r")
p.print_value("shader", expected="ref shader sh_tint")
p.call("gpu_set_blendmode_ext", 5, 6)
p.call("gpu_get_blendmode")
p.print_value("blend mode", expected=0)
p.call("gpu_get_state", into="%s")
p.call("ds_map_size", "%s")
p.print_value("state keys", expected=181)
p.call("gpu_set_state", "%s")
p.call("gpu_set_scissor", 10, 20, 30, 40)
p.call("gpu_get_scissor", into="%s")
p.call("variable_struct_get", "%s", "h")
p.print_value("scissor h", expected=40)
p.caught("three arguments", lambda p: p.call("gpu_set_blendmode_ext", 1, 2, 3), "message",
         expected="gpu_set_blendmode_ext() - invalid array (must be 2 values)")

base = one_object_project("Shader Check", "shaders.zasm", "obj_check", 64, 64)
chunks = []
for folder, with_reflection in ((reflected_folder, False), (written_folder, True)):
    with open(os.path.join(folder, "shaders.zasm"), "w") as f:
        f.write(p.text())
    wad = pack_project(ztpack, folder, dict(base, shaders=[project(folder, with_reflection)]), "game.wad",
                       name=f"packed (reflection files: {with_reflection})")
    if wad is None:
        continue
    records = shdr_records(wad)
    check("one record", len(records) == 1, str(len(records)))
    name, stages = records[0]
    check("record name", name == "sh_tint", name)
    for (fmt, code, reflection), stage, expected in zip(stages, ("vert", "frag"),
                                                        (VERTEX_REFLECTION, FRAGMENT_REFLECTION)):
        with open(os.path.join(shaders, f"sh_tint.{stage}.wgsl"), "rb") as f:
            text = f.read()
        check(f"{stage} is WGSL", fmt == 1, str(fmt))
        check(f"{stage} code is the text and a NUL", code == text + b"\0", f"{len(code)} bytes of {len(text)}")
        check(f"{stage} reflection as written by hand", reflection == expected,
              f"\n got {reflection.hex()}\nwant {expected.hex()}")
    with open(wad, "rb") as f:
        data = f.read()
    archive = Archive(data)
    payload, size = archive.chunks["SHDR"]
    chunks.append(data[payload:payload + size])
    if not with_reflection:
        env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        result = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True,
                                timeout=120, env=env)
        output = result.stdout + result.stderr
        check("exit code 0", result.returncode == 0, f"exit {result.returncode}\n{output}")
        got = [line for line in output.splitlines() if line.startswith("m: ")]
        for want, line in zip(p.expected, got):
            check(want, want == line, "got " + line)
        check("line count", len(got) == len(p.expected), "%d of %d\n%s" % (len(got), len(p.expected), output))

check("both projects packed", len(chunks) == 2, str(len(chunks)))

# ---- Refusals

folder = tempfile.mkdtemp()
entry = project(folder, False)
shutil.copy(os.path.join(shaders, "sh_tint.frag.wgsl"), os.path.join(folder, "tint.txt"))
with open(os.path.join(folder, "shaders.zasm"), "w") as f:
    f.write(p.text())
refused, _ = run_ztpack(ztpack, folder, dict(base, shaders=[dict(entry, fragment="tint.txt")]), "game.wad")
check("a stage of no known kind is refused", refused.returncode != 0 and "tint.txt" in refused.stderr, refused.stderr)
with open(os.path.join(folder, "bad.wgsl"), "w") as f:
    f.write("@vertex fn main(@location(0) position: vec3<f32>) -> @builtin(position) vec4<f32> { return vec4f(); }\n")
refused, _ = run_ztpack(ztpack, folder, dict(base, shaders=[dict(entry, vertex="bad.wgsl")]), "game.wad")
check("an input named outside the convention is refused",
      refused.returncode != 0 and "position" in refused.stderr and "in_Position" in refused.stderr, refused.stderr)

for failure in failures:
    print("FAIL", failure)
if failures:
    sys.exit(1)
print("ok: %d lines" % len(p.expected))
