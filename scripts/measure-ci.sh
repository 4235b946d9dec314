#!/usr/bin/env bash
# Measures what CI does: clones the committed HEAD into a scratch folder and runs .ci/run there pinned to the
# given cores, with an empty compiler cache (cold: a new machine) or the user's cache (warm: CI right after a
# session built the same tree in its own folder). Prints test.sh's phase times and the total; the run's whole
# output is kept in the log named at the end.
#
#   scripts/measure-ci.sh cold|warm [CORES]     (CORES as taskset takes them; 0,1 by default)
#
# Packages are not uninstalled for a cold run: scripts/install-deps.sh finds them present.
set -euo pipefail
kind=${1:?usage: measure-ci.sh cold|warm [CORES]}
cores=${2:-0,1}
[[ $kind == cold || $kind == warm ]] || { echo "measure-ci: cold or warm, not $kind" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/measure-ci.XXXXXX")
log=$scratch.log
git clone -q "$repo" "$scratch/clone"
if [[ $kind == cold ]]; then export CCACHE_DIR=$scratch/ccache; fi
echo "measure-ci: $kind run of $(git -C "$repo" rev-parse --short HEAD) on cores $cores in $scratch/clone"
start=$SECONDS
status=0
(cd "$scratch/clone" && CI=true taskset -c "$cores" bash .ci/run) >"$log" 2>&1 </dev/null || status=$?
total=$((SECONDS - start))
grep -E '^test\.sh: .* took|tests passed|tests failed' "$log" || true
echo "measure-ci: exit $status after $total s ($((total / 60)) min $((total % 60)) s); log in $log"
rm -rf "$scratch"
exit "$status"
