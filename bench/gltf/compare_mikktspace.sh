#!/bin/sh
# Tangent frames of the 100,352-triangle wavy grid: gltf_bench's TangentsUnindexed beside tangents_peer.js under
# node with npm mikktspace@1.1.1 (fetched once by scripts/fetch-mikktspace.sh into BUILD/oracles), the same
# unindexed input, in alternating rounds pinned to one core. Prints each round's CPU time per call and the ratio.
# usage: bench/gltf/compare_mikktspace.sh [BUILD] [ROUNDS] [CORE]   (defaults: build/release, 3 rounds, core 6)
set -eu
build=${1:-build/release}
rounds=${2:-3}
core=${3:-6}
here=$(dirname "$0")
"$here/../../scripts/fetch-mikktspace.sh" "$build/oracles" >/dev/null
echo "round ours_ms mikktspace_ms ratio"
i=1
while [ "$i" -le "$rounds" ]; do
  ours=$(taskset -c "$core" "$build/bench/gltf/gltf_bench" --benchmark_filter=TangentsUnindexed \
    --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null | awk -F, '/TangentsUnindexed/ {print $4}')
  peer=$(taskset -c "$core" node "$here/tangents_peer.js" "$build/oracles/mikktspace" 10 | awk '{print $4}')
  echo "$i $ours $peer" | awk '{printf "%d %.2f %.2f %.3f\n", $1, $2, $3, $2 / $3}'
  i=$((i + 1))
done
