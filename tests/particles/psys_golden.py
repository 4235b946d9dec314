"""The golden particle-system record: three emitters laid out word by word from the record table with
struct, independently of the runtime's writer and reader.

Writes OUT with one line per fact:
  descriptions <JSON>          what wad_write_particles is given (one system)
  record <hex>                 the record's bytes; string references are written as 0
  stringref <offset> <text>    a string reference inside the record and the text it must name
  asset <field> <value>        what the reader must give the asset
  template <i> <field> <value> what the reader must give emitter record i's template (and its type, "type.")
Values are decimal integers or float32 values printed with repr (exact as doubles).
"""
import json
import struct
import sys

import numpy as np

f32 = np.float32

# The 58 words after the name, with their kind: I int32, F float32.
WORDS = [
    ("enabled", "I"), ("mode", "I"), ("emitCount", "F"), ("emitRelative", "I"), ("delayMin", "F"),
    ("delayMax", "F"), ("delayUnit", "I"), ("intervalMin", "F"), ("intervalMax", "F"), ("intervalUnit", "I"),
    ("distribution", "I"), ("shape", "I"), ("regionX", "F"), ("regionY", "F"), ("regionW", "F"),
    ("regionH", "F"), ("rotation", "F"), ("spriteId", "I"), ("texture", "I"), ("headPosition", "F"),
    ("spriteAnimate", "I"), ("spriteStretch", "I"), ("spriteRandom", "I"), ("startColour", "I"),
    ("midColour", "I"), ("endColour", "I"), ("additiveBlend", "I"), ("lifetimeMin", "F"),
    ("lifetimeMax", "F"), ("scaleX", "F"), ("scaleY", "F"), ("sizeMinX", "F"), ("sizeMaxX", "F"),
    ("sizeMinY", "F"), ("sizeMaxY", "F"), ("sizeIncreaseX", "F"), ("sizeIncreaseY", "F"),
    ("sizeWiggleX", "F"), ("sizeWiggleY", "F"), ("speedMin", "F"), ("speedMax", "F"),
    ("speedIncrease", "F"), ("speedWiggle", "F"), ("gravityForce", "F"), ("gravityDirection", "F"),
    ("directionMin", "F"), ("directionMax", "F"), ("directionIncrease", "F"), ("directionWiggle", "F"),
    ("orientationMin", "F"), ("orientationMax", "F"), ("orientationIncrease", "F"),
    ("orientationWiggle", "F"), ("orientationRelative", "I"), ("spawnOnDeath", "I"),
    ("spawnOnDeathCount", "I"), ("spawnOnUpdate", "I"), ("spawnOnUpdateCount", "I"),
]
assert len(WORDS) == 58


def emitter(i, name, **given):
    """Every word gets a value of its own (so a swapped pair shows), then the given ones."""
    values = {}
    for k, (key, kind) in enumerate(WORDS):
        values[key] = (i * 100 + k) if kind == "I" else float(f32(i * 10 + k * 0.25 + 0.125))
    for key in ("enabled", "emitRelative", "spriteAnimate", "spriteStretch", "spriteRandom", "additiveBlend",
                "orientationRelative"):
        values[key] = (i + k_of(key)) % 2
    values.update(given)
    values["name"] = name
    return values


def k_of(key):
    return [w for w, _ in WORDS].index(key)


# Signed colour words as scripts write them (int32): 0x80FFFFFF is white at alpha 128.
def signed(word):
    return struct.unpack("<i", struct.pack("<I", word))[0]


EMITTERS = [
    emitter(0, "flame", mode=1, startColour=signed(0x80FFFFFF), midColour=signed(0xFF0080FF),
            endColour=signed(0x00102030), regionX=100.0, regionW=50.0, regionY=-20.0, regionH=7.0,
            headPosition=2.75, lifetimeMin=30.9, lifetimeMax=-4.5, emitCount=2.5, spriteId=-1, texture=3),
    emitter(1, "smoke", mode=0, startColour=signed(0xFFFFFFFF), midColour=0, endColour=signed(0x7F000000),
            spriteId=0, texture=13),
    emitter(2, "", mode=-1, emitCount=-3.75, regionW=1e-3, regionH=0.0, spawnOnDeath=-1, spawnOnUpdate=-1),
]
SYSTEM = {"name": "psys_golden", "data": {"originX": 12, "originY": -34, "drawOrder": 1,
                                          "globalSpaceParticles": 7, "emitters": EMITTERS}}


def record_bytes():
    out = bytearray()
    refs = []

    def ref(text):
        refs.append((len(out), text))
        out.extend(struct.pack("<i", 0))

    d = SYSTEM["data"]
    ref(SYSTEM["name"])
    out.extend(struct.pack("<5i", d["originX"], d["originY"], d["drawOrder"], d["globalSpaceParticles"],
                           len(EMITTERS)))
    for e in EMITTERS:
        start = len(out)
        ref(e["name"])
        for key, kind in WORDS:
            out.extend(struct.pack("<i" if kind == "I" else "<f", e[key]))
        assert len(out) - start == 236
    return bytes(out), refs


