#!/usr/bin/env python3
"""The program plays a packed game whose create event makes camera, light, environment volume and animation
components (detached), reads every field's starting value, sets each one and reads it back, and catches the
range errors and the mesh component constructor's errors. Every expected line is written here from the
component tables (single-precision values worked out with numpy); reals are printed with string_format to 17
decimals. Run with rendering off.

usage: components_program_test.py TESSALUNE ZTPACK"""
import math
import os
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
from program_checks import check, failures, pack_project, play_and_compare  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


expected = []
parts = []


def part():
    """A new function of the create event (a register file holds 255 temporaries)."""
    s = ZtirFunction("components_part%d" % len(parts))
    parts.append(s)
    return s


def f32(v):
    """A value stored in a single-precision field, widened back."""
    return float(np.float32(v))


def real_text(v):
    return "%.17f" % v


def show_real(s, label, value, want):
    s.show(label, s.call("string_format", value, 0, 17))
    expected.append(f"m: {label} {real_text(want)}")


def show(s, label, value, want):
    s.show(label, value)
    expected.append(f"m: {label} {want}")


def caught(s, label, act, want, error_object=True):
    s.caught(label, act, "message" if error_object else None)
    expected.append(f"m: {label} {want}")


# ---- Camera: the starting values of every getter, then each setter's stored value.
s = part()
cam = s.new("ZT3D_CameraComponent")
s.set("%global", "cam", cam)
camera_defaults = [("getProjection", 0), ("getFovY", f32(math.pi / 3)), ("getAspectRatio", 0), ("getNear", f32(0.1)),
                   ("getFar", 1000), ("getOrthoWidth", 20), ("getOrthoHeight", 20), ("getTarget", 0),
                   ("getRenderSizeMode", 0), ("getOrder", 0), ("getAlpha", 1)]
for getter, want in camera_defaults:
    show_real(s, "camera " + getter, s.method(cam, getter), want)
show(s, "camera getRenderWidth", s.method(cam, "getRenderWidth"), 0)
show(s, "camera getRenderHeight", s.method(cam, "getRenderHeight"), 0)
show(s, "camera getEnabled", s.method(cam, "getEnabled"), 1)
show(s, "camera renderTexture", s.get(cam, "renderTexture"), -1)
show(s, "camera depthTexture", s.get(cam, "depthTexture"), -1)
rect = s.method(cam, "getScreenRect")
for i, want in enumerate([0, 0, 1, 1]):
    show_real(s, f"camera screenRect[{i}]", s.call("array_get", rect, float(i)), want)

s = part()
cam = s.get("%global", "cam")
camera_sets = [("setProjection", "getProjection", 1.0, 1), ("setFovY", "getFovY", 0.7, f32(0.7)),
               ("setAspectRatio", "getAspectRatio", 1.7777, f32(1.7777)), ("setNear", "getNear", -2.5, -2.5),
               ("setFar", "getFar", 0.3, f32(0.3)), ("setOrthoWidth", "getOrthoWidth", 64.5, 64.5),
               ("setOrthoHeight", "getOrthoHeight", 0.0, 0), ("setTarget", "getTarget", 1.0, 1),
               ("setOrder", "getOrder", 2.9, 2), ("setAlpha", "getAlpha", 2.0, 1), ("setAlpha", "getAlpha", -1.0, 0),
               ("setOrder", "getOrder", -3.0, 0), ("setAlpha", "getAlpha", 0.25, 0.25)]
for setter, getter, value, want in camera_sets:
    s.method(cam, setter, value)
    show_real(s, f"camera {setter} {value}", s.method(cam, getter), want)
s.method(cam, "setRenderWidth", -5)
show(s, "camera auto width -5", s.method(cam, "getRenderWidth"), 0)
s.method(cam, "setScreenRect", s.array(0.0, 0.5, 0.5, 0.5, 9.0))
rect = s.method(cam, "getScreenRect")
show(s, "camera screenRect length", s.call("array_length", rect), 4)
for i, want in enumerate([0, 0.5, 0.5, 0.5]):
    show_real(s, f"camera set screenRect[{i}]", s.call("array_get", rect, float(i)), want)
s.method(cam, "setEnabled", False)
show(s, "camera disabled", s.method(cam, "getEnabled"), 0)

