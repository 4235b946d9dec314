#!/bin/sh
# Runs draw_bench's frame of 10,000 particles on lavapipe and LÖVE 11.4 drawing a ParticleSystem of 10,000 under
# Xvfb alternately (../draw/compare_rounds.sh: ROUNDS, LP_NUM_THREADS, CORES) and prints both frame times and
# their ratio each round.
# usage: compare_draw.sh PARTICLES_BENCH LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
here=$(dirname "$0")
exec "$here/../draw/compare_rounds.sh" "$here/love_draw" BM_Draw10kParticlesFrameVulkan "$@"