def expected_fields():
    """The asset and its templates as the reader must give them."""
    lines = []
    d = SYSTEM["data"]
    lines += [("asset", "name", SYSTEM["name"]), ("asset", "xorigin", d["originX"]),
              ("asset", "yorigin", d["originY"]), ("asset", "draw_order", d["drawOrder"]),
              ("asset", "global_space", 1 if d["globalSpaceParticles"] else 0)]
    for i, e in enumerate(EMITTERS):
        F = {key: f32(e[key]) for key, kind in WORDS if kind == "F"}
        I = {key: e[key] for key, kind in WORDS if kind == "I"}
        half = f32(0.5)
        t = {
            "name": e["name"], "enabled": 1 if I["enabled"] else 0, "relative": 1 if I["emitRelative"] else 0,
            "mode": I["mode"], "number": int(np.trunc(F["emitCount"])),
            "delay_min": F["delayMin"], "delay_max": F["delayMax"], "delay_unit": I["delayUnit"],
            "interval_min": F["intervalMin"], "interval_max": F["intervalMax"], "interval_unit": I["intervalUnit"],
            "distribution": I["distribution"], "shape": I["shape"],
            "xmin": F["regionX"] - F["regionW"] * half, "xmax": F["regionX"] + F["regionW"] * half,
            "ymin": F["regionY"] - F["regionH"] * half, "ymax": F["regionY"] + F["regionH"] * half,
            "type.sprite": I["spriteId"], "type.frame": int(np.trunc(F["headPosition"])),
            "type.animate": 1 if I["spriteAnimate"] else 0, "type.stretch": 1 if I["spriteStretch"] else 0,
            "type.random": 1 if I["spriteRandom"] else 0, "type.shape": I["texture"],
            "type.size_xmin": F["sizeMinX"], "type.size_xmax": F["sizeMaxX"], "type.size_ymin": F["sizeMinY"],
            "type.size_ymax": F["sizeMaxY"], "type.size_xincr": F["sizeIncreaseX"],
            "type.size_yincr": F["sizeIncreaseY"], "type.size_xwiggle": F["sizeWiggleX"],
            "type.size_ywiggle": F["sizeWiggleY"], "type.xscale": F["scaleX"], "type.yscale": F["scaleY"],
            "type.life_min": int(np.trunc(F["lifetimeMin"])), "type.life_max": int(np.trunc(F["lifetimeMax"])),
            "type.death_type": I["spawnOnDeath"], "type.death_number": I["spawnOnDeathCount"],
            "type.step_type": I["spawnOnUpdate"], "type.step_number": I["spawnOnUpdateCount"],
            "type.speed_min": F["speedMin"], "type.speed_max": F["speedMax"], "type.speed_incr": F["speedIncrease"],
            "type.speed_wiggle": F["speedWiggle"], "type.grav_amount": F["gravityForce"],
            "type.grav_dir": F["gravityDirection"], "type.dir_min": F["directionMin"],
            "type.dir_max": F["directionMax"], "type.dir_incr": F["directionIncrease"],
            "type.dir_wiggle": F["directionWiggle"], "type.ang_min": F["orientationMin"],
            "type.ang_max": F["orientationMax"], "type.ang_incr": F["orientationIncrease"],
            "type.ang_wiggle": F["orientationWiggle"], "type.ang_relative": 1 if I["orientationRelative"] else 0,
            "type.color_mode": 2, "type.color1": I["startColour"], "type.color2": I["midColour"],
            "type.color3": I["endColour"], "type.color4": 0, "type.color5": 0, "type.color6": 0,
            "type.alpha1": f32((I["startColour"] & 0xFFFFFFFF) >> 24) / f32(255),
            "type.alpha2": f32((I["midColour"] & 0xFFFFFFFF) >> 24) / f32(255),
            "type.alpha3": f32((I["endColour"] & 0xFFFFFFFF) >> 24) / f32(255),
            "type.additive": 1 if I["additiveBlend"] else 0,
        }
        for key, value in t.items():
            lines.append(("template " + str(i), key, value))
    return lines


def text(value):
    if isinstance(value, (np.floating, float)):
        return repr(float(value))
    return str(value)


def main(path):
    record, refs = record_bytes()
    with open(path, "w") as out:
        out.write("descriptions " + json.dumps([SYSTEM]) + "\n")
        out.write("record " + record.hex() + "\n")
        for offset, name in refs:
            out.write("stringref %d %s\n" % (offset, name))
        for where, key, value in expected_fields():
            out.write("%s %s %s\n" % (where, key, text(value)))


if __name__ == "__main__":
    main(sys.argv[1])