s = part()
cam = s.get("%global", "cam")
for value in (1.5, 2.0, -1.0):
    caught(s, f"camera projection {value}", lambda s, v=value: s.method(cam, "setProjection", v),
           "CameraComponent.projection must be in range [0, 1]")
caught(s, "camera target 3", lambda s: s.method(cam, "setTarget", 3.0), "CameraComponent.target must be in range [0, 1]")
caught(s, "camera projection -0", lambda s: s.method(cam, "setProjection", -0.0), "no error")
show_real(s, "camera projection after -0", s.method(cam, "getProjection"), 0)
s.method(cam, "setRenderSizeMode", 1.0)
show_real(s, "camera fixed mode", s.method(cam, "getRenderSizeMode"), 1)
caught(s, "camera fixed width 0", lambda s: s.method(cam, "setRenderWidth", 0),
       "CameraComponent.renderWidth must be >= 1 when renderSizeMode is Fixed")
caught(s, "camera fixed height -1", lambda s: s.method(cam, "setRenderHeight", -1),
       "CameraComponent.renderHeight must be >= 1 when renderSizeMode is Fixed")
s.method(cam, "setRenderWidth", 320)
show(s, "camera fixed width 320", s.method(cam, "getRenderWidth"), 320)
caught(s, "camera short rect", lambda s: s.method(cam, "setScreenRect", s.array(0.5, 0.5, 0.5)),
       "CameraComponent.screenRect expects an array with 4 values: [x, y, width, height]")
caught(s, "camera size mode 0.5", lambda s: s.method(cam, "setRenderSizeMode", 0.5),
       "CameraComponent.renderSizeMode must be in range [0, 1]")

# ---- Light
s = part()
light = s.new("ZT3D_LightComponent")
s.set("%global", "light", light)
show_real(s, "light getType", s.method(light, "getType"), 1)
show(s, "light getColor", s.method(light, "getColor"), 16777215)
show_real(s, "light getIntensity", s.method(light, "getIntensity"), 1)
show_real(s, "light getRange", s.method(light, "getRange"), 0)
show_real(s, "light getInnerConeAngle", s.method(light, "getInnerConeAngle"), 0)
show_real(s, "light getOuterConeAngle", s.method(light, "getOuterConeAngle"), f32(math.pi / 4))
show(s, "light getEnabled", s.method(light, "getEnabled"), 1)
s.method(light, "setColor", -1)
show(s, "light color -1", s.method(light, "getColor"), 16777215)
s.method(light, "setColor", 0x123456)
show(s, "light color 0x123456", s.method(light, "getColor"), 0x123456)
s.method(light, "setColor", 0x7F0080FF)
show(s, "light color high bits", s.method(light, "getColor"), 0x0080FF)
s.method(light, "setIntensity", -2.0)
show_real(s, "light intensity -2", s.method(light, "getIntensity"), 0)
s.method(light, "setRange", 12.5)
show_real(s, "light range 12.5", s.method(light, "getRange"), 12.5)
s.method(light, "setType", 2.0)
show_real(s, "light type 2", s.method(light, "getType"), 2)

s = part()
light = s.get("%global", "light")
caught(s, "light inner 1", lambda s: s.method(light, "setInnerConeAngle", 1.0),
       "LightComponent.innerConeAngle must be <= LightComponent.outerConeAngle")
s.method(light, "setOuterConeAngle", 2.0)
caught(s, "light inner 1 after outer 2", lambda s: s.method(light, "setInnerConeAngle", 1.0), "no error")
show_real(s, "light inner", s.method(light, "getInnerConeAngle"), 1)
caught(s, "light outer 3.2", lambda s: s.method(light, "setOuterConeAngle", 3.2),
       "LightComponent.outerConeAngle must be in range [0, pi]")
caught(s, "light outer 0.5", lambda s: s.method(light, "setOuterConeAngle", 0.5),
       "LightComponent.outerConeAngle must be >= LightComponent.innerConeAngle")
s.method(light, "setOuterConeAngle", math.pi)
show_real(s, "light outer pi", s.method(light, "getOuterConeAngle"), f32(math.pi))
for value in (3.0, 0.5):
    caught(s, f"light type {value}", lambda s, v=value: s.method(light, "setType", v),
           "LightComponent.type must be in range [0, 2]")

