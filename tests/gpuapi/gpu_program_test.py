#!/usr/bin/env python3
"""Scripts reach the runtime's GPU, end to end: a game packed by ztpack whose create event counts enumeration
members, reads the adapter's info, limits and features, wraps a 64 x 32 surface's texture and prints its
facts, and prints the texts of refused calls. On lavapipe (--headless --prefer-render-backend=vulkan) the lines
must hold the members' counts and names of the API's tables and what the adapter reports (vendor "mesa",
architecture "software", as other WebGPU hosts report for lavapipe); without rendering every entry refuses.

usage: gpu_program_test.py TESSALUNE ZTPACK"""
import json
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import device_errors, require_lavapipe  # noqa: E402
from gpu_game import play_gpu_game  # noqa: E402
from program_checks import check, failures  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def method(f, owner, name, *args):
    """owner.name(args...), the method read before its arguments are loaded."""
    return f.method(owner, name, *args, read_first=True)


def create_event():
    f = ZtirFunction("on_create")
    gpu = f.operand("@GPU")
    f.show("census", f.call("variable_struct_names_count", "@GPUTextureFormat"),
           f.call("variable_struct_names_count", "@GPUBufferUsage"),
           f.call("variable_struct_names_count", "@GPUTextureUsage"))
    f.show("format", f.get(f.operand("@GPUTextureFormat"), "Astc10X10UnormSrgb"),
           f.get(f.operand("@GPUTextureFormat"), "Depth24plusStencil8"))
    f.show("usage", f.get(f.operand("@GPUTextureUsage"), "RENDER_ATTACHMENT"),
           f.get(f.operand("@GPUBufferUsage"), "QUERY_RESOLVE"))
    adapter = method(f, gpu, "requestAdapter")
    info = f.get(adapter, "info")
    f.show("info", f.get(info, "vendor"), f.get(info, "architecture"))
    f.show("info keys", f.call("variable_struct_get_names", info))
    f.show("fallback", f.get(adapter, "isFallbackAdapter"))
    limits = f.get(adapter, "limits")
    f.show("limits", f.call("variable_struct_names_count", limits), f.get(limits, "maxBufferSize"),
           f.get(limits, "maxComputeWorkgroupStorageSize"), f.get(limits, "maxTextureDimension2D"))
    f.show("features", f.get(adapter, "features"))
    f.show("preferred", method(f, gpu, "getPreferredCanvasFormat"))
    surface = f.call("surface_create", 64, 32)
    texture = method(f, gpu, "getResourceTexture", f.call("surface_get_texture", surface))
    f.show("texture", f.get(texture, "width"), f.get(texture, "height"), f.get(texture, "depthOrArrayLayers"),
           f.get(texture, "mipLevelCount"), f.get(texture, "sampleCount"), f.get(texture, "dimension"),
           f.get(texture, "format"))
    f.set(texture, "label", 5)
    f.show("label", f.get(texture, "label"))
    queue = f.get(method(f, adapter, "requestDevice"), "queue")
    f.set(queue, "label", "main queue")
    f.show("queue label", f.get(queue, "label"))
    return f


def refusals_event():
    f = ZtirFunction("on_refusals")
    gpu = f.operand("@GPU")
    adapter = method(f, gpu, "requestAdapter")
    f.caught("shader-f16", lambda g: method(g, adapter, "requestDevice",
                                                      g.call("json_parse",
                                                             json.dumps({"requiredFeatures": ["shader-f16"]}))), "message")
    f.caught("huge buffer", lambda g: method(g, adapter, "requestDevice", g.call(
        "json_parse", json.dumps({"requiredLimits": {"maxBufferSize": 2 ** 40}}))), "message")
    texture = method(f, gpu, "getResourceTexture", f.call("surface_get_texture", f.call("surface_create", 8, 8)))
    f.caught("view of 5", lambda g: method(g, texture, "createView", 5), "message")
    f.caught("depth aspect", lambda g: method(g, texture, "createView",
                                                        g.call("json_parse",
                                                               json.dumps({"aspect": "depth"}))), "message")
    f.caught("destroy", lambda g: method(g, texture, "destroy"), "message")
    f.caught("no texture", lambda g: method(g, gpu, "getResourceTexture", 99999), "message")
    f.caught("not an adapter", lambda g: g.call_on(g.get(adapter, "requestDevice"), texture), "message")
    f.call("game_end", 0)
    return f


def no_device_event():
    f = ZtirFunction("on_create")
    gpu = f.operand("@GPU")
    f.caught("requestAdapter", lambda g: method(g, gpu, "requestAdapter"), "message")
    f.caught("getPreferredCanvasFormat", lambda g: method(g, gpu, "getPreferredCanvasFormat"), "message")
    f.show("census", f.call("variable_struct_names_count", "@GPUTextureFormat"))
    f.call("game_end", 0)
    return f


def play(folder, functions, events, args):
    return play_gpu_game(tessalune, ztpack, folder, "GPU Check", "".join(f.text() for f in functions), events, args)


with tempfile.TemporaryDirectory() as folder:
    output, got = play(folder, [no_device_event()], [{"event": "ev_create", "function": "on_create"}],
                       ["--norendering"])
    want = ["m: requestAdapter GPU access needs a graphics device!",
            "m: getPreferredCanvasFormat GPU access needs a graphics device!", "m: census 94"]
    check("no device: every entry refuses", got == want, "got %s\n%s" % (got, output[-2000:]))

require_lavapipe()
with tempfile.TemporaryDirectory() as folder:
    events = [{"event": "ev_create", "function": "on_create"}, {"event": "ev_step", "function": "on_refusals"}]
    output, got = play(folder, [create_event(), refusals_event()], events,
                       ["--headless", "--prefer-render-backend=vulkan"])
    print("\n".join(got))
    check("no device error", not device_errors(output), output[-3000:])
    want = {
        "census": "m: census 94 0 5",
        "format": "m: format astc-10x10-unorm-srgb depth24plus-stencil8",
        "usage": "m: usage 16 512",
        "info": "m: info mesa software",
        # Surfaces of the 8-bit format are made in the device's blue-first order.
        "texture": "m: texture 64 32 1 1 1 2d bgra8unorm",
        "preferred": "m: preferred bgra8unorm",
        "shader-f16": "m: shader-f16 Required feature 'shader-f16' is not available!",
        "huge buffer": "m: huge buffer Required limit 'maxBufferSize' exceeds the device's!",
        "view of 5": "m: view of 5 expected object",
        "depth aspect": "m: depth aspect Invalid texture aspect!",
        "destroy": "m: destroy Cannot destroy a runtime texture!",
        "no texture": "m: no texture Texture -1 has no GPU texture!",
        "not an adapter": "m: not an adapter Not a GPUAdapter!",
    }
    for label, line in want.items():
        check(label, line in got, "got:\n" + "\n".join(got))
    limits = next((line for line in got if line.startswith("m: limits ")), "")
    check("limits: 31 of the device's", limits.split()[2:5] == ["31", "4294967295", "16384"], limits)
    features = next((line for line in got if line.startswith("m: features ")), "")
    check("features", all(name in features for name in ("timestamp-query", "bgra8unorm-storage", "float32-filterable"))
          and "shader-f16" not in features, features)
    check("info keys", any(line.startswith("m: info keys") and "architecture" in line and "vendor" in line
                           for line in got), "\n".join(got))
    check("labels read undefined", "m: label undefined" in got and "m: queue label undefined" in got, "\n".join(got))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
