#!/bin/sh
# text_file_bench's line loop beside lua5.4's io.lines over the same 50 MB file, in alternating rounds pinned
# to one core. Prints per round the load average, the runtime's wall and CPU time, Lua's CPU time (os.clock)
# and the CPU ratio, then the medians.
# usage: bench/files/compare_lines.sh [BENCH_BINARY] [ROUNDS] [CORE]
#   defaults: build/bench/bench/files/text_file_bench, 8 rounds, core 7
set -eu
bench=${1:-build/bench/bench/files/text_file_bench}
rounds=${2:-8}
core=${3:-7}
here=$(dirname "$0")
file=${TMPDIR:-/tmp}/zt_text_file_bench/assets/lines.txt
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
echo "round load runtime_wall_ms runtime_cpu_ms lua_cpu_ms ratio_cpu"
i=1
while [ "$i" -le "$rounds" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  ours=$(taskset -c "$core" "$bench" --benchmark_filter=ReadlnOver50MB 2>/dev/null | awk '/^ReadlnOver50MB/ {print $2, $4}')
  lua=$(taskset -c "$core" lua5.4 "$here/lines_peer.lua" "$file" | awk '{print $5}')
  echo "$i $load $ours $lua" | awk '{printf "%d %s %s %s %s %.2f\n", $1, $2, $3, $4, $5, $4 / $5}' | tee -a "$rows"
  i=$((i + 1))
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "median: runtime wall $(cut -d' ' -f3 "$rows" | median) ms, runtime CPU $(cut -d' ' -f4 "$rows" | median) ms," \
  "lua CPU $(cut -d' ' -f5 "$rows" | median) ms, ratio $(cut -d' ' -f6 "$rows" | median)"
