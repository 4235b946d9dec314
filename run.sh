#!/usr/bin/env bash
# Installs dependencies, builds the Release configuration and runs the runtime with the options given; with
# no options it runs the bundled demo game headless (there is no drawing yet).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=build/release
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF >/dev/null
fi
# The build's own output goes to a log so that the runtime's output stands alone; it is shown on failure.
if ! cmake --build "$build" --target tessalune demo_wad >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
if (($# == 0)); then
  set -- --norendering "--wad=$build/demo.wad"
fi
exec "$build/tessalune" "$@"
