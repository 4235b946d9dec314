"""Writes the microphone the capture tests listen to: three seconds of a 440 Hz tone as raw signed 16-bit
little-endian mono samples at 16,000 Hz, with a little seeded noise so that no stretch of it repeats, kept
off zero so that no sample of it is silent.

usage: capture_input.py <file>
"""
import sys

import numpy as np

n = np.arange(3 * 16000)
noise = np.random.default_rng(440).integers(-300, 300, len(n))
samples = np.round(12000 * np.sin(2 * np.pi * 440 * n / 16000 + 0.5) + noise).astype("<i2")
samples[samples == 0] = 1
samples.tofile(sys.argv[1])
