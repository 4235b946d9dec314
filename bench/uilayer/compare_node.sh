#!/bin/sh
# Runs uilayer_bench's 1,000 frames of a 300-panel layer laid out before 20 room layers and yoga-layout's
# 1,000 layouts of the same tree under node (node/layout.mjs), and prints both CPU times and their ratio.
# usage: compare_node.sh BUILD_FOLDER YOGA_LAYOUT_DIR   (a Release build without sanitizers, e.g. build/release;
#        the folder scripts/fetch-yoga-layout.sh unpacks, e.g. build/test/oracles/yoga-layout)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench="$1/bench/uilayer/uilayer_bench"
ours=$("$bench" --benchmark_format=json |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["cpu_time"], b["last_panel_top"])')
node_line=$(node "$here/node/layout.mjs" "$2")
echo "tessalune layout ms $ours (CPU for 1000 frames, last panel top)"
echo "$node_line"
python3 - "$ours" "$node_line" <<'PY'
import sys
ours = float(sys.argv[1].split()[0])
peer = float(sys.argv[2].split()[3])
print(f"ratio: {ours / peer:.3f} of node's CPU time")
PY
