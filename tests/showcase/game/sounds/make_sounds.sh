#!/usr/bin/env bash
# Synthesises the showcase's sound with sox into this folder: a bell-like chime, 16-bit mono at 44.1 kHz.
set -euo pipefail
cd "$(dirname "$0")"
sox -n -r 44100 -c 1 -b 16 snd_chime.wav synth 0.4 sine 660 sine 990 remix - fade q 0.005 0.4 0.3 vol 0.5
