"""Works out, with numpy, the audio engine's panning tables, distance attenuations and resampled mixes, and
writes them one case a line for the audio tests:

  pan <format> <row> <gain of speaker 0> ... <gain of speaker 8>
  atten <model> <distance> <reference> <max> <rolloff> <gain>
  mix <name> <values...>   (inputs and expected outputs of the mixing cases)
"""
import sys

import numpy as np

f32 = np.float32
PI = f32(np.pi)

LAYOUTS = {  # format: (panning order, speaker angles in degrees)
    0x1103: ([0, 1], [-90, 90]),
    0x1205: ([4, 0, 1, 5], [-135, -45, 45, 135]),
    0x120B: ([4, 0, 2, 1, 5], [-110, -30, 0, 30, 110]),
    0x1211: ([4, 7, 0, 2, 1, 8, 5], [-150, -90, -30, 0, 30, 90, 150]),
}


def pan_row(order, angles, p):
    a = [f32(d) * PI / f32(180) for d in angles]
    q = f32(p)
    if p < 128:
        theta = np.arctan(q / (f32(128) - q))
    elif p < 256:
        theta = PI / f32(2) + np.arctan((q - f32(128)) / (f32(256) - q))
    elif p < 384:
        theta = np.arctan((q - f32(256)) / (f32(384) - q)) - PI
    else:
        theta = np.arctan((q - f32(384)) / (f32(512) - q)) - PI / f32(2)
    row = np.zeros(9, dtype=f32)
    for i in range(len(a) - 1):
        if a[i] <= theta < a[i + 1]:
            alpha = PI / f32(2) * (theta - a[i]) / (a[i + 1] - a[i])
            row[order[i]], row[order[i + 1]] = np.cos(alpha), np.sin(alpha)
            return row
    if theta < a[0]:
        theta = theta + f32(2) * PI
    alpha = PI / f32(2) * (theta - a[-1]) / (f32(2) * PI + a[0] - a[-1])
    row[order[-1]], row[order[0]] = np.cos(alpha), np.sin(alpha)
    return row


def attenuation(model, dist, ref, mx, r):
    d = min(mx, max(ref, dist))
    if model == 0xD001:
        q = ref + r * (dist - ref)
        return ref / q if ref > 0 and q > 0 else 1.0
    if model == 0xD002:
        q = ref + r * (d - ref)
        return ref / q if ref > 0 and ref <= mx and q > 0 else 1.0
    if model == 0xD003:
        return 1.0 if mx == ref else 1.0 - r * (min(dist, mx) - ref) / (mx - ref)
    if model == 0xD004:
        return 1.0 if ref > mx or mx == ref else 1.0 - r * (d - ref) / (mx - ref)
    if model == 0xD005:
        return np.power(dist / ref, -r) if dist > 0 and ref > 0 else 1.0
    if model == 0xD006:
        return np.power(d / ref, -r) if ref <= mx and d > 0 and ref > 0 else 1.0
    if model == 0xD007:
        q = ref + r * (d - ref)
        ok = ref < mx and ref > 0 and q > 0
        return (ref / q) * np.power((mx - d) / (mx - ref), d / mx) if ok else 1.0
    if model == 0xD008:
        ok = ref > 0 and ref < mx
        return np.power(d / ref, -r) * np.power((mx - d) / (mx - ref), d / mx) if ok else 1.0
    return 1.0


def step_of(rate, device_rate, pitch=f32(1)):
    return int(np.trunc(f32(rate) * pitch / f32(device_rate) * f32(16384)))


def read(samples, scale, count, p, f, step, loop=None):
    """The fixed-point reader over one mono buffer: count frames from frame p and fraction f."""
    n = len(samples)
    out = np.zeros(count, dtype=f32)

    def next_of(q):
        if loop and q < loop[1] and q + 1 >= loop[1]:
            return loop[0] + (q + 1 - loop[1])
        return q + 1 if q + 1 < n else q

    for i in range(count):
        t = f32(f) * f32(2.0 ** -14)
        cur = f32(samples[p]) * scale
        nxt = f32(samples[next_of(p)]) * scale
        out[i] = cur * (f32(1) - t) + nxt * t
        a = f + step
        q = p + (a >> 14)
        f = a & 0x3FFF
        if loop and q >= loop[1] and p < loop[1]:
            q = loop[0] + (q - loop[1])
        elif q >= n:
            return out, i
        p = q
    return out, count


def main():
    lines = []
    for fmt, (order, angles) in LAYOUTS.items():
        for p in range(512):
            row = pan_row(order, angles, p)
            lines.append(f"pan {fmt} {p} " + " ".join(repr(float(g)) for g in row))

    for model in [0, 0xD001, 0xD002, 0xD003, 0xD004, 0xD005, 0xD006, 0xD007, 0xD008]:
        for ref, mx, r in [(1.0, 10.0, 1.0), (2.0, 50.0, 0.5), (1.0, 1.0, 1.0)]:
            for dist in [0.0, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0]:
                a = attenuation(model, dist, ref, mx, r)
                lines.append(f"atten {model} {dist} {ref} {mx} {r} {float(a)!r}")

    # A 1 kHz mono 16-bit sine at 44.1 kHz, mixed centred onto a 48 kHz stereo float device in two passes.
    scale16 = f32(0.000030517578)
    sine = np.round(np.sin(2 * np.pi * 1000 * np.arange(3000) / 44100) * 20000).astype(np.int16)
    step = step_of(44100, 48000)
    centre = f32(1) / np.sqrt(f32(2))
    first, _ = read(sine, scale16, 1024, 0, 0, step)
    a = step * 1024
    second, _ = read(sine, scale16, 1024, a >> 14, a & 0x3FFF, step)
    lines.append(f"mix step {step}")
    lines.append("mix sine_in " + " ".join(str(int(v)) for v in sine))
    lines.append("mix sine_out " + " ".join(repr(float(v * centre)) for v in np.concatenate([first, second])))

    # A short looping buffer read at twice the device rate: several loops in one pass.
    looped = np.arange(10, dtype=np.int16) * 1000
    loop = (2, 7)
    step2 = step_of(96000, 48000)
    out, produced = read(looped, scale16, 64, 0, 0, step2, loop)
    advance = (step2 * 64) >> 14
    end = loop[0] + (advance - loop[1]) % (loop[1] - loop[0])
    lines.append(f"mix loop_end_position {end}")
    lines.append("mix loop_out " + " ".join(repr(float(v)) for v in out[:produced]))

    with open(sys.argv[1], "w") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
