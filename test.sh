#!/usr/bin/env bash
# Installs dependencies, builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test suite, then the fuzz targets' short runs.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=build/test
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON
fi
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
# A full run (no ctest arguments) also builds the fuzz targets with clang and runs each for 30 s on its
# seed corpus, so that they keep compiling and their seeds keep running clean.
if [[ $# -eq 0 ]]; then
  ./scripts/fuzz-smoke.sh
fi
