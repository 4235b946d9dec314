#!/usr/bin/env python3
"""A packed game loads cube.gltf (a unit cube with a colour per face, written here as glTF 2.0 lays a
mesh out: positions, COLOR_0, indices, one material), spawns it five times into a second
scene under one node, each copy moved and turned, and renders that scene every frame through one Screen
camera at (0, 0, 6) on lavapipe (--headless --prefer-render-backend=vulkan). The cubes' material draws with a
WGSL program reading the global "u_tint" (set through ZT3D_Shader to (1, 0.5, 1, 1)): once with a per-item
program and once with a per-instance-matrix program, whose five copies draw as one instanced run. Both
captured frames must equal numpy's rasterisation of the projected cubes (mesh_frames.py, the model the
mesh pixel tests share): compare -metric AE -fuzz 1% may count only the pixels the model marks as lying on an
edge within rounding of the rasteriser, and no other pixel may differ by more than 1%; the two frames must be
the same. The per-item game is played again with a burst of pt_shape_disk particles drawn in the room before
the render, more of them than the cubes have vertices: the camera's composite, the first draw after its pass,
must still cover the frame as the model does (its vertices written where the batch draws them from, not over
what the particles left in the store). Once more, the same renderer then renders a second scene holding only
a Texture camera: the game must play to its end with the model's frame, and that camera keep one texture from
frame to frame (each scene's cameras are the renderer's own, whichever scene it drew last). The format's
sample Triangle (tests/gltf/data), a primitive without a material, must draw as numpy's white triangle with the
scene's default material, which the game finds by name, whose figures it prints (glTF's default material) and
whose lighting it switches off. Then strip.gltf (a strip of two quads skinned to two joints, with the clip "turn" turning the second
joint from none to 90 degrees about Z over 2 s) is posed at t = 1 by applyAnimation and drawn with a program
that skins through "zt_BoneMatrices": the frame must be the model's skinned strip under the same rule. Before
that the game poses the clip at t = 0.25, 0.5 and 1 and prints the world position of a node one up from the
turning joint, which must be numpy's float32 model. The runs
must report no device error, no sanitizer finding and no renderer warning.

usage: gltf_cubes_program_test.py TESSALUNE ZTPACK"""
import base64
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, here)
from gfx_pixel_support import capture_frame, device_errors, require_lavapipe  # noqa: E402
from program_checks import check, failures, pack_project, step_counter  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
require_lavapipe()

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402
import mesh_frames as model  # noqa: E402

sys.path.insert(0, os.path.join(here, "..", "particles"))
import make_shapes as shapes  # noqa: E402

FRAME = 5
BACKGROUND = 30 | 30 << 8 | 30 << 16


def cube_gltf():
    """The unit cube: four corners a face (the face's colour on each), two triangles a face."""
    positions, colours, indices = [], [], []
    for axis, sign, colour in model.FACES:
        u, v = [a for a in range(3) if a != axis]
        base = len(positions)
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [0.0, 0.0, 0.0]
            p[axis], p[u], p[v] = 0.5 * sign, 0.5 * a, 0.5 * b
            positions.append(p)
            colours.append([c / 255.0 for c in colour] + [1.0])
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    data = (struct.pack("<%df" % (3 * len(positions)), *sum(positions, [])) +
            struct.pack("<%df" % (4 * len(colours)), *sum(colours, [])) +
            struct.pack("<%dH" % len(indices), *indices))
    position_bytes, colour_bytes = 12 * len(positions), 16 * len(colours)
    return {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Cube", "mesh": 0}],
        "materials": [{"name": "Faces"}],
        "meshes": [{"name": "Cube", "primitives": [{"attributes": {"POSITION": 0, "COLOR_0": 1}, "indices": 2,
                                                   "material": 0}]}],
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": position_bytes},
                        {"buffer": 0, "byteOffset": position_bytes, "byteLength": colour_bytes},
                        {"buffer": 0, "byteOffset": position_bytes + colour_bytes, "byteLength": 2 * len(indices)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
                       "min": [-0.5, -0.5, -0.5], "max": [0.5, 0.5, 0.5]},
                      {"bufferView": 1, "componentType": 5126, "count": len(colours), "type": "VEC4"},
                      {"bufferView": 2, "componentType": 5123, "count": len(indices), "type": "SCALAR"}],
    }


