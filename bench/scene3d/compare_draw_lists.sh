#!/bin/sh
# The renderer's culling and sorting of 10,000 mesh items for 4 cameras: scene3d_bench's BuildDrawLists beside
# draw_lists_peer.js under node with three@0.187.0 (fetched once by scripts/fetch-three.sh into BUILD/oracles),
# in alternating rounds pinned to one core. Prints each round's time per frame of both and their ratio.
# usage: bench/scene3d/compare_draw_lists.sh [BUILD] [ROUNDS] [CORE]   (defaults: build/release, 3 rounds, core 6)
set -eu
build=${1:-build/release}
rounds=${2:-3}
core=${3:-6}
here=$(dirname "$0")
"$here/../../scripts/fetch-three.sh" "$build/oracles" >/dev/null
echo "round ours_us three_us ratio"
i=1
while [ "$i" -le "$rounds" ]; do
  ours=$(taskset -c "$core" "$build/bench/scene3d/scene3d_bench" --benchmark_filter=BuildDrawLists \
    --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null | awk -F, '/BuildDrawLists/ {print $3 / 1000}')
  peer=$(NODE_NO_WARNINGS=1 taskset -c "$core" node "$here/draw_lists_peer.js" "$build/oracles/three" 500 | awk '{print $3}')
  echo "$i $ours $peer" | awk '{printf "%d %.1f %.1f %.3f\n", $1, $2, $3, $2 / $3}'
  i=$((i + 1))
done
