#!/bin/sh
# Runs the shapes frame of draw_bench on lavapipe and the same scene in LÖVE 11.4 under Xvfb alternately
# (compare_rounds.sh: ROUNDS, LP_NUM_THREADS, CORES) and prints both frame times and their ratio each round.
# usage: compare_love.sh DRAW_BENCH LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
here=$(dirname "$0")
exec "$here/compare_rounds.sh" "$here/love" Vulkan/7 "$@"
