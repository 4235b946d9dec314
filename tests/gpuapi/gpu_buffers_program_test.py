#!/usr/bin/env python3
"""Scripts move data to and from GPU buffers, end to end: a game packed by ztpack whose create event makes a
mappable buffer, writes four floats into it through the queue, makes a texture (written through the queue), a
sampler, a bind group layout and a bind group, and asks for the buffer to be mapped for reading; the callback,
at the end of that frame, reads the floats back through a mapped range, copies them into a byte buffer and
unmaps. A second request is unmapped before it completes and a third asks for a buffer without a map usage.
On lavapipe (--headless --prefer-render-backend=vulkan) the printed values are the floats numpy packs and
unpacks, the map states and statuses follow the mapping cycle, and the only device error is the one refused
map and the module made without code; without rendering the entry refuses.

usage: gpu_buffers_program_test.py TESSALUNE ZTPACK"""
import os
import struct
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import require_lavapipe  # noqa: E402
from gpu_game import play_gpu_game  # noqa: E402
from program_checks import check, failures  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

VALUES = [1.5, -2.25, 1.0e-3, 65504.125]
MAP_READ, MAP_WRITE, COPY_SRC, COPY_DST, UNIFORM = 1, 2, 4, 8, 64


def create_event():
    f = ZtirFunction("on_create")
    f.call("variable_global_set", "frames", 0)
    device = f.method(f.method(f.operand("@GPU"), "requestAdapter"), "requestDevice")
    queue = f.get(device, "queue")
    buffer = f.method(device, "createBuffer", f.json({"size": 16, "usage": MAP_READ | COPY_DST}))
    f.set("%global", "read_buffer", buffer)
    f.method(queue, "writeBuffer", buffer, 0, f.array(*VALUES))
    f.show("buffer", f.get(buffer, "size"), f.get(buffer, "usage"), f.get(buffer, "mapState"))

    texture = f.method(device, "createTexture", f.json({"size": [4, 4], "format": "rgba8unorm", "usage": 2 | 4}))
    destination = f.json({})
    f.set(destination, "texture", texture)
    f.method(queue, "writeTexture", destination, f.array(*([255] * 16)), f.json({"bytesPerRow": 16}),
             f.array(4, 4))
    f.show("texture", f.get(texture, "width"), f.get(texture, "height"), f.get(texture, "format"))
    f.method(device, "createSampler", f.json({"magFilter": "linear", "addressModeU": "repeat"}))
    # No code: a module from the text "undefined", which WebGPU refuses as a device error.
    f.caught("empty module", lambda g: g.method(device, "createShaderModule", g.json({})), "message")
    layout = f.method(device, "createBindGroupLayout",
                      f.json({"entries": [{"binding": 0, "visibility": 4, "buffer": {}}]}))
    uniform = f.method(device, "createBuffer", f.json({"size": 16, "usage": UNIFORM | COPY_DST}))
    resource = f.json({})
    f.set(resource, "buffer", uniform)
    entry = f.json({"binding": 0})
    f.set(entry, "resource", resource)
    group = f.json({"label": "group"})
    f.set(group, "layout", layout)
    f.set(group, "entries", f.array(entry))
    f.method(device, "createBindGroup", group)
    f.caught("bind the buffer itself", lambda g: g.method(device, "createBindGroup", _group_of(g, layout, uniform)),
             "message")

    f.method(buffer, "mapAsync", f.get(f.operand("@GPUMapMode"), "READ"), f.function_value("on_mapped"))
    f.show("requested", f.get(buffer, "mapState"))
    f.caught("range while pending", lambda g: g.method(buffer, "getMappedRange"), "message")

    aborted = f.method(device, "createBuffer", f.json({"size": 16, "usage": MAP_READ}))
    f.method(aborted, "mapAsync", 1, 0, 16, f.function_value("on_status"))
    f.method(aborted, "unmap")
    f.show("after unmap", f.get(aborted, "mapState"))
    unmappable = f.method(device, "createBuffer", f.json({"size": 16, "usage": COPY_DST}))
    f.method(unmappable, "mapAsync", 1, f.function_value("on_status"))

    written = f.method(device, "createBuffer", f.json({"size": 8, "usage": MAP_WRITE | COPY_SRC,
                                                       "mappedAtCreation": True}))
    range_ = f.method(written, "getMappedRange")
    f.method(range_, "set", f.array(0.5, 0.25))
    f.caught("read a written range", lambda g: g.method(range_, "at", 0), "message")
    f.method(written, "unmap")
    f.caught("second unmap", lambda g: g.method(written, "unmap"), "message")
    f.caught("range after unmap", lambda g: g.method(range_, "set", g.array(1)), "message")

    # Arrays of the other language: 2^32 - 1 holes cost nothing until an element is read, and an accessor
    # element that unmaps the buffer while `set` reads it leaves the bytes untouched.
    huge = f.new("Array", 4294967295.0)
    sized = f.json({"size": [4], "format": "rgba8unorm", "usage": 4})
    f.set(sized, "viewFormats", huge)
    f.caught("huge view formats", lambda g: g.method(device, "createTexture", sized), "message")
    entries = f.json({})
    f.set(entries, "entries", huge)
    f.caught("huge entries", lambda g: g.method(device, "createBindGroupLayout", entries), "message")
    f.caught("huge texels", lambda g: g.method(queue, "writeTexture", destination, huge, g.json({}),
                                                        g.array(1)), "message")
    target = f.method(device, "createBuffer", f.json({"size": 8, "usage": MAP_WRITE | COPY_SRC,
                                                      "mappedAtCreation": True}))
    f.set("%global", "unmap_target", target)
    target_range = f.method(target, "getMappedRange")
    trap = f.new("Array", 1)
    accessor = f.json({})
    f.set(accessor, "get", f.function_value("on_get"))
    f.method(f.operand("@Object"), "defineProperty", trap, "0", accessor)
    f.caught("getter unmaps", lambda g: g.method(target_range, "set", trap), "message")
    return f