def strip_gltf():
    """The strip of the model: rows y = 0, 1, 2 of the node at (0, -1.2, 0), joint 0 at the node, joint 1 one
    up; the middle row weighs both joints half."""
    positions, colours, joints, weights = [], [], [], []
    for y, w0, w1 in model.STRIP_ROWS:
        for x in (-0.25, 0.25):
            positions.append([x, y, 0.0])
            colours.append([c / 255.0 for c in model.STRIP_COLOUR] + [1.0])
            joints.append([0, 1, 0, 0])
            weights.append([w0, w1, 0.0, 0.0])
    indices = []
    for r in range(2):
        a, b, c, d = 2 * r, 2 * r + 1, 2 * r + 2, 2 * r + 3
        indices += [a, b, c, c, b, d]
    inverse_bind = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] + [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1]
    turn = model.axis_angle((0, 0, 1), math.pi / 2)
    parts = [struct.pack("<18f", *sum(positions, [])), struct.pack("<24f", *sum(colours, [])),
             struct.pack("<24B", *sum(joints, [])), struct.pack("<24f", *sum(weights, [])),
             struct.pack("<12H", *indices), struct.pack("<32f", *inverse_bind), struct.pack("<2f", 0.0, 2.0),
             struct.pack("<8f", 0.0, 0.0, 0.0, 1.0, *turn)]
    views, data = [], b""
    for part in parts:
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(part)})
        data += part + b"\0" * (-len(part) % 4)
    return {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Strip", "mesh": 0, "skin": 0, "translation": list(model.STRIP_ORIGIN), "children": [1]},
                  {"name": "Joint0", "children": [2]},
                  {"name": "Joint1", "translation": [0.0, 1.0, 0.0], "children": [3]},
                  {"name": "Tip", "translation": [0.0, 1.0, 0.0]}],
        "skins": [{"joints": [1, 2], "inverseBindMatrices": 5}],
        "materials": [{"name": "Paint"}],
        "meshes": [{"name": "Strip", "primitives": [{"attributes": {"POSITION": 0, "COLOR_0": 1, "JOINTS_0": 2,
                                                                    "WEIGHTS_0": 3}, "indices": 4, "material": 0}]}],
        "animations": [{"name": "turn", "samplers": [{"input": 6, "output": 7, "interpolation": "LINEAR"}],
                        "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}}]}],
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": views,
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 6, "type": "VEC3",
                       "min": [-0.25, 0.0, 0.0], "max": [0.25, 2.0, 0.0]},
                      {"bufferView": 1, "componentType": 5126, "count": 6, "type": "VEC4"},
                      {"bufferView": 2, "componentType": 5121, "count": 6, "type": "VEC4"},
                      {"bufferView": 3, "componentType": 5126, "count": 6, "type": "VEC4"},
                      {"bufferView": 4, "componentType": 5123, "count": 12, "type": "SCALAR"},
                      {"bufferView": 5, "componentType": 5126, "count": 2, "type": "MAT4"},
                      {"bufferView": 6, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0.0],
                       "max": [2.0]},
                      {"bufferView": 7, "componentType": 5126, "count": 2, "type": "VEC4"}],
    }


POSE_TIMES = (0.25, 0.5, 1.0)


def tip_lines():
    """numpy float32: the tip one up from the second joint, which is one up from the strip's node."""
    lines = []
    for t in POSE_TIMES:
        angle = np.float32(math.pi / 2) * np.float32(t / 2)
        x = -np.sin(angle, dtype=np.float32)
        y = np.float32(model.STRIP_ORIGIN[1]) + np.float32(1) + np.cos(angle, dtype=np.float32)
        lines += ["m: tip x at %g %.5f" % (t, x), "m: tip y at %g %.5f" % (t, y)]
    return lines


def strip_game():
    create = ZtirFunction("scenes_create")
    scene = create.method(create.get("%global", "ZT3D_Scene"), "loadGltf", "strip.gltf")
    material = create.method(scene, "getMaterial", 0)
    create.method(material, "setShader", "@sh_skin")
    create.method(material, "setCullMode", 0)
    # The tip's world position as the clip turns the second joint (slerp of none to 90 degrees over 2 s).
    tip = create.method(scene, "getNode", "Tip")
    for t in POSE_TIMES:
        create.method(scene, "applyAnimation", "turn", t)
        create.method(scene, "update", 0.0)
        position = create.method(tip, "getWorldPosition")
        for axis in "xy":
            create.show("tip %s at %g" % (axis, t), create.call("string_format", create.get(position, axis), 0, 5))
    create.method(scene, "applyAnimation", "turn", 1.0)
    eye = create.method(scene, "createNode", "eye")
    create.method(eye, "setLocalPosition", create.new("ZT3D_Vec3", 0.0, 0.0, 6.0))
    create.method(eye, "addComponent", create.new("ZT3D_CameraComponent"))
    create.set("%global", "the_scene", scene)
    create.set("%global", "the_renderer", create.new("ZT3D_Renderer"))
    create.set("%self", "steps", 0)
    return create.text() + drawing() + step_counter("scenes_step", FRAME + 3, 0)


