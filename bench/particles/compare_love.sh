#!/bin/sh
# Runs particles_bench's update of 100,000 particles and LÖVE 11.4's ParticleSystem:update of the same
# (love/main.lua) under Xvfb, and prints both CPU times for 600 updates and their ratio.
# usage: compare_love.sh BUILD_FOLDER   (a Release build without sanitizers, e.g. build/release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench="$1/bench/particles/particles_bench"
ours=$("$bench" --benchmark_filter=BM_Update100kParticles --benchmark_format=json |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["cpu_time"], int(b["particles"]))')
love_line=$(xvfb-run -a love "$here/love" 2>/dev/null | grep "love update ms")
echo "tessalune update ms $ours (CPU for 600 updates, particles left)"
echo "$love_line"
python3 - "$ours" "$love_line" <<'PY'
import sys
ours = float(sys.argv[1].split()[0])
love = float(sys.argv[2].split()[3])
print(f"ratio: {ours / love:.3f} of LÖVE's CPU time")
PY
