#!/usr/bin/env python3
"""A packed game whose draw event sets the window colour to blue, clears the output to red and renders a scene
with one Screen camera over the right half (screenRect [0.5, 0, 0.5, 1]) at alpha 0.5, drawn on lavapipe
(--headless --prefer-render-backend=vulkan). The camera clears its own texture to the window colour and its
image is blended into the output: the captured back buffer's left half must be red and its right half
blue over red at alpha round(0.5 x 255) / 255, as a numpy model of the blend computes it. The model's frame is
committed (data/camera_composite.png) and compared by compare -metric AE -fuzz 1%; the run must report no
device error and no sanitizer finding. A draw after the render lands in the output, not in the camera's texture.

A hostile game follows: screen and texture cameras whose field of view, aspect, near, far, ortho sizes,
screen rectangle and node position hold NaN, +inf, -inf and 1e30, rendered every frame: the run must end
cleanly with no device error, no sanitizer report and no renderer warning.

usage: camera_composite_program_test.py TESSALUNE ZTPACK [--write-reference]"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
write_reference = "--write-reference" in sys.argv
require_lavapipe()

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

WIDTH, HEIGHT = 128, 64
FRAME = 5
RED, BLUE = 0x0000FF, 0xFF0000  # colour words: red in the low byte
REFERENCE = os.path.join(here, "data", "camera_composite.png")


def model():
    """The frame as the blend makes it: source alpha, inverse source alpha, 8-bit channels."""
    alpha = round(0.5 * 255) / 255.0
    red, blue = np.array([255, 0, 0], float), np.array([0, 0, 255], float)
    frame = np.zeros((HEIGHT, WIDTH, 3), np.uint8)
    frame[:, :WIDTH // 2] = red
    frame[:, WIDTH // 2:] = np.round(blue * alpha + red * (1 - alpha)).astype(np.uint8)
    # A white mark drawn after the render over the output's top-left corner: (0, 0) to (3, 3) covers the
    # centres of 3 x 3 pixels.
    frame[0:3, 0:3] = 255
    return frame


create = ZtirFunction("scene_create")
scene = create.method(create.get("%global", "ZT3D_Scene"), "createEmpty")
node = create.method(scene, "createNode", "eye")
camera = create.new("ZT3D_CameraComponent")
create.method(camera, "setScreenRect", create.array(0.5, 0.0, 0.5, 1.0))
create.method(camera, "setAlpha", 0.5)
create.method(node, "addComponent", camera)
create.set("%global", "the_scene", scene)
create.set("%global", "the_renderer", create.new("ZT3D_Renderer"))
create.set("%self", "steps", 0)

draw = ZtirFunction("scene_draw")
draw.call("window_set_colour", BLUE)
draw.call("draw_clear", RED)
draw.method(draw.operand("@the_renderer"), "render", "@the_scene")
draw.call("draw_set_colour", 0xFFFFFF)
draw.call("draw_rectangle", 0.0, 0.0, 3.0, 3.0, False)

source = create.text() + draw.text() + step_counter("scene_step", FRAME + 3, 0)
project = {
    "name": "Camera Composite",
    "scripts": [{"source": "scene.zasm"}],
    "objects": [{"name": "obj_scene",
                 "events": [{"event": "ev_create", "function": "scene_create"},
                            {"event": "ev_step", "function": "scene_step"},
                            {"event": "ev_draw", "function": "scene_draw"}]}],
    "rooms": [{"name": "rm_main", "width": WIDTH, "height": HEIGHT,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_scene", "x": 0, "y": 0}]}]}],
}

hostile_create = ZtirFunction("hostile_create")
hscene = hostile_create.method(hostile_create.get("%global", "ZT3D_Scene"), "createEmpty")
specials = [hostile_create.arithmetic("div", 0.0, 0.0), hostile_create.arithmetic("div", 1.0, 0.0),
            hostile_create.arithmetic("div", -1.0, 0.0), 1e30]
for i, v in enumerate(specials):
    w = specials[(i + 1) % len(specials)]
    hnode = hostile_create.method(hscene, "createNode", "eye%d" % i)
    hostile_create.method(hnode, "setLocalPosition", hostile_create.new("ZT3D_Vec3", v, w, 0.0))
    cam = hostile_create.new("ZT3D_CameraComponent")
    for setter in ("setFovY", "setAspectRatio", "setNear", "setOrthoHeight"):
        hostile_create.method(cam, setter, v)
    for setter in ("setFar", "setOrthoWidth"):
        hostile_create.method(cam, setter, w)
    hostile_create.method(cam, "setProjection", i % 2)
    hostile_create.method(cam, "setTarget", 1 if i == 3 else 0)
    hostile_create.method(cam, "setScreenRect", hostile_create.array(v, w, v, w))
    hostile_create.method(hnode, "addComponent", cam)
hostile_create.set("%global", "the_scene", hscene)
hostile_create.set("%global", "the_renderer", hostile_create.new("ZT3D_Renderer"))
hostile_create.set("%self", "steps", 0)
hostile_source = hostile_create.text() + draw.text() + step_counter("scene_step", FRAME + 3, 0)

expected = model()
if write_reference:
    Image.fromarray(expected).save(REFERENCE)
check("the committed frame is the model's", np.array_equal(np.asarray(Image.open(REFERENCE).convert("RGB")), expected))

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "scene.zasm"), "w") as f:
        f.write(source)
    wad = pack_project(ztpack, work, project, "scene.wad")
    if wad is not None:
        run, output, path = capture_frame(tessalune, wad, work, FRAME)
        check("exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
        check("no device error", not device_errors(output), output[-3000:])
        check("no sanitizer report", "Sanitizer" not in output, output[-3000:])
        check("no renderer warning", "ZT3D Renderer" not in output, output[-3000:])
        check("frame captured", os.path.exists(path), output[-3000:])
        if os.path.exists(path):
            got = np.asarray(Image.open(path).convert("RGB")).astype(int)
            check("frame size", got.shape == expected.shape, str(got.shape))
            if got.shape == expected.shape:
                left, right = got[4:, :WIDTH // 2], got[:, WIDTH // 2:]
                check("left half red", bool((np.abs(left - [255, 0, 0]) <= 1).all()),
                      str(np.unique(left.reshape(-1, 3), axis=0)[:8]))
                check("right half blue over red at alpha 0.5", bool((np.abs(right - [127, 0, 128]) <= 1).all()),
                      str(np.unique(right.reshape(-1, 3), axis=0)[:8]))
                check("the draw after the render lands in the output",
                      bool((got[0:3, 0:3] == 255).all()), str(got[0:4, 0:4].reshape(-1, 3)[:4]))
            compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "1%", path, REFERENCE,
                                       os.path.join(work, "diff.png")], capture_output=True, text=True)
            differing = compared.stderr.strip().split(" ")[0]
            check("compare -metric AE -fuzz 1%: no pixel differs", differing == "0", compared.stderr)

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "scene.zasm"), "w") as f:
        f.write(hostile_source)
    hostile = dict(project, objects=[dict(project["objects"][0], events=[
        {"event": "ev_create", "function": "hostile_create"}, *project["objects"][0]["events"][1:]])])
    wad = pack_project(ztpack, work, hostile, "hostile.wad")
    if wad is not None:
        run, output, path = capture_frame(tessalune, wad, work, FRAME)
        check("hostile: exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
        check("hostile: no device error", not device_errors(output), output[-3000:])
        check("hostile: no sanitizer report", "Sanitizer" not in output and "runtime error" not in output,
              output[-3000:])
        check("hostile: no renderer warning", "ZT3D Renderer" not in output, output[-3000:])
        check("hostile: frame captured", os.path.exists(path), output[-3000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