def drawing(second_scene=False):
    draw = ZtirFunction("scenes_draw")
    draw.call("window_set_colour", BACKGROUND)
    draw.call("draw_clear", BACKGROUND)
    draw.method(draw.operand("@the_scene"), "update", 0.0)
    draw.method(draw.operand("@the_renderer"), "render", "@the_scene")
    if second_scene:
        draw.method(draw.operand("@the_renderer"), "render", "@second_scene")
        draw.show("second texture", draw.get(draw.operand("@second_camera"), "renderTexture"))
    return draw.text()


# Particles drawn in the room before the render: their vertices wait in the batch's store while the camera
# pass draws, where the composite's are written next.
PARTICLES = 120


def game(shader, particles=False, second_scene=False):
    create = ZtirFunction("scenes_create")
    if second_scene:
        # A scene of its own holding only a Texture camera, rendered through the same renderer after the cubes.
        second = create.method(create.get("%global", "ZT3D_Scene"), "createEmpty")
        lens = create.new("ZT3D_CameraComponent")
        create.method(lens, "setTarget", 1)
        create.method(create.method(second, "createNode", "eye"), "addComponent", lens)
        create.set("%global", "second_scene", second)
        create.set("%global", "second_camera", lens)
    if particles:
        system = create.call("part_system_create")
        kind = create.call("part_type_create")
        create.call("part_type_shape", kind, "@pt_shape_disk")
        create.call("part_type_life", kind, 100, 100)
        create.call("part_particles_create", system, 40.0, 30.0, kind, PARTICLES)
    source = create.method(create.get("%global", "ZT3D_Scene"), "loadGltf", "cube.gltf")
    material = create.method(source, "getMaterial", 0)
    create.method(material, "setShader", shader)
    create.method(material, "setCullMode", 0)  # the depth test alone keeps the near faces
    world = create.method(create.get("%global", "ZT3D_Scene"), "createEmpty")
    base = create.method(world, "createNode", "base")
    for k, x in enumerate(model.CUBE_X):
        copy = create.method(source, "spawnInto", world, base)
        create.method(copy, "setLocalPosition", create.new("ZT3D_Vec3", x, 0.0, 0.0))
        q = model.axis_angle(model.AXIS, model.cube_angle(k))
        create.method(copy, "setLocalRotation", create.new("ZT3D_Quaternion", *[float(c) for c in q]))
    eye = create.method(world, "createNode", "eye")
    create.method(eye, "setLocalPosition", create.new("ZT3D_Vec3", 0.0, 0.0, 6.0))
    create.method(eye, "addComponent", create.new("ZT3D_CameraComponent"))
    create.method(create.get("%global", "ZT3D_Shader"), "setGlobalFloatArray", "u_tint",
                  create.array(*[float(c) for c in model.TINT], 1.0))
    create.set("%global", "the_scene", world)
    create.set("%global", "the_renderer", create.new("ZT3D_Renderer"))
    create.set("%self", "steps", 0)
    return create.text() + drawing(second_scene) + step_counter("scenes_step", FRAME + 3, 0)


TRIANGLE_SCALE, TRIANGLE_AT = (3.0, 3.0, 3.0), (-1.5, -1.5, 0.0)


