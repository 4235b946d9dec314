#!/bin/sh
# Importing the grid GLB (100,352 triangles, no tangents): gltf_bench's BM_ImportGridGlb beside import_peer.js
# under node (the GLB read with @gltf-transform/core's NodeIO.readBinary, the streams unindexed, npm mikktspace's
# generateTangents), in alternating rounds pinned to one core. Prints each round's CPU time per import and the ratio.
# usage: bench/gltf/compare_import.sh [BUILD] [ROUNDS] [CORE]   (defaults: build/release, 3 rounds, core 6)
set -eu
build=${1:-build/release}
rounds=${2:-3}
core=${3:-6}
here=$(dirname "$0")
"$here/../../scripts/fetch-mikktspace.sh" "$build/oracles" >/dev/null
"$here/../../scripts/fetch-gltf-transform.sh" "$build/oracles" >/dev/null
glb=${TMPDIR:-/tmp}/zt_gltf_grid.glb
echo "round ours_ms node_ms ratio"
i=1
while [ "$i" -le "$rounds" ]; do
  ours=$(taskset -c "$core" "$build/bench/gltf/gltf_bench" --benchmark_filter=ImportGridGlb \
    --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null | awk -F, '/ImportGridGlb/ {print $4}')
  peer=$(taskset -c "$core" node "$here/import_peer.js" "$build/oracles/mikktspace" \
    "$build/oracles/gltf-transform/node_modules" "$glb" 10 | awk '{print $2}')
  echo "$i $ours $peer" | awk '{printf "%d %.2f %.2f %.3f\n", $1, $2, $3, $2 / $3}'
  i=$((i + 1))
done
