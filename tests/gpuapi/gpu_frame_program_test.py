#!/usr/bin/env python3
"""Script-recorded GPU work lands in the game's own frame, end to end: a game packed by ztpack whose create event
makes a render pipeline for a WGSL triangle and runs a compute pass (a prefix sum over 64 floats in workgroup
memory) whose result comes back through mapAsync; its draw event clears the application surface to blue with
draw_clear, records a render pass into GPU.getCurrentTextureView() that loads what is there and draws the
triangle, and submits it. On lavapipe (--headless --prefer-render-backend=vulkan) the captured frame equals
numpy's raster of the triangle over blue (compare -metric AE -fuzz 1%) and the printed sums equal numpy's
float32 cumulative sum; without rendering the entry refuses.

The runtime's surfaces are "bgra8unorm" textures (what getResourceTexture reports for them), so the pipeline's
colour target names that format.

usage: gpu_frame_program_test.py TESSALUNE ZTPACK"""
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction, display  # noqa: E402
from support.frame_compare import pixels_differing  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

W, H = 96, 64
FRAME = 3
BLUE = (0, 0, 255)
# The triangle's corners in pixels (x right, y down), off-centre and unsymmetric so that a flipped axis or a
# swapped width and height shows. Its edges run along 18 × (4, -1), 27 × (-2, -1) and 9 × (-2, 5) from corners a
# quarter pixel off the grid, so no pixel centre lies within MARGIN pixels of an edge (the rasteriser snaps to
# 1/256 pixel): which pixels it covers does not hang on a tie rule.
CORNERS = [(10.25, 53.0), (82.25, 35.0), (28.25, 8.0)]
MARGIN = 0.04
FRAGMENT = (1.0, 0.75, 0.25)
STORAGE, COPY_SRC, COPY_DST, MAP_READ = 128, 4, 8, 1
COUNT = 64
VALUES = [float((i * 37) % 11 - 3) for i in range(COUNT)]


def ndc(x, y):
    return 2.0 * x / W - 1.0, 1.0 - 2.0 * y / H


TRIANGLE_WGSL = """@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  var p = array<vec2f, 3>(%s);
  return vec4f(p[i], 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(%r, %r, %r, 1.0); }
""" % (", ".join("vec2f(%r, %r)" % ndc(x, y) for x, y in CORNERS), *FRAGMENT)

SCAN_WGSL = """@group(0) @binding(0) var<storage, read_write> data: array<f32, 64>;
var<workgroup> partial: array<f32, 64>;
@compute @workgroup_size(64) fn scan(@builtin(local_invocation_index) i: u32) {
  partial[i] = data[i];
  workgroupBarrier();
  for (var step = 1u; step < 64u; step = step * 2u) {
    var add = 0.0;
    if (i >= step) { add = partial[i - step]; }
    workgroupBarrier();
    partial[i] = partial[i] + add;
    workgroupBarrier();
  }
  data[i] = partial[i];
}
"""


