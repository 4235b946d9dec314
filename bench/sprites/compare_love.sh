#!/bin/sh
# Runs the sprites frame of sprites_bench on lavapipe and the same scene in LÖVE 11.4 under Xvfb, one after the
# other in one run, and prints both frame times and their ratio.
# usage: compare_love.sh SPRITES_BENCH LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
here=$(dirname "$0")
bench=$1
icd=$2
libs=${3:-}
ours=$(ZT_BENCH_VULKAN=1 VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  LP_NUM_THREADS=2 "$bench" --benchmark_filter=Vulkan --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {print $3}')
theirs=$(LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1024x768x24" love "$here/love" 2>/dev/null |
  awk '/love frame ms/ {print $4}')
echo "ours (lavapipe, median of 5): $ours ms"
echo "LÖVE 11.4 (llvmpipe under Xvfb, mean of 300 frames): $theirs ms"
echo "ratio: $(echo "$ours $theirs" | awk '{printf "%.2f", $1 / $2}')"
