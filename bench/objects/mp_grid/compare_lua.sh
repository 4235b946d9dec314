#!/bin/sh
# Runs the grid search benchmark and its lua5.4 peer and prints both CPU times and their ratio.
# usage: compare_lua.sh BUILD_FOLDER   (a Release build without sanitizers, e.g. build/bench)
set -eu
here=$(dirname "$0")
bench="$1/bench/objects/objects_mp_grid_bench"
ours=$("$bench" --benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true |
  python3 -c 'import json,sys; r=[b for b in json.load(sys.stdin)["benchmarks"] if b["name"].endswith("_median")][0]; print(r["cpu_time"], r["found"], r["points"])')
lua=$(lua5.4 "$here/mp_grid_peer.lua")
echo "tessalune: $ours (ms CPU, found, points per 1000 searches)"
echo "$lua"
python3 - "$ours" "$lua" <<'PY'
import sys
ours = float(sys.argv[1].split()[0])
lua = float(sys.argv[2].split()[1])
print(f"ratio: {ours / lua:.3f} of lua5.4's CPU time")
PY
