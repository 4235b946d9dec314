#!/usr/bin/env python3
"""Scripts compute on the GPU, end to end: a game packed by ztpack whose create event scales 10,000 floats by a
uniform, counts values into 16 bins with atomics, runs a dispatch whose workgroup counts come from a buffer,
prints sums, samples and bins, saves the scaled floats to a file and ends the game from an asynchronous
dispatch's callback. On lavapipe (--headless --prefer-render-backend=vulkan) every line must equal what numpy
works out in float32, and the saved floats must equal numpy's bit for bit. Without rendering the constructor's
refusal is printed, caught, and the game still ends.

usage: compute_program_test.py TESSALUNE ZTPACK"""
import json
import os
import struct
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import device_errors, require_lavapipe  # noqa: E402
from gpu_game import play_gpu_game  # noqa: E402
from program_checks import check, failures  # noqa: E402
from support.ztir_builder import ZtirFunction, display  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
PROJECT = "Compute Check"
COUNT = 10000
SCALE, OFFSET = 1.7, 0.3

SCALE_WGSL = """struct P { scale: f32, offset: f32 }
@group(0) @binding(0) var<uniform> p: P;
@group(0) @binding(1) var<storage, read> input: array<f32>;
@group(0) @binding(2) var<storage, read_write> output: array<f32>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x < arrayLength(&input)) { output[id.x] = input[id.x] * p.scale + p.offset; }
}
"""
HISTOGRAM_WGSL = """@group(0) @binding(0) var<storage, read> values: array<u32>;
@group(0) @binding(1) var<storage, read_write> bins: array<atomic<u32>, 16>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x < arrayLength(&values)) { atomicAdd(&bins[values[id.x] % 16u], 1u); }
}
"""
COUNT_GROUPS_WGSL = """@group(0) @binding(0) var<storage, read_write> count: atomic<u32>;
@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) i: u32) {
  if (i == 0u) { atomicAdd(&count, 1u); }
}
"""


def new(f, cls, *args):
    """new cls(args...) through the @@new@@ builtin, the class read from the global cls."""
    return f.call("@@new@@", "@" + cls, *args)


def method(f, owner, name, *args):
    """owner.name(args...), the method read before its arguments are loaded."""
    return f.method(owner, name, *args, read_first=True)


def string_value(f, value):
    """A string literal as it stands (operand() reads a global for text that starts with "@")."""
    temp = f.temp()
    f.body.append(f"  ldc {temp}, {f.const('string', json.dumps(value))}")
    return temp


def uniform(f, shader, name, group, binding, offset, size, kind):
    """Adds the uniform described to the shader's reflection."""
    desc = f.call("json_parse", json.dumps({"name": name, "group": group, "binding": binding, "offset": offset,
                                           "size": size, "type": kind}))
    method(f, shader, "__addUniform", desc)


def loop(f, label, count, body):
    """for (i = 0; i < count; i++) body(i): the counter lives in a register of its own."""
    i = f.operand(0)
    limit = f.operand(count)
    one = f.operand(1)
    f.body += [f"  b @{label}", f".block @{label}", f"  lt {i}, {limit}", f"  bf @{label}_end"]
    body(i)
    f.body += [f"  add {i}, {i}, {one}", f"  b @{label}", f".block @{label}_end"]