# ---- Environment volume
s = part()
volume = s.new("ZT3D_EnvironmentVolumeComponent")
size = s.method(volume, "getSize")
for axis in "xyz":
    show_real(s, f"volume size {axis}", s.get(size, axis), 2000)
show_real(s, "volume getFogStart", s.method(volume, "getFogStart"), 10)
show_real(s, "volume getFogEnd", s.method(volume, "getFogEnd"), 100)
show(s, "volume getFogEnabled", s.method(volume, "getFogEnabled"), 0)
show(s, "volume getEnabled", s.method(volume, "getEnabled"), 1)
show(s, "volume getAmbientColor", s.method(volume, "getAmbientColor"), 0)
show(s, "volume getFogColor", s.method(volume, "getFogColor"), 0)
caught(s, "volume setSize(1)", lambda s: s.method(volume, "setSize", 1.0),
       "at least 3 arguments required in call to 'setSize', got 1", error_object=False)
s.method(volume, "setSize", -1.0, 0.0, 2.5)
size = s.method(volume, "getSize")
for axis, want in zip("xyz", (-1, 0, 2.5)):
    show_real(s, f"volume set size {axis}", s.get(size, axis), want)
s.method(volume, "setAmbientColor", -1)
show(s, "volume ambient -1", s.method(volume, "getAmbientColor"), -1)
s.method(volume, "setFogColor", 0x102030)
show(s, "volume fog colour", s.method(volume, "getFogColor"), 0x102030)
s.method(volume, "setFogStart", 500.0)
s.method(volume, "setFogEnd", 5.0)
show_real(s, "volume fog start 500", s.method(volume, "getFogStart"), 500)
show_real(s, "volume fog end 5", s.method(volume, "getFogEnd"), 5)
s.method(volume, "setFogEnabled", True)
show(s, "volume fog on", s.method(volume, "getFogEnabled"), 1)

# ---- Animation component and the mesh component's constructor
s = part()
player = s.new("ZT3D_AnimationComponent")
show(s, "animation isPlaying", s.get(player, "isPlaying"), 0)
show_real(s, "animation getSpeed", s.method(player, "getSpeed"), 1)
show_real(s, "animation getTime", s.method(player, "getTime"), 0)
s.method(player, "play", 0.0, True)
s.method(player, "play", -1.0, True)
s.method(player, "play", "a", True)
show(s, "animation after plays", s.get(player, "isPlaying"), 0)
s.method(player, "resume")
show(s, "animation resumed", s.get(player, "isPlaying"), 1)
s.method(player, "pause")
show(s, "animation paused", s.get(player, "isPlaying"), 0)
s.method(player, "setTime", 1.5)
s.method(player, "setSpeed", -2.0)
show_real(s, "animation time", s.method(player, "getTime"), 1.5)
show_real(s, "animation speed", s.method(player, "getSpeed"), -2)
mat = s.new("ZT3D_Material", "m")
caught(s, "mesh component one argument", lambda s: s.new("ZT3D_MeshComponent", mat),
       "at least 2 arguments required in call to 'constructor', got 1", error_object=False)
caught(s, "mesh component two materials", lambda s: s.new("ZT3D_MeshComponent", mat, mat), "Not a Mesh!")
caught(s, "skinned mesh component two materials", lambda s: s.new("ZT3D_SkinnedMeshComponent", mat, mat),
       "Not a Mesh!")
light_type = s.get("%global", "ZT3D_ELightType")
show(s, "enum Spot", s.get(light_type, "Spot"), 2)
size_mode = s.get("%global", "ZT3D_ECameraRenderSizeMode")
show(s, "enum Fixed", s.get(size_mode, "Fixed"), 1)
s.call("game_end", 0)

on_create = ZtirFunction("on_create")
for p_ in parts:
    on_create.call(p_.name)

project = {
    "name": "Components Check",
    "scripts": [{"source": "components.zasm"}],
    "objects": [{"name": "obj_components", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_components", "x": 0, "y": 0}]}]}],
}

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "components.zasm"), "w") as f:
        f.write(on_create.text() + "\n" + "\n".join(p_.text() for p_ in parts))
    wad = pack_project(ztpack, folder, project, "components.wad")
    if wad is not None:
        play_and_compare(tessalune, folder, wad, expected)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d lines" % len(expected))
