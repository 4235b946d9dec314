#!/usr/bin/env python3
"""The glTF 2.0 animation samplers in numpy float64, for the scene update's channel sampling tests.

Reads a JSON list of channels, each {"interpolation": "STEP" | "LINEAR" | "CUBICSPLINE", "rotation": bool,
"times": [...], "values": [[x, y, z, w], ...] (three per key for CUBICSPLINE: in-tangent, value, out-tangent),
"at": [sample times]}, and prints one line per sample: the four components. Before the first key and after
the last the sampler holds the end key; STEP holds a key from its time on; LINEAR blends (rotations by the
shorter-arc slerp); CUBICSPLINE is the Hermite segment with tangents scaled by the key interval (rotations
normalised).

usage: sampler_oracle.py CHANNELS_JSON"""
import json
import sys

import numpy as np


def slerp(q0, q1, u):
    c = float(np.dot(q0, q1))
    if c < 0:
        q1, c = -q1, -c
    if c > 1 - 1e-12:
        return (1 - u) * q0 + u * q1
    theta = np.arccos(min(c, 1.0))
    return (np.sin((1 - u) * theta) * q0 + np.sin(u * theta) * q1) / np.sin(theta)


def sample(channel, t):
    times = np.array(channel["times"], float)
    values = np.array(channel["values"], float)
    kind, rotation = channel["interpolation"], channel["rotation"]
    cubic = kind == "CUBICSPLINE"
    value = (lambda k: values[3 * k + 1]) if cubic else (lambda k: values[k])
    n = len(times)
    if t <= times[0]:
        return value(0)
    if t >= times[-1]:
        return value(n - 1)
    k = int(np.searchsorted(times, t, side="right")) - 1
    d = times[k + 1] - times[k]
    u = (t - times[k]) / d
    if kind == "STEP":
        return value(k)
    if kind == "LINEAR":
        return slerp(values[k], values[k + 1], u) if rotation else (1 - u) * values[k] + u * values[k + 1]
    out_tangent, in_tangent = values[3 * k + 2], values[3 * (k + 1)]
    p = ((2 * u ** 3 - 3 * u ** 2 + 1) * value(k) + d * (u ** 3 - 2 * u ** 2 + u) * out_tangent +
         (-2 * u ** 3 + 3 * u ** 2) * value(k + 1) + d * (u ** 3 - u ** 2) * in_tangent)
    return p / np.linalg.norm(p) if rotation else p


def main():
    with open(sys.argv[1]) as f:
        channels = json.load(f)
    for channel in channels:
        for t in channel["at"]:
            print(" ".join("%.9g" % c for c in sample(channel, float(t))))


if __name__ == "__main__":
    main()
