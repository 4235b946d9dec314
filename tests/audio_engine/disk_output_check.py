"""Checks what the desktop driver wrote through SDL's disk audio target: raw 32-bit float frames of the given
channel count. Past the silence before the sound starts and after it stops, every channel must be a tone at
the given frequency whose RMS is the given value. Runs of silent frames inside the sound are the target
padding a late block (the sources stood still meanwhile), so they are cut out before measuring. Prints what
it measured; exits non-zero on a mismatch.

usage: disk_output_check.py <file> <channels> <rate> <frequency> <rms>
"""
import sys

import numpy as np


def main():
    path, channels, rate, frequency, rms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), \
        float(sys.argv[5])
    frames = np.fromfile(path, dtype="<f4")
    frames = frames[: len(frames) // channels * channels].reshape(-1, channels)
    loud = np.nonzero(np.abs(frames).max(axis=1) > 1e-6)[0]
    if len(loud) == 0:
        print("no sound in", len(frames), "frames")
        return 1
    frames = frames[loud[0]:loud[-1] + 1]
    silent = np.abs(frames).max(axis=1) == 0
    # A tone's own zero crossings are single frames; two or more silent frames in a row are padding.
    padding = silent & (np.roll(silent, 1) | np.roll(silent, -1))
    if padding.any():
        print(f"{int(padding.sum())} frames of padding cut out")
    frames = frames[~padding]
    loud = np.arange(len(frames))
    period = int(round(rate / frequency))
    first, last = loud[0] + period, loud[-1] - period
    whole = (last - first) // period * period
    if whole < 20 * period:
        print("too little sound:", last - first, "frames")
        return 1
    part = frames[first:first + whole]
    failed = False
    for c in range(channels):
        x = part[:, c].astype(np.float64)
        measured_rms = float(np.sqrt(np.mean(x * x)))
        spectrum = np.abs(np.fft.rfft(x))
        peak = float(np.fft.rfftfreq(len(x), 1.0 / rate)[np.argmax(spectrum)])
        print(f"channel {c}: rms {measured_rms:.6f} (want {rms:.6f}), largest {np.abs(x).max():.6f}, "
              f"peak {peak:.1f} Hz over {len(x)} frames")
        if abs(measured_rms - rms) > 1e-3 * rms or abs(peak - frequency) > rate / len(x):
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
