#!/bin/sh
# 2,000 instanced cubes a frame: scene3d_bench's BM_InstancedCubesVulkan on lavapipe beside the same cubes
# drawn with LÖVE 11.4's drawInstanced under Xvfb (love_instanced/main.lua), alternately through bench/draw's
# compare_rounds.sh (ROUNDS, LP_NUM_THREADS, CORES); prints both frame times and their ratio each round.
# usage: compare_love.sh SCENE3D_BENCH LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
here=$(dirname "$0")
exec "$here/../draw/compare_rounds.sh" "$here/love_instanced" InstancedCubesVulkan "$@"
