"""Works out the filter effects' cookbook coefficients with numpy and their response to white noise with
scipy.signal.lfilter, one case a line for the audio tests:

  coefficients <kind> <rate> <frequency> <q> <gain> <b0> <b1> <b2> <a1> <a2>
  noise <samples...>
  filtered <kind> <samples...>   (1 kHz, q 2, gain 4 at 48 kHz)
  reverb <channel> <samples...>  (the reverb's impulse response: 0.5 s at 48 kHz, size 0.5, damp 0.5, mix 1)

The reverb's response is worked out as transfer functions: a damped comb of length L with damping d and
feedback g is z^-L (1 - d z^-1) / (1 - d z^-1 - g (1 - d) z^-L) on its input (scaled by 0.015), an all-pass
of length L and feedback 0.5 is (-1 + 1.5 z^-L) / (1 - 0.5 z^-L); the eight combs add, the four all-passes
follow in series.
"""
import sys

import numpy as np
from scipy.signal import lfilter

KINDS = {3: "hpf", 4: "lpf", 7: "peak", 8: "hishelf", 9: "loshelf"}


def cookbook(kind, freq, q, gain, rate):
    w0 = freq * float(np.float32(2 * np.pi)) / rate  # the single-precision value of 2 pi
    cs, sn = np.cos(w0), np.sin(w0)
    alpha = sn / (2 * q)
    a = np.sqrt(gain)
    sa = np.sqrt(a)
    name = KINDS[kind]
    if name == "hpf":
        b, den = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2], [1 + alpha, -2 * cs, 1 - alpha]
    elif name == "lpf":
        b, den = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2], [1 + alpha, -2 * cs, 1 - alpha]
    elif name == "peak":
        b, den = [1 + alpha * a, -2 * cs, 1 - alpha * a], [1 + alpha / a, -2 * cs, 1 - alpha / a]
    elif name == "hishelf":
        b = [a * ((a + 1) + (a - 1) * cs + 2 * sa * alpha), -2 * a * ((a - 1) + (a + 1) * cs),
             a * ((a + 1) + (a - 1) * cs - 2 * sa * alpha)]
        den = [(a + 1) - (a - 1) * cs + 2 * sa * alpha, 2 * ((a - 1) - (a + 1) * cs),
               (a + 1) - (a - 1) * cs - 2 * sa * alpha]
    else:
        b = [a * ((a + 1) - (a - 1) * cs + 2 * sa * alpha), 2 * a * ((a - 1) - (a + 1) * cs),
             a * ((a + 1) - (a - 1) * cs - 2 * sa * alpha)]
        den = [(a + 1) + (a - 1) * cs + 2 * sa * alpha, -2 * ((a - 1) + (a + 1) * cs),
               (a + 1) + (a - 1) * cs - 2 * sa * alpha]
    return np.array(b) / den[0], np.array(den) / den[0]


COMBS = [[1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617], [1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640]]
ALLPASSES = [[556, 441, 341, 225], [579, 464, 364, 248]]


def delay_length(tuning, rate):
    length = np.floor(tuning * rate / 44100.0 + 0.5)
    return 1 if length < 2 else int(length)


def reverb_response(channel, rate, size, damp, frames):
    f32 = np.float32
    feedback = float(f32(f32(size) * f32(0.28) + f32(0.7)))
    d = float(f32(f32(damp) * f32(0.4)))
    x = np.zeros(frames)
    x[0] = float(f32(1.0) * f32(0.015))
    total = np.zeros(frames)
    for tuning in COMBS[channel % 2]:
        n = delay_length(tuning, rate)
        b = np.zeros(n + 2)
        b[n], b[n + 1] = 1.0, -d
        a = np.zeros(n + 1)
        a[0], a[1] = 1.0, -d
        a[n] -= feedback * float(f32(1.0) - f32(d))
        total += lfilter(b, a, x)
    for tuning in ALLPASSES[channel % 2]:
        n = delay_length(tuning, rate)
        b = np.zeros(n + 1)
        b[0], b[n] = -1.0, 1.5
        a = np.zeros(n + 1)
        a[0], a[n] = 1.0, -0.5
        total = lfilter(b, a, total)
    return total


def main():
    lines = []
    for kind in KINDS:
        for rate, freq, q, gain in [(48000, 1000.0, 2.0, 4.0), (44100, 250.0, 1.0, 0.5), (48000, 12000.0, 7.5, 2.0)]:
            b, a = cookbook(kind, freq, q, gain, rate)
            values = [b[0], b[1], b[2], a[1], a[2]]
            lines.append(f"coefficients {kind} {rate} {freq} {q} {gain} " + " ".join(repr(float(v)) for v in values))
    noise = np.random.default_rng(12).uniform(-1, 1, 48000).astype(np.float32)
    lines.append("noise " + " ".join(repr(float(v)) for v in noise))
    for kind in KINDS:
        b, a = cookbook(kind, 1000.0, 2.0, 4.0, 48000)
        out = lfilter(b, a, noise.astype(np.float64))
        lines.append(f"filtered {kind} " + " ".join(repr(float(v)) for v in out))
    for channel in (0, 1):
        out = reverb_response(channel, 48000, 0.5, 0.5, 24000)
        lines.append(f"reverb {channel} " + " ".join(repr(float(v)) for v in out))
    with open(sys.argv[1], "w") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
