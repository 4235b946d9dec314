#!/bin/sh
# Runs uilayer_bench's 10,001-node flexpanel description (built from JSON text, laid out, every box read,
# deleted) and the same work with yoga-layout@3.2.1 under node (node/flexpanel.mjs); prints both CPU times per
# run and their ratio.
# usage: compare_flexpanel.sh BUILD_FOLDER YOGA_LAYOUT_DIR   (a Release build without sanitizers, e.g.
#        build/release; the folder scripts/fetch-yoga-layout.sh unpacks, e.g. build/test/oracles/yoga-layout)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench="$1/bench/uilayer/uilayer_bench"
ours=$("$bench" --benchmark_filter=BM_Flexpanel --benchmark_format=json |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["cpu_time"], b["sum_of_tops"])')
node_line=$(node "$here/node/flexpanel.mjs" "$2")
echo "tessalune flexpanel ms $ours (CPU per run, sum of tops)"
echo "$node_line"
python3 - "$ours" "$node_line" <<'PY'
import sys
ours = float(sys.argv[1].split()[0])
peer = float(sys.argv[2].split()[3])
print(f"ratio: {ours / peer:.3f} of node's CPU time")
PY
