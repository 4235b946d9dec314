"""What a game prints of a packed particle-system asset, derived from the ztpack project alone: the keys of
particle_get_info and part_system_get_info that particles_asset_program_test.py shows, each line as
"m: <label> <value>". Emitters of a system (and of an asset's info) come from the last template to the first;
fields the project leaves out take ztpack's defaults; regions are centre and size; reals and bools print as
show_debug_message prints them (whole reals without a point, others with two decimals; bools as 1 and 0).

usage: expected_info.py PROJECT_JSON (prints the lines)"""
import json
import struct
import sys

DEFAULTS = {"name": "", "mode": -1, "emitCount": 0.0, "enabled": 1, "regionX": 0.0, "regionY": 0.0,
            "regionW": 0.0, "regionH": 0.0, "lifetimeMin": 100.0, "lifetimeMax": 100.0, "startColour": 0xFFFFFFFF}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def real(x):
    """A float32 value as a real's display text: whole numbers without a point, others with two decimals."""
    x = f32(x)
    return str(int(x)) if x == int(x) else "%.2f" % x


def emitter_lines(prefix, e):
    v = dict(DEFAULTS)
    v.update(e)
    half = f32(0.5)
    x, w = f32(v["regionX"]), f32(v["regionW"])
    colour = v["startColour"] if isinstance(v["startColour"], int) else int(v["startColour"], 16)
    return [
        f"{prefix} name {v['name']}",
        f"{prefix} mode {v['mode']}",
        f"{prefix} number {int(f32(v['emitCount']))}",
        f"{prefix} xmin {real(f32(x - f32(w * half)))}",
        f"{prefix} xmax {real(f32(x + f32(w * half)))}",
        f"{prefix} enabled {1 if v['enabled'] else 0}",
        f"{prefix} life_min {int(f32(v['lifetimeMin']))}",
        f"{prefix} alpha1 {real(f32(f32(colour >> 24) / f32(255)))}",
    ]


def expected(project):
    psys = project["particle_systems"][0]
    emitters = list(reversed(psys.get("emitters", [])))
    element = next(e for room in project["rooms"] for layer in room["layers"] if layer["type"] == "assets"
                   for e in layer.get("particle_systems", []))
    lines = [f"m: asset name {psys['name']}",
             f"m: asset xorigin {psys.get('originX', 0)}",
             f"m: asset yorigin {psys.get('originY', 0)}",
             f"m: asset oldtonew {1 if psys.get('drawOrder', 0) == 0 else 0}",
             f"m: asset global_space {1 if psys.get('globalSpaceParticles', False) else 0}",
             f"m: asset emitters {len(emitters)}"]
    for i, e in enumerate(emitters):
        lines += ["m: " + line for line in emitter_lines(f"asset emitter{i}", e)]
    lines += [f"m: system name {psys['name']}",
              f"m: system xorigin {psys.get('originX', 0)}",
              f"m: system emitters {len(emitters)}"]
    for i, e in enumerate(emitters):
        lines += ["m: " + line for line in emitter_lines(f"system emitter{i}", e)]
    lines += [f"m: element x {real(element.get('x', 0))}",
              f"m: element xscale {real(element.get('xscale', 1))}",
              "m: element system is psys_fire 1",
              "m: missing element system -1",
              "m: asset type 13"]
    return lines


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        print("\n".join(expected(json.load(f))))