def triangle_game():
    """The format's sample Triangle, whose one primitive has no material: the game finds the scene's default
    material by name, prints its figures, turns its lighting off (the scene has no lights) and renders it."""
    create = ZtirFunction("scenes_create")
    scene = create.method(create.get("%global", "ZT3D_Scene"), "loadGltf", "Triangle.gltf")
    create.show("materials", create.get(scene, "materialCount"))
    material = create.method(scene, "getMaterial", "DefaultMaterial")
    create.show("name", create.method(material, "getName"))
    create.show("base colour", create.method(material, "getFloatArray", "zt_BaseColorFactor"))
    for name in ("zt_MetallicFactor", "zt_RoughnessFactor"):
        create.show(name, create.method(material, "getFloat", name))
    create.show("alpha mode", create.method(material, "getInt", "zt_AlphaMode"))
    for getter in ("getBlendEnable", "getCullMode", "getLightingEnable"):
        create.show(getter, create.method(material, getter))
    create.method(material, "setLightingEnable", False)
    # Three times its size, about the view's centre.
    node = create.method(scene, "getNode", 0)
    create.method(node, "setLocalScale", create.new("ZT3D_Vec3", *TRIANGLE_SCALE))
    create.method(node, "setLocalPosition", create.new("ZT3D_Vec3", *TRIANGLE_AT))
    eye = create.method(scene, "createNode", "eye")
    create.method(eye, "setLocalPosition", create.new("ZT3D_Vec3", 0.0, 0.0, 6.0))
    create.method(eye, "addComponent", create.new("ZT3D_CameraComponent"))
    create.set("%global", "the_scene", scene)
    create.set("%global", "the_renderer", create.new("ZT3D_Renderer"))
    create.set("%self", "steps", 0)
    return create.text() + drawing() + step_counter("scenes_step", FRAME + 3, 0)


# What the game prints of the default material: glTF's default material, opaque and single-sided (cull mode 1,
# clockwise), lit.
TRIANGLE_LINES = ["m: materials 1", "m: name DefaultMaterial", "m: base colour [ 1,1,1,1 ]",
                  "m: zt_MetallicFactor 1", "m: zt_RoughnessFactor 1", "m: alpha mode 0", "m: getBlendEnable 0",
                  "m: getCullMode 1", "m: getLightingEnable 1"]


def triangle(shift=(0.0, 0.0)):
    """The sample's corners (0, 0, 0), (1, 0, 0), (0, 1, 0) under the node's transform, in white: the default
    program's colour for the white vertices and texture of the default material, unlit."""
    corners = np.array([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]])
    placed = model.translation(*TRIANGLE_AT) @ np.diag([*TRIANGLE_SCALE, 1.0])
    return model.raster([(model.to_screen(corners, placed, shift), (255, 255, 255))])


