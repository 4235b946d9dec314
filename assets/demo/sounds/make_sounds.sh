#!/usr/bin/env bash
# Synthesises the demo's sounds with sox into this folder: a short knock for a bounce and a rising chime
# for a pick-up, 16-bit mono at 44.1 kHz.
set -euo pipefail
cd "$(dirname "$0")"
sox -n -r 44100 -c 1 -b 16 snd_bounce.wav synth 0.09 sine 520 fade q 0.002 0.09 0.07 vol 0.6
sox -n -r 44100 -c 1 -b 16 snd_pickup.wav synth 0.18 sine 880:1760 fade q 0.005 0.18 0.08 vol 0.5
