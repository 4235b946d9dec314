#!/usr/bin/env bash
# Installs dependencies, builds the Release configuration and plays the bundled demo game.
#
#   ./run.sh             with a display: opens a window (arrow keys move, Esc quits); without one: the game
#                        plays itself headless along a fixed route, saves its frame of step 100 as
#                        build/release/demo_frame.png and ends at step 320
#   ./run.sh ARGS...     runs the runtime with ARGS instead (for example --wad=game.wad)
set -euo pipefail
# The caller's folder stays the current one, so that paths given as arguments mean what the caller meant.
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
build=$root/build/release
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF >/dev/null
fi
# The build's output goes to a log so that the runtime's output stands alone; it is shown on failure. On a
# terminal, ninja's one-line progress is shown on standard error while it builds.
build_target() {
  if [[ -t 2 ]]; then
    ninja -C "$build" tessalune demo_wad 2>&1 | tee "$build/build.log" |
      while IFS= read -r line; do [[ $line == \[* ]] && printf '\r\033[K%s' "${line:0:100}" >&2; done
    local status=${PIPESTATUS[0]}
    printf '\r\033[K' >&2
    return "$status"
  fi
  ninja -C "$build" tessalune demo_wad >"$build/build.log" 2>&1
}
if ! build_target; then
  cat "$build/build.log" >&2
  exit 1
fi
if (($# > 0)); then
  exec "$build/tessalune" "$@"
fi
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$build/tessalune" "--wad=$build/demo.wad"
fi

# No display: draw off screen through Mesa's software Vulkan driver, fetched into the build tree once. Such a
# machine usually has no sound card either: the game's sounds go to SDL's silent driver unless one is chosen,
# and the driver gets a private runtime folder when the session has none.
saves=$build/demo_saves
rm -rf "$saves"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  export XDG_RUNTIME_DIR=$build/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
if "$root/scripts/fetch-lavapipe.sh" "$build/lavapipe" >"$build/lavapipe.log" 2>&1; then
  export VK_DRIVER_FILES=$build/lavapipe/lvp_icd.json
  library_path=$(sed -n 's/^LIBRARY_PATH=//p' "$build/lavapipe/lavapipe.txt")
  [[ -z $library_path ]] || export LD_LIBRARY_PATH=$library_path${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  XDG_DATA_HOME=$saves "$build/tessalune" --headless --prefer-render-backend=vulkan "--wad=$build/demo.wad" \
    -- --autoplay
  cp "$saves/Tessalune Demo/demo_frame.png" "$build/demo_frame.png"
  echo "run.sh: the frame of step 100 is in build/release/demo_frame.png"
else
  cat "$build/lavapipe.log" >&2
  echo "run.sh: no software Vulkan driver, so the demo plays without drawing" >&2
  XDG_DATA_HOME=$saves exec "$build/tessalune" --norendering "--wad=$build/demo.wad" -- --autoplay
fi
