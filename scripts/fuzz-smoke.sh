#!/usr/bin/env bash
# Builds the fuzz targets under libFuzzer with clang 16 (build/fuzz) and runs each for a short time on its
# corpus, for a deeper search than the test suite's replay of the same targets. FUZZ_SECONDS sets the time per
# target (30 by default), FUZZ_JOBS how many run side by side (the number of cores by default). The targets,
# their corpora and flags come from the build (zt_fuzz_target in cmake/subsystems.cmake); new inputs go to a
# scratch folder, never into the checked-in corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build/fuzz
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF \
        -DZT_FETCH_LAVAPIPE=OFF
fi
mapfile -t lines < "$build/fuzz_targets.txt"
targets=()
for line in "${lines[@]}"; do [[ -n $line ]] && targets+=("${line%% *}"); done
cmake --build "$build" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source scripts/sanitizer-options.sh
# One line of fuzz_targets.txt: name, program, then flags and corpus folders; libFuzzer writes new inputs to
# its first folder, the scratch one.
run() {
  local name=$1 binary=$2
  shift 2
  mkdir -p "$scratch/$name"
  "$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    "$scratch/$name" "$@" > "$scratch/$name.log" 2>&1 || { echo "fuzz: $name failed"; tail -n 60 "$scratch/$name.log"; return 1; }
  echo "fuzz: $name ran ${seconds} s clean: $(grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$scratch/$name.log" | tr '\n' ' ')"
}
failed=0
running=0
for line in "${lines[@]}"; do
  [[ -n $line ]] || continue
  read -r -a words <<< "$line"
  run "${words[@]}" &
  if ((++running >= jobs)); then
    wait -n || failed=1
    ((running--))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  ((running--))
done
exit "$failed"