def getter_function():
    """on_get(): unmaps the buffer in the global unmap_target and answers 1."""
    f = ZtirFunction("on_get")
    target = f.get("%global", "unmap_target")
    f.method(target, "unmap")
    f.show("getter", "ran")
    one = f.operand(1)
    text = f.text()
    return text[: text.rindex("  retv")] + f"  ret {one}\n"


def _group_of(g, layout, uniform):
    entry = g.json({"binding": 0})
    g.set(entry, "resource", uniform)
    group = g.json({})
    g.set(group, "layout", layout)
    g.set(group, "entries", g.array(entry))
    return group


def mapped_callback():
    """on_mapped(status, buffer): reads the range, copies it to a byte buffer, unmaps, then ends the game."""
    f = ZtirFunction("on_mapped")
    f.body.append("  arginit %a0, 0")
    f.body.append("  arginit %a1, 1")
    buffer = "%a1"
    f.show("mapped", "%a0", f.get(buffer, "mapState"))
    range_ = f.method(buffer, "getMappedRange")
    f.show("values", *[f.method(range_, "at", i) for i in range(4)])
    f.caught("at 4", lambda g: g.method(range_, "at", 4), "message")
    f.caught("at -1", lambda g: g.method(range_, "at", -1), "message")
    f.caught("write a read range", lambda g: g.method(range_, "set", g.array(1)), "message")
    bytes_ = f.call("buffer_create", 64, 0, 1)
    f.method(range_, "toBuffer", bytes_, 8, 16, 0)
    f.show("used", f.call("buffer_get_used_size", bytes_))
    f.call("buffer_save", bytes_, "mapped.bin")
    f.method(buffer, "unmap")
    f.show("unmapped", f.get(buffer, "mapState"))
    f.caught("range after unmap", lambda g: g.method(range_, "at", 0), "message")
    return f


def status_callback():
    f = ZtirFunction("on_status")
    f.body.append("  arginit %a0, 0")
    f.show("status", "%a0")
    return f


