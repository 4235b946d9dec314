#!/usr/bin/env bash
# Installs dependencies, builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test suite, the fuzz targets' replays among them (label "fuzz"). The deeper libFuzzer runs
# of the same targets are scripts/fuzz-smoke.sh. Prints how long each phase took.
set -euo pipefail
cd "$(dirname "$0")"
phase_start=$SECONDS
phase() {
  echo "test.sh: $1 took $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}
./scripts/install-deps.sh
phase "dependencies"
build=build/test
# ZT_BUILD_BENCH=OFF leaves the benchmark programs out of the test build (CI does: none of them is a test, and
# they are measured from a Release build).
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON \
    -DZT_BUILD_BENCH="${ZT_BUILD_BENCH:-ON}"
fi
phase "configure"
cmake --build "$build"
phase "build"
source scripts/sanitizer-options.sh
status=0
# Twice as many tests as cores: the program tests spend much of their time waiting (on the window system, the
# audio output's pace, child processes), and on two cores this took a sixth off the test phase.
ctest --test-dir "$build" --output-on-failure -j "$(($(nproc) * 2))" "$@" || status=$?
# A test whose only fault is LeakSanitizer's tracer crashing at exit (after the test's checks passed) runs
# once more, fully checked; any other failure stands.
if [[ $status -ne 0 ]] && crashed=$(python3 scripts/lsan_tracer_crashes.py "$build"); then
  echo "test.sh: LeakSanitizer's tracer crashed at the exit of: $crashed; running those once more"
  status=0
  ctest --test-dir "$build" --output-on-failure --rerun-failed || status=$?
fi
phase "tests"
exit "$status"
