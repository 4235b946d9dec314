"""Reads the sequences of a seqn_builder.py bench archive with struct, building a dict or list for every
sequence, track, keyframe and key, as a reader in python would: the peer of load_bench.cpp. Prints the CPU
time of the best of 3 reads (the file's bytes read each time, as the loader does) in milliseconds and the
number of sequences."""
import struct
import sys
import time

I32 = struct.Struct("<i")
F32 = struct.Struct("<f")
KEYFRAME = struct.Struct("<ffiii")
HEADER = struct.Struct("<iififfiifff")
TRACK = struct.Struct("<iiiiiiii")

PARAMETER = {"RealTrack", "ColourTrack", "AudioEffectTrack"}


def text(data, ref):
    if ref == 0:
        return None
    n = I32.unpack_from(data, ref)[0]
    return data[ref + 4:ref + 4 + n].decode()


def payload(data, pos, kind):
    if kind in ("RealTrack", "AudioEffectTrack"):
        value = F32.unpack_from(data, pos)[0]
        flag, curve = struct.unpack_from("<ii", data, pos + 4)
        return {"value": value, "curve": curve, "embedded": flag}, pos + 12
    if kind == "ColourTrack":
        colour, flag, curve = struct.unpack_from("<Iii", data, pos)
        return {"colour": colour, "curve": curve, "embedded": flag}, pos + 12
    if kind == "BoolTrack":
        return {"value": data[pos] != 0}, pos + 1
    if kind == "StringTrack":
        return {"value": text(data, I32.unpack_from(data, pos)[0])}, pos + 4
    if kind == "GraphicTrack":
        return {"sprite": I32.unpack_from(data, pos)[0]}, pos + 4
    raise ValueError(kind)


def keyframes(data, pos, kind):
    count = I32.unpack_from(data, pos)[0]
    pos += 4
    frames = []
    for _ in range(count):
        frame, length, stretch, _disabled, channels = KEYFRAME.unpack_from(data, pos)
        pos += 20
        keys = {}
        for _ in range(channels):
            channel = I32.unpack_from(data, pos)[0]
            keys[channel], pos = payload(data, pos + 4, kind)
        frames.append({"frame": frame, "length": length, "stretch": stretch != 0, "keys": keys})
    return frames, pos


def track(data, pos):
    cls, name, subtype, traits, creation, tags, owned, subs = TRACK.unpack_from(data, pos)
    pos += 32
    kind = text(data, cls)[2:]
    t = {"kind": kind, "name": text(data, name), "subtype": subtype, "tags": [], "tracks": []}
    for _ in range(tags):
        tag = I32.unpack_from(data, pos)[0]
        pos += 8 if tag == 0 else 4
        t["tags"].append(tag)
    assert owned == 0
    for _ in range(subs):
        sub, pos = track(data, pos)
        t["tracks"].append(sub)
    pos = (pos + 3) & ~3
    if kind in PARAMETER:
        t["interpolation"] = I32.unpack_from(data, pos)[0]
        pos += 4
    t["keyframes"], pos = keyframes(data, pos, kind)
    return t, pos


def sequence(data, pos):
    name, loop, speed, speed_type, length, xo, yo, volume, width, height, messages = HEADER.unpack_from(data, pos)
    pos += 44
    assert messages == 0
    s = {"name": text(data, name), "loop": loop, "speed": speed, "length": length, "origin": (xo, yo),
         "volume": volume, "tracks": []}
    count = I32.unpack_from(data, pos)[0]
    pos += 4
    for _ in range(count):
        t, pos = track(data, pos)
        s["tracks"].append(t)
    pairs = I32.unpack_from(data, pos)[0]
    pos += 4 + 8 * pairs
    moments = I32.unpack_from(data, pos)[0]
    assert moments == 0
    return s


def read(data):
    pos = 8
    sequences = []
    while pos < len(data):
        chunk, size = data[pos:pos + 4], I32.unpack_from(data, pos + 4)[0]
        if chunk == b"SEQN":
            count = I32.unpack_from(data, pos + 8)[0]
            for i in range(count):
                record = I32.unpack_from(data, pos + 12 + 4 * i)[0]
                if record:
                    sequences.append(sequence(data, record))
        pos += 8 + size
    return sequences


def main():
    best = None
    for _ in range(3):
        start = time.process_time()
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        sequences = read(data)
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"python3 {best * 1000:.1f} {len(sequences)}")


if __name__ == "__main__":
    main()
