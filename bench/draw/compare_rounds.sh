#!/bin/sh
# The comparison the draw, sprites and rooms benchmarks share: our frame on lavapipe (Google Benchmark
# median of 5) and a LÖVE 11.4 scene under Xvfb (mean of frames 31 to 330), alternately for ROUNDS rounds,
# both Mesa software renderers given the same rasteriser threads (LP_NUM_THREADS, default 2) and pinned to
# the same cores (CORES, default 4-7). Prints one line a round with the load average.
# usage: compare_rounds.sh LOVE_DIR BENCHMARK_FILTER BENCH LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
love_dir=$1
filter=$2
bench=$3
icd=$4
libs=${5:-}
rounds=${ROUNDS:-3}
threads=${LP_NUM_THREADS:-2}
cores=${CORES:-4-7}
echo "LP_NUM_THREADS=$threads on both, pinned to cores $cores, $(nproc) cores"
round=1
while [ "$round" -le "$rounds" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  ours=$(ZT_BENCH_VULKAN=1 VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    LP_NUM_THREADS=$threads taskset -c "$cores" "$bench" --benchmark_filter="$filter" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ {print $3}')
  theirs=$(LP_NUM_THREADS=$threads taskset -c "$cores" xvfb-run -a -s "-screen 0 1024x768x24" love "$love_dir" \
    2>/dev/null | awk '/love frame ms/ {print $4}')
  echo "round $round: ours $ours ms, LÖVE $theirs ms, ratio $(echo "$ours $theirs" | awk '{printf "%.2f", $1 / $2}'), load average $load"
  round=$((round + 1))
done
