#!/bin/sh
# Runs the curve benchmark and its lua5.4 peer and prints both CPU times and their ratio.
# usage: compare_lua.sh BUILD_FOLDER   (a Release build without sanitizers, e.g. build/release)
set -eu
here=$(dirname "$0")
bench="$1/bench/sequences/sequences_bench"
ours=$("$bench" --benchmark_filter=BM_CatmullRomBakeAndEvaluate --benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true |
  python3 -c 'import json,sys; r=[b for b in json.load(sys.stdin)["benchmarks"] if b["name"].endswith("_median")][0]; print(r["cpu_time"], r["pairs"], r["sum"])')
lua=$(lua5.4 "$here/curve_peer.lua")
echo "tessalune: $ours (ms CPU, pairs, sum)"
echo "$lua"
python3 - "$ours" "$lua" <<'PY'
import sys
ours = float(sys.argv[1].split()[0])
lua = float(sys.argv[2].split()[1])
print(f"ratio: {ours / lua:.3f} of lua5.4's CPU time")
PY
