#!/bin/sh
# Runs the sequence frame of sequences_bench on lavapipe and the same scene in LÖVE 11.4 under Xvfb
# alternately (bench/draw/compare_rounds.sh: ROUNDS, LP_NUM_THREADS, CORES) and prints both frame times and
# their ratio each round.
# usage: compare_love.sh SEQUENCES_BENCH LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
here=$(dirname "$0")
exec "$here/../draw/compare_rounds.sh" "$here/love" SequencesFrameVulkan/1 "$@"
