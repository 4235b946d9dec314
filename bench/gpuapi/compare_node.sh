#!/bin/sh
# Our 1,000 compute round trips (gpuapi_bench, BM_DispatchAsyncAndRead) beside npm webgpu 0.6.2 under node doing
# the same dispatch, copy and mapAsync per round, and our 100 writeBuffer calls of a 262,144-element script array
# (BM_WriteBufferArray) beside node writing `new Float32Array(array)` as often, and our 10,000 setBindGroup and
# draw(3) pairs recorded in one render pass and submitted (BM_RecordBindGroupDraws) beside node recording the
# same, all on lavapipe with the same rasteriser threads and cores, alternately for ROUNDS rounds. The npm package is fetched once into CACHE
# (default /tmp/zt-npm-webgpu) and checked against its published integrity. Prints three lines a round with the
# ratios (the writes and the recording by process CPU time) and the load average.
# usage: compare_node.sh BENCH LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
bench=$1
icd=$2
libs=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
cache=${CACHE:-/tmp/zt-npm-webgpu}
rounds=${ROUNDS:-3}
threads=${LP_NUM_THREADS:-2}
cores=${CORES:-4-7}
package="webgpu@0.6.2"
integrity="sha512-3L4GfmqJLvYUIEWJngEQY+2HQiUlAFkg8+P8NDDj3Xx5hHHIFO/r8JW+ynfqBj7kHN4mbnwO74uB+lrRtLhp4Q=="
if [ ! -f "$cache/package/index.js" ]; then
  mkdir -p "$cache"
  (cd "$cache" && npm pack "$package" --silent >/dev/null)
  actual="sha512-$(openssl dgst -sha512 -binary "$cache"/webgpu-0.6.2.tgz | base64 -w0)"
  if [ "$actual" != "$integrity" ]; then
    echo "compare_node: $package does not match its published integrity ($actual)" >&2
    exit 1
  fi
  tar -xzf "$cache"/webgpu-0.6.2.tgz -C "$cache"
fi
echo "LP_NUM_THREADS=$threads on both, pinned to cores $cores, $(nproc) cores"
round=1
while [ "$round" -le "$rounds" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  ours=$(ZT_BENCH_VULKAN=1 VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    LP_NUM_THREADS=$threads taskset -c "$cores" "$bench" --benchmark_filter=BM_DispatchAsyncAndRead --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_DispatchAsyncAndRead/ {print $3}')
  theirs=$(VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    LP_NUM_THREADS=$threads taskset -c "$cores" node "$here/node_peer.mjs" "$cache/package" 2>/dev/null |
    awk '/node rounds ms/ {print $4}')
  echo "round $round: ours $ours ms, node $theirs ms, ratio $(echo "$ours $theirs" | awk '{printf "%.2f", $1 / $2}'), load average $load"
  ours_writes=$(ZT_BENCH_VULKAN=1 VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    LP_NUM_THREADS=$threads taskset -c "$cores" "$bench" --benchmark_filter=BM_WriteBufferArray --benchmark_format=csv \
    2>/dev/null | awk -F, '/BM_WriteBufferArray/ {print $3, $4}')
  node_writes=$(VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    LP_NUM_THREADS=$threads taskset -c "$cores" node "$here/writebuffer_peer.mjs" "$cache/package" 2>/dev/null |
    awk '/node writes ms/ {print $4, $6}')
  echo "round $round writes: ours wall/cpu $ours_writes ms, node wall/cpu $node_writes ms, cpu ratio $(echo "$ours_writes $node_writes" | awk '{printf "%.2f", $2 / $4}')"
  ours_record=$(ZT_BENCH_VULKAN=1 VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    LP_NUM_THREADS=$threads taskset -c "$cores" "$bench" --benchmark_filter=BM_RecordBindGroupDraws --benchmark_format=csv \
    2>/dev/null | awk -F, '/BM_RecordBindGroupDraws/ {print $3, $4}')
  node_record=$(VK_DRIVER_FILES="$icd" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    LP_NUM_THREADS=$threads taskset -c "$cores" node "$here/record_peer.mjs" "$cache/package" 2>/dev/null |
    awk '/node record ms/ {print $4, $6}')
  echo "round $round recording: ours wall/cpu $ours_record ms, node wall/cpu $node_record ms, cpu ratio $(echo "$ours_record $node_record" | awk '{printf "%.2f", $2 / $4}')"
  round=$((round + 1))
done
