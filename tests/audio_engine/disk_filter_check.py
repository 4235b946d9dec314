"""Checks a low-pass on the main bus against scipy: the raw 32-bit float stereo frames of the
mix file must equal the dry mix (the 16-bit mono noise at the centre's 0.7071 per channel) run through
scipy.signal.lfilter with the cookbook low-pass coefficients. Silence before and after the sound, and runs
of silent frames inside it (the target padding a late block), are cut out first. Every frame of the noise,
its last included, is compared. Prints the largest difference; exits non-zero above the tolerance.

usage: disk_filter_check.py <output.raw> <noise.s16> <rate> <cutoff> <q> <tolerance>
"""
import sys

import numpy as np
from scipy.signal import lfilter


def low_pass(cutoff, q, rate):
    w0 = cutoff * float(np.float32(2 * np.pi)) / rate
    cs, alpha = np.cos(w0), np.sin(w0) / (2 * q)
    b = np.array([(1 - cs) / 2, 1 - cs, (1 - cs) / 2])
    a = np.array([1 + alpha, -2 * cs, 1 - alpha])
    return b / a[0], a / a[0]


def main():
    out_path, noise_path = sys.argv[1], sys.argv[2]
    rate, cutoff, q, tolerance = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
    frames = np.fromfile(out_path, dtype="<f4")
    frames = frames[: len(frames) // 2 * 2].reshape(-1, 2)
    noise = np.fromfile(noise_path, dtype="<i2").astype(np.float64) / 32768.0
    loud = np.nonzero(np.abs(frames).max(axis=1) > 0)[0]
    if len(loud) == 0:
        print("no sound in", len(frames), "frames")
        return 1
    frames = frames[loud[0]:]
    silent = np.abs(frames).max(axis=1) == 0
    padding = silent & (np.roll(silent, 1) | np.roll(silent, -1))
    if padding[: len(noise)].any():
        print(f"{int(padding[:len(noise)].sum())} frames of padding cut out")
    frames = frames[~padding]
    if len(frames) < len(noise):
        print("only", len(frames), "frames of sound for", len(noise), "of noise")
        return 1
    dry = (noise * np.float32(np.sqrt(0.5))).astype(np.float32).astype(np.float64)
    b, a = low_pass(cutoff, q, rate)
    expected = lfilter(b, a, dry)
    compared = len(noise)
    worst = 0.0
    for c in range(2):
        worst = max(worst, float(np.abs(frames[:compared, c] - expected[:compared]).max()))
    print(f"largest difference {worst:.3g} over {compared} frames, 2 channels; output rms "
          f"{float(np.sqrt(np.mean(frames[:len(noise)] ** 2))):.4f}, dry rms {float(np.sqrt(np.mean(dry ** 2))):.4f}")
    return 0 if worst <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
