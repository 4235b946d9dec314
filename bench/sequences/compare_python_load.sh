#!/bin/sh
# Lays out 2,000 sequences of 10 tracks x 20 keyframes with seqn_builder.py, loads them with the loader
# benchmark and reads them with load_peer.py, and prints both CPU times and their ratio.
# usage: compare_python_load.sh BUILD_FOLDER   (a Release build without sanitizers, e.g. build/release)
set -eu
here=$(dirname "$0")
archive=$(mktemp --suffix=.wad)
trap 'rm -f "$archive"' EXIT
python3 "$here/../../tests/sequences/seqn_builder.py" bench "$archive" 2000
# The best of 3 loads on each side: the first load of a process also pays for the pages it touches first.
ours=$(SEQN_BENCH_ARCHIVE="$archive" "$1/bench/sequences/sequences_bench" --benchmark_filter=BM_LoadSequenceArchive \
  --benchmark_format=json --benchmark_repetitions=3 |
  python3 -c 'import json,sys; r=min((b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"), key=lambda b: b["cpu_time"]); print(r["cpu_time"], int(r["sequences"]))')
peer=$(python3 "$here/load_peer.py" "$archive")
echo "tessalune: $ours (ms CPU, sequences)"
echo "$peer (ms CPU, sequences)"
python3 - "$ours" "$peer" <<'PY'
import sys
ours = float(sys.argv[1].split()[0])
peer = float(sys.argv[2].split()[1])
print(f"ratio: {ours / peer:.3f} of python3's CPU time")
PY