def step_event():
    """Ends the game a few frames after the callbacks had their chance."""
    f = ZtirFunction("on_step")
    count = f.arithmetic("add", f.call("variable_global_get", "frames"), 1)
    f.call("variable_global_set", "frames", count)
    f.body += [f"  lt {count}, {f.operand(20)}", "  bt @running"]
    f.call("game_end", 0)
    f.body += ["  b @running", ".block @running"]
    return f


def with_params(function, count):
    """The function's text with `count` parameters, read into %a0, %a1, ... by arginit."""
    lines = function.text().splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith((".const", ".block")))
    temps = [f".temp %a{i}" for i in range(count)]
    return "\n".join([lines[0], f".params {count}"] + lines[1:at] + temps + lines[at:]) + "\n"


def no_device_event():
    f = ZtirFunction("on_create")
    f.caught("requestAdapter", lambda g: g.method(g.operand("@GPU"), "requestAdapter"), "message")
    f.call("game_end", 0)
    return f


def play(folder, module, events, args):
    return play_gpu_game(tessalune, ztpack, folder, "GPU Buffers", module, events, args)


def display(value):
    """A real as the runtime's show_debug_message prints it: two decimals."""
    return "%.2f" % value


with tempfile.TemporaryDirectory() as folder:
    output, got = play(folder, no_device_event().text() + "\n", [{"event": "ev_create", "function": "on_create"}],
                       ["--norendering"])
    want = ["m: requestAdapter GPU access needs a graphics device!"]
    check("no device: the entry refuses", got == want, "got %s\n%s" % (got, output[-2000:]))

require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    module = (create_event().text() + "\n" + with_params(mapped_callback(), 2) + with_params(status_callback(), 1)
              + step_event().text() + "\n" + getter_function() + "\n")
    events = [{"event": "ev_create", "function": "on_create"}, {"event": "ev_step", "function": "on_step"}]
    output, got = play(folder, module, events, ["--headless", "--prefer-render-backend=vulkan"])
    print("\n".join(got) if got else output[-3000:])
    floats = np.array(VALUES, dtype=np.float32)
    want = [
        "m: buffer 16 9 unmapped",
        "m: texture 4 4 rgba8unorm",
        "m: empty module no error",
        "m: bind the buffer itself Not a GPUBuffer!",
        "m: requested pending",
        "m: range while pending Buffer not mapped!",
        "m: after unmap unmapped",
        "m: read a written range Not mapped for reading!",
        "m: second unmap Buffer not mapped!",
        "m: range after unmap GPUMappedRange is no longer mapped!",
        "m: huge view formats Invalid texture format!",
        "m: huge entries expected object",
        "m: getter ran",
        "m: getter unmaps GPUMappedRange is no longer mapped!",
        "m: mapped 1 mapped",
        "m: values " + " ".join(display(float(v)) for v in floats),
        "m: at 4 GPUMappedRange access out of range!",
        "m: at -1 GPUMappedRange access out of range!",
        "m: write a read range Not mapped for writing!",
        "m: used 24",
        "m: unmapped unmapped",
    ]
    for line in want:
        check(line, line in got, "got:\n" + "\n".join(got) + "\n" + output[-2000:])
    # The unmapped request reports it was unmapped; the buffer without a map usage a validation error.
    texels = next((line for line in got if line.startswith("m: huge texels ")), "")
    check("huge texels refused by the first hole's conversion", texels and "no error" not in texels, texels)
    statuses = sorted(line for line in got if line.startswith("m: status "))
    check("statuses 3 and 7", statuses == ["m: status 3", "m: status 7"], statuses)
    # Saved in the game's save folder under the data folder.
    saved = [os.path.join(root, "mapped.bin") for root, _, files in os.walk(folder) if "mapped.bin" in files]
    data = open(saved[0], "rb").read() if saved else b""
    check("the byte buffer holds the floats at 8", data[8:24] == floats.tobytes() and data[:8] == bytes(8),
          data.hex())
    errors = [line for line in output.splitlines() if "[UNCAPTURED" in line or "[DEVICE LOST]" in line]
    check("two validation errors: the empty module and the map without a map usage",
          len(errors) == 2 and all("VALIDATION" in line for line in errors), "\n".join(errors))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