def create_event():
    f = ZtirFunction("on_create")
    ints = f.call("array_create", COUNT, 0)
    floats = f.call("array_create", COUNT, 0)

    def fill(i):
        v = f.arithmetic("mod", f.arithmetic("mul", i, 7919), 10007)
        f.call("array_set", ints, i, v)
        f.call("array_set", floats, i, f.arithmetic("sub", f.arithmetic("div", v, 64), 50))
    loop(f, "fill", COUNT, fill)

    # Scale: out = in × scale + offset, with the uniforms set by name.
    source = new(f, "ComputeBuffer", COUNT * 4, False, True)
    scaled = new(f, "ComputeBuffer", COUNT * 4, True, False)
    method(f, source, "fromFloatArray", floats)
    shader = new(f, "ComputeShader", string_value(f, SCALE_WGSL))
    f.show("workgroup", f.get(shader, "workgroupSizeX"), f.get(shader, "workgroupSizeY"),
           f.get(shader, "workgroupSizeZ"))
    uniform(f, shader, "scale", 0, 0, 0, 4, 3)
    uniform(f, shader, "offset", 0, 0, 4, 4, 3)
    uniform(f, shader, "input", 0, 1, 0, 0, 7)
    uniform(f, shader, "output", 0, 2, 0, 0, 7)
    method(f, shader, "setFloat", method(f, shader, "getUniform", "scale"), SCALE)
    method(f, shader, "setFloat", method(f, shader, "getUniform", "offset"), OFFSET)
    method(f, shader, "setBuffer", method(f, shader, "getUniform", "input"), source)
    method(f, shader, "setBuffer", method(f, shader, "getUniform", "output"), scaled)
    method(f, shader, "dispatch", (COUNT + 63) // 64)
    result = method(f, scaled, "toFloatArray")
    total = f.operand(0.0)

    def add(i):
        f.body.append(f"  add {total}, {total}, {f.call('array_get', result, i)}")
    loop(f, "sum", COUNT, add)
    f.show("sum", total)
    f.show("first", f.call("array_get", result, 0))
    f.show("last", f.call("array_get", result, COUNT - 1))
    saved = f.call("buffer_create", COUNT * 4, 0, 1)
    method(f, scaled, "toBuffer", saved)
    f.call("buffer_save", saved, "scaled.bin")

    # Histogram: 16 bins counted with atomics.
    values = new(f, "ComputeBuffer", COUNT * 4)
    method(f, values, "fromIntArray", ints)
    bins = new(f, "ComputeBuffer", 64, True, True)
    histogram = new(f, "ComputeShader", string_value(f, HISTOGRAM_WGSL))
    uniform(f, histogram, "values", 0, 0, 0, 0, 7)
    uniform(f, histogram, "bins", 0, 1, 0, 0, 7)
    method(f, histogram, "setBuffer", method(f, histogram, "getUniform", "values"), values)
    method(f, histogram, "setBuffer", method(f, histogram, "getUniform", "bins"), bins)
    method(f, histogram, "dispatch", (COUNT + 63) // 64)
    counted = method(f, bins, "toIntArray")
    for b in range(16):
        f.show("bin %d" % b, f.call("array_get", counted, b))

    # Indirect: the workgroup counts (4, 1, 1) written from an array, read by the GPU.
    counter = new(f, "ComputeBuffer", 4, True, True)
    groups = new(f, "ComputeShader", string_value(f, COUNT_GROUPS_WGSL))
    uniform(f, groups, "count", 0, 0, 0, 0, 7)
    method(f, groups, "setBuffer", method(f, groups, "getUniform", "count"), counter)
    counts = new(f, "ComputeBuffer", 12)
    method(f, counts, "fromIntArray", f.call("@@ZTL_NewArray@@", 4, 1, 1))
    method(f, groups, "dispatchIndirect", counts, 0)
    f.show("indirect", f.call("array_get", method(f, counter, "toIntArray"), 0))

    # The game ends from the callback, which runs after this event has returned.
    method(f, groups, "dispatchAsync", 1, 1, 1, f.function_value("on_done"))
    f.show("dispatched", "async")
    return f


def done_event():
    f = ZtirFunction("on_done")
    f.show("callback", "ran")
    f.call("game_end", 0)
    return f


def no_device_event():
    f = ZtirFunction("on_create")
    f.caught("new ComputeBuffer", lambda g: new(g, "ComputeBuffer", 16), "message")
    f.call("game_end", 0)
    return f


def expected_lines():
    i = np.arange(COUNT)
    v = (i * 7919) % 10007
    x = (v / 64.0 - 50.0).astype(np.float32)
    out = x * np.float32(SCALE) + np.float32(OFFSET)
    total = 0.0
    for value in out:
        total += float(value)
    lines = ["m: workgroup 64 1 1", "m: sum " + display(total), "m: first " + display(out[0]),
             "m: last " + display(out[-1])]
    bins = np.bincount(v % 16, minlength=16)
    lines += ["m: bin %d %d" % (b, bins[b]) for b in range(16)]
    lines += ["m: indirect 4", "m: dispatched async", "m: callback ran"]
    return lines, out


def play(folder, events, args):
    return play_gpu_game(tessalune, ztpack, folder, PROJECT, "".join(e.text() for e in events),
                         [{"event": "ev_create", "function": "on_create"}], args, stem="compute")


with tempfile.TemporaryDirectory() as folder:
    output, got = play(folder, [no_device_event()], ["--norendering"])
    want = ["m: new ComputeBuffer GPU access needs a graphics device!"]
    check("no device: the constructor's refusal", got == want, "got %s\n%s" % (got, output[-2000:]))

require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    output, got = play(folder, [create_event(), done_event()], ["--headless", "--prefer-render-backend=vulkan"])
    want, scaled = expected_lines()
    check("no device error", not device_errors(output), output[-3000:])
    for w, g in zip(want, got):
        check(w, w == g, "got " + g)
    check("line count", len(got) == len(want), "%d lines of %d\n%s" % (len(got), len(want), "\n".join(got)))
    path = os.path.join(folder, PROJECT, "scaled.bin")
    check("scaled.bin saved", os.path.isfile(path), output[-2000:])
    if os.path.isfile(path):
        with open(path, "rb") as f:
            data = f.read()
        check("scaled.bin size", len(data) == COUNT * 4, str(len(data)))
        if len(data) == COUNT * 4:
            saved = np.frombuffer(data, dtype="<f4")
            differing = int(np.count_nonzero(saved.view(np.uint32) != scaled.view(np.uint32)))
            check("every scaled float equals numpy's float32", differing == 0,
                  "%d of %d differ; first: %s" % (differing, COUNT, [(int(k), float(saved[k]), float(scaled[k]))
                                                                  for k in np.nonzero(saved != scaled)[0][:5]]))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