project = {
    "name": "glTF Cubes",
    "scripts": [{"source": "scenes.zasm"}],
    "shaders": [{"name": "sh_mesh", "vertex": "sh_mesh.vert.wgsl", "fragment": "sh_global_tint.frag.wgsl"},
                {"name": "sh_mesh_instanced", "vertex": "sh_mesh_instanced.vert.wgsl",
                 "fragment": "sh_global_tint.frag.wgsl"}],
    "included_files": [{"file": "cube.gltf"}],
    "objects": [{"name": "obj_scenes",
                 "events": [{"event": "ev_create", "function": "scenes_create"},
                            {"event": "ev_step", "function": "scenes_step"},
                            {"event": "ev_draw", "function": "scenes_draw"}]}],
    "rooms": [{"name": "rm_main", "width": model.W, "height": model.H,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_scenes", "x": 0, "y": 0}]}]}],
}

SHADER_FILES = ("sh_mesh.vert.wgsl", "sh_mesh_instanced.vert.wgsl", "sh_skin.vert.wgsl",
                "sh_global_tint.frag.wgsl", "sh_plain.frag.wgsl")
project["shaders"].append({"name": "sh_skin", "vertex": "sh_skin.vert.wgsl", "fragment": "sh_plain.frag.wgsl"})
project["included_files"].append({"file": "strip.gltf"})
project["embedded_images"] = {"pt_shape_disk": "disk.png"}
project["included_files"].append({"file": "Triangle.gltf"})


def modelled(draw):
    frame = draw()
    edges = np.zeros(frame.shape[:2], bool)
    for shift in ((0.01, 0.01), (-0.01, -0.01), (0.01, -0.01), (-0.01, 0.01)):
        edges |= (draw(shift) != frame).any(axis=2)
    return frame, edges


def play(work, label, source, expected, edges, lines=(), check_output=None):
    """Packs and plays the game, checks its printed lines (and its output with `check_output`, when given) and its
    frame against the model; the frame's path, or None."""
    folder = os.path.join(work, label.replace(" ", "_"))
    os.makedirs(os.path.join(folder, "assets"))
    for name in SHADER_FILES + ("cube.gltf", "strip.gltf", "disk.png", "Triangle.gltf"):
        shutil.copy(os.path.join(work, name), folder)
    with open(os.path.join(folder, "scenes.zasm"), "w") as f:
        f.write(source)
    reference = os.path.join(folder, "expected.png")
    Image.fromarray(expected, "RGB").save(reference)
    wad = pack_project(ztpack, folder, project, os.path.join("assets", "scenes.wad"))
    if wad is None:
        return None
    run, output, path = capture_frame(tessalune, wad, folder, FRAME)
    check(label + ": exit code 0", run.returncode == 0, "exit %d\n%s" % (run.returncode, output[-3000:]))
    check(label + ": no device error", not device_errors(output), output[-3000:])
    check(label + ": no sanitizer report", "Sanitizer" not in output and "runtime error" not in output, output[-3000:])
    check(label + ": no renderer warning", "ZT3D Renderer" not in output, output[-3000:])
    check(label + ": frame captured", os.path.exists(path), output[-3000:])
    shown = [line for line in output.splitlines() if line.startswith("m: ")]
    if check_output is not None:
        check_output(label, shown)
    for want in lines:
        got = next((line for line in shown if line.rpartition(" ")[0] == want.rpartition(" ")[0]), None)
        got_value = float(got.rpartition(" ")[2]) if got else math.nan
        # The last printed digit may round either way.
        check(label + ": " + want[3:], abs(got_value - float(want.rpartition(" ")[2])) <= 2e-5,
              "got %s" % got)
    if not os.path.exists(path):
        return None
    got = np.asarray(Image.open(path).convert("RGB")).astype(int)
    check(label + ": frame size", got.shape == expected.shape, str(got.shape))
    if got.shape != expected.shape:
        return None
    off = (np.abs(got - expected.astype(int)) > 2).any(axis=2) & ~edges
    check(label + ": no pixel off the model's edges differs by more than 1%", not off.any(),
          "%d pixels, first %s" % (off.sum(), np.argwhere(off)[:5].tolist()))
    covered = (expected != model.BACKGROUND).any(axis=2).sum()
    check(label + ": the meshes are in the frame", covered > 150 and
          (np.abs(got - model.BACKGROUND) > 2).any(axis=2).sum() > 150, "model covers %d" % covered)
    compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "1%", path, reference,
                               os.path.join(folder, "diff.png")], capture_output=True, text=True)
    differing = compared.stderr.strip().split(" ")[0]
    check(label + ": compare -metric AE -fuzz 1% counts only edge pixels",
          differing.replace(".", "", 1).isdigit() and float(differing) <= edges.sum(),
          "%s (edge pixels %d)" % (compared.stderr, edges.sum()))
    return path


cubes, cube_edges = modelled(model.cubes)
strip, strip_edges = modelled(model.strip)
with tempfile.TemporaryDirectory() as work:
    for name in SHADER_FILES:
        shutil.copy(os.path.join(here, "data", name), work)
    for name, doc in (("cube.gltf", cube_gltf()), ("strip.gltf", strip_gltf())):
        with open(os.path.join(work, name), "w") as f:
            json.dump(doc, f)
    Image.fromarray(shapes.disk(), "RGBA").save(os.path.join(work, "disk.png"))
    shutil.copy(os.path.join(here, "..", "gltf", "data", "Triangle.gltf"), work)
    frames = [play(work, label, game(shader), cubes, cube_edges)
              for label, shader in (("per item", "@sh_mesh"), ("instanced", "@sh_mesh_instanced"))]
    if None not in frames:
        compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "1%", frames[0], frames[1],
                                   os.path.join(work, "ab.png")], capture_output=True, text=True)
        check("the per-item and instanced frames are equal", compared.stderr.strip().split(" ")[0] == "0",
              compared.stderr)
    play(work, "beside particles", game("@sh_mesh", particles=True), cubes, cube_edges)

    def one_texture(label, shown):
        textures = {line for line in shown if line.startswith("m: second texture ")}
        check(label + ": the second scene's camera keeps one texture", len(textures) == 1, str(sorted(textures)))

    play(work, "two scenes", game("@sh_mesh", second_scene=True), cubes, cube_edges, check_output=one_texture)
    play(work, "skinned strip", strip_game(), strip, strip_edges, tip_lines())

    def default_material(label, shown):
        check(label + ": the default material's figures", shown == TRIANGLE_LINES, "\n".join(shown))

    plain, plain_edges = modelled(triangle)
    play(work, "triangle without a material", triangle_game(), plain, plain_edges, check_output=default_material)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