def create_event():
    f = ZtirFunction("on_create")
    f.call("variable_global_set", "frames", 0)
    device = f.method(f.method(f.operand("@GPU"), "requestAdapter"), "requestDevice")
    f.set("%global", "device", device)
    queue = f.get(device, "queue")
    f.set("%global", "queue", queue)

    triangle = f.method(device, "createShaderModule", f.json({"code": TRIANGLE_WGSL}))
    target = f.json({"format": "bgra8unorm"})
    pipeline = f.method(device, "createRenderPipeline", f.record(
        {"layout": "auto"}, vertex=f.record({}, module=triangle),
        fragment=f.record({}, module=triangle, targets=f.array(target))))
    f.set("%global", "pipeline", pipeline)

    scan = f.method(device, "createShaderModule", f.json({"code": SCAN_WGSL}))
    compute = f.method(device, "createComputePipeline", f.record(
        {"layout": "auto"}, compute=f.record({"entryPoint": "scan"}, module=scan)))
    data = f.method(device, "createBuffer", f.json({"size": COUNT * 4, "usage": STORAGE | COPY_SRC | COPY_DST}))
    readable = f.method(device, "createBuffer", f.json({"size": COUNT * 4, "usage": MAP_READ | COPY_DST}))
    f.method(queue, "writeBuffer", data, 0, f.array(*VALUES))
    entry = f.record({"binding": 0}, resource=f.record({}, buffer=data))
    group = f.method(device, "createBindGroup", f.record(
        {}, layout=f.method(compute, "getBindGroupLayout", 0), entries=f.array(entry)))
    encoder = f.method(device, "createCommandEncoder")
    pass_ = f.method(encoder, "beginComputePass")
    f.method(pass_, "setPipeline", compute)
    f.method(pass_, "setBindGroup", 0, group)
    f.method(pass_, "dispatchWorkgroups", 1)
    f.method(pass_, "end_")
    f.method(encoder, "copyBufferToBuffer", data, 0, readable, 0, COUNT * 4)
    f.method(queue, "submit", f.array(f.method(encoder, "finish")))
    f.method(readable, "mapAsync", f.get(f.operand("@GPUMapMode"), "READ"), f.function_value("on_scanned"))
    f.show("scan requested", f.get(readable, "mapState"))
    return f


def scanned_callback():
    """on_scanned(status, buffer): prints the status and the sums, eight a line."""
    f = ZtirFunction("on_scanned")
    f.body.append("  arginit %a0, 0")
    f.body.append("  arginit %a1, 1")
    f.show("scanned", "%a0", f.get("%a1", "mapState"))
    range_ = f.method("%a1", "getMappedRange")
    for row in range(COUNT // 8):
        f.show("sums %d" % row, *[f.method(range_, "at", row * 8 + i) for i in range(8)])
    f.method("%a1", "unmap")
    return f


def draw_event():
    """Clears to blue through the 2D batch, then draws the triangle over it in a pass of the script's own."""
    f = ZtirFunction("on_draw")
    f.call("draw_clear", 0xFF0000)
    view = f.method(f.operand("@GPU"), "getCurrentTextureView")
    attachment = f.record({"loadOp": "load", "storeOp": "store"}, view=view)
    encoder = f.method(f.operand("@device"), "createCommandEncoder")
    pass_ = f.method(encoder, "beginRenderPass", f.record({}, colorAttachments=f.array(attachment)))
    f.method(pass_, "setPipeline", f.operand("@pipeline"))
    f.method(pass_, "draw", 3)
    f.method(pass_, "end_")
    f.method(f.operand("@queue"), "submit", f.array(f.method(encoder, "finish")))
    return f


def step_event():
    f = ZtirFunction("on_step")
    count = f.arithmetic("add", f.call("variable_global_get", "frames"), 1)
    f.call("variable_global_set", "frames", count)
    f.body += [f"  lt {count}, {f.operand(FRAME + 3)}", "  bt @running"]
    f.call("game_end", 0)
    f.body += ["  b @running", ".block @running"]
    return f


def no_device_event():
    f = ZtirFunction("on_create")
    f.caught("getCurrentTextureView", lambda g: g.method(g.operand("@GPU"), "getCurrentTextureView"), "message")
    f.call("game_end", 0)
    return f


def with_params(function, count):
    """The function's text with `count` parameters, read into %a0, %a1, ... by arginit."""
    lines = function.text().splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith((".const", ".block")))
    temps = [f".temp %a{i}" for i in range(count)]
    return "\n".join([lines[0], f".params {count}"] + lines[1:at] + temps + lines[at:]) + "\n"


def project(events):
    return {
        "name": "GPU Frame", "width": W, "height": H,
        "scripts": [{"source": "gpu.zasm"}],
        "objects": [{"name": "obj_gpu", "visible": True, "events": events}],
        "rooms": [{"name": "rm_main", "width": W, "height": H,
                   "layers": [{"name": "Instances", "type": "instances",
                               "instances": [{"object": "obj_gpu", "x": 0, "y": 0}]}]}],
    }


