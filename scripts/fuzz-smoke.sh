#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a short time on its seed corpus, so
# that the targets keep compiling and the seeds keep running clean. FUZZ_SECONDS sets the time per target
# (30 by default); new inputs go to a scratch folder, never into the checked-in corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=build/fuzz
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF \
        -DZT_FETCH_LAVAPIPE=OFF
fi
targets=(archive_fuzz gfx_fuzz ztir_fuzz module_run_fuzz ds_text_fuzz string_builtins_fuzz sound_archive_fuzz vector_block_fuzz sprite_archive_fuzz skeleton_fuzz)
cmake --build "$build" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# name, binary in the build, then flags and seed folders; libFuzzer writes new inputs to the first folder.
run() {
  local name=$1 binary=$2
  shift 2
  mkdir -p "$scratch/$name"
  echo "fuzz: $name for ${seconds} s"
  "$build/$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    "$scratch/$name" "$@" 2> "$scratch/$name.log" || { tail -n 60 "$scratch/$name.log"; return 1; }
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$scratch/$name.log" || true
}
run archive_fuzz tests/archive/archive_fuzz tests/archive/data/fuzz_corpus
run gfx_fuzz tests/gfx/gfx_fuzz tests/gfx/data/fuzz_corpus
run ztir_fuzz tests/script/ztir_fuzz tests/script/data/fuzz_corpus
run module_run_fuzz tests/script/module_run_fuzz -dict=tests/script/fuzz/ztasm.dict tests/script/fuzz/corpus \
  tests/script/data/fuzz_corpus
run ds_text_fuzz tests/stdlib/ds_text_fuzz tests/stdlib/fuzz/corpus
run string_builtins_fuzz tests/stdlib/string_builtins_fuzz
run sound_archive_fuzz tests/sound/sound_archive_fuzz -detect_leaks=0 tests/sound/data/fuzz_corpus
run vector_block_fuzz tests/sprites/vector_block_fuzz tests/sprites/fuzz/corpus
run sprite_archive_fuzz tests/sprites/sprite_archive_fuzz -detect_leaks=0 tests/sprites/data/archive_corpus
run skeleton_fuzz tests/sprites/skeleton_fuzz tests/sprites/fuzz/skeleton_corpus