def edge(a, b, px, py):
    return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])


def expected_frame():
    """The triangle over blue: a pixel is covered when its centre is inside the three edges."""
    picture = np.zeros((H, W, 3), dtype=np.uint8)
    picture[:, :] = BLUE
    colour = [int(np.round(c * 255)) for c in FRAGMENT]
    corners = [(Fraction(x), Fraction(y)) for x, y in CORNERS]
    for y in range(H):
        for x in range(W):
            cx, cy = Fraction(2 * x + 1, 2), Fraction(2 * y + 1, 2)
            e = [edge(corners[i], corners[(i + 1) % 3], cx, cy) for i in range(3)]
            for i in range(3):
                a, b = corners[i], corners[(i + 1) % 3]
                length = float(((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2)) ** 0.5
                assert abs(float(e[i])) / length > MARGIN, "pixel (%d, %d) lies on an edge" % (x, y)
            if all(v > 0 for v in e) or all(v < 0 for v in e):
                picture[y, x] = colour
    return picture


def play(folder, module, events, args):
    with open(os.path.join(folder, "gpu.zasm"), "w") as out:
        out.write(module)
    return pack_project(ztpack, folder, project(events), "gpu.wad")


def m_lines(output):
    return [line for line in output.splitlines() if line.startswith("m: ")]


with tempfile.TemporaryDirectory() as folder:
    wad = play(folder, no_device_event().text() + "\n", [{"event": "ev_create", "function": "on_create"}],
               ["--norendering"])
    env = dict(os.environ, XDG_DATA_HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    run = subprocess.run([tessalune, "--norendering", "--wad=" + wad], cwd=folder, env=env, capture_output=True,
                         text=True, timeout=120)
    output = run.stdout + run.stderr
    check("no device: exit code 0", run.returncode == 0, output[-2000:])
    check("no device: no sanitizer report", "Sanitizer" not in output and "runtime error" not in output,
          output[-2000:])
    got = m_lines(output)
    want = ["m: getCurrentTextureView GPU access needs a graphics device!"]
    check("no device: the entry refuses", got == want, "got %s\n%s" % (got, output[-2000:]))

require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    module = (create_event().text() + "\n" + with_params(scanned_callback(), 2) + draw_event().text() + "\n"
              + step_event().text() + "\n")
    events = [{"event": "ev_create", "function": "on_create"}, {"event": "ev_step", "function": "on_step"},
              {"event": "ev_draw", "function": "on_draw"}]
    wad = play(folder, module, events, [])
    run, output, captured = capture_frame(tessalune, wad, folder, FRAME)
    got = m_lines(output)
    print("\n".join(got) if got else output[-3000:])
    check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
    check("no sanitizer report", "Sanitizer" not in output and "runtime error" not in output, output[-3000:])
    check("no device errors", not device_errors(output), output[-3000:])

    sums = np.cumsum(np.array(VALUES, dtype=np.float32), dtype=np.float32)
    want = ["m: scan requested pending", "m: scanned 1 mapped"]
    want += ["m: sums %d " % row + " ".join(display(v) for v in sums[row * 8:row * 8 + 8])
             for row in range(COUNT // 8)]
    check("the prefix sum is numpy's", got == want, "got:\n%s\nwant:\n%s" % ("\n".join(got), "\n".join(want)))

    check("frame %d is captured" % FRAME, os.path.exists(captured), output[-3000:])
    if os.path.exists(captured):
        expected = os.path.join(folder, "expected.png")
        Image.fromarray(expected_frame(), "RGB").save(expected)
        picture = np.asarray(Image.open(captured).convert("RGB"))
        check("captured size", picture.shape == (H, W, 3), str(picture.shape))
        differing = pixels_differing(captured, expected, "-alpha", "off")
        check("the frame is numpy's triangle over blue", differing == "0", differing)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
