#!/usr/bin/env bash
# Installs dependencies, builds the Release configuration (the runtime, the demo and the two tools, ztpack and
# ztasm) and plays the bundled demo game.
#
#   ./run.sh             with a display: opens a window (arrow keys move, Esc quits); without one: the game
#                        plays itself headless along a fixed route, saves its frame of step 100 as
#                        build/release/demo_frame.png and ends at step 320
#   ./run.sh ARGS...     runs the runtime with ARGS instead (for example --wad=game.wad); a --headless run on a
#                        machine without a display draws through the software Vulkan driver, as the demo does,
#                        and so does a window on a display without a GPU (Xvfb)
#
# ZT_BUILD_DIR names another build folder to use (an existing configured one is only brought up to date).
set -euo pipefail
# The caller's folder stays the current one, so that paths given as arguments mean what the caller meant.
root=$(cd "$(dirname "$0")" && pwd)
say() { echo "run.sh: $*" >&2; }
say "checking dependencies…"
"$root/scripts/install-deps.sh"
build=${ZT_BUILD_DIR:-$root/build/release}
if [[ ! -f $build/build.ninja ]]; then
  say "configuring the Release build in $build (first run only)…"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF >/dev/null
fi
targets=(tessalune demo_wad ztpack ztasm)
# The build's output goes to a log so that the runtime's output stands alone; it is shown on failure. On a
# terminal, ninja's one-line progress is shown on standard error while it builds.
build_targets() {
  if [[ -t 2 ]]; then
    ninja -C "$build" "${targets[@]}" 2>&1 | tee "$build/build.log" |
      while IFS= read -r line; do [[ $line == \[* ]] && printf '\r\033[K%s' "${line:0:100}" >&2; done
    local status=${PIPESTATUS[0]}
    printf '\r\033[K' >&2
    return "$status"
  fi
  ninja -C "$build" "${targets[@]}" >"$build/build.log" 2>&1
}
say "building the runtime, the demo, ztpack and ztasm…"
if ! build_targets; then
  cat "$build/build.log" >&2
  exit 1
fi

# A machine without a sound card: SDL's silent driver, so that the sound library prints no device errors.
if [[ -z ${SDL_AUDIODRIVER:-} ]] && ! compgen -G '/dev/snd/pcm*' >/dev/null; then
  export SDL_AUDIODRIVER=dummy
fi
# The audio and window libraries want a private runtime folder; a session without one gets one in the build.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  export XDG_RUNTIME_DIR=$build/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
has_display() { [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; }
# A machine without a GPU device (Xvfb, a virtual machine's desktop) has no Vulkan adapter the runtime can draw
# with, only the Null one, which shows no window: there the window is drawn by the software driver too.
has_gpu() { compgen -G '/dev/dri/renderD*' >/dev/null; }
# Mesa's software Vulkan driver, fetched into the build folder once; false when it cannot be had.
use_software_vulkan() {
  [[ -f $build/lavapipe/lavapipe.txt ]] || say "fetching the software Vulkan driver (first run only)…"
  if ! "$root/scripts/fetch-lavapipe.sh" "$build/lavapipe" >"$build/lavapipe.log" 2>&1; then
    cat "$build/lavapipe.log" >&2
    return 1
  fi
  export VK_DRIVER_FILES=$build/lavapipe/lvp_icd.json
  local library_path
  library_path=$(sed -n 's/^LIBRARY_PATH=//p' "$build/lavapipe/lavapipe.txt")
  [[ -z $library_path ]] || export LD_LIBRARY_PATH=$library_path${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
}

if (($# > 0)); then
  # A headless run without a display draws on the software driver unless the caller chose a back end.
  headless=0 backend=0
  for word in "$@"; do
    [[ $word == -- ]] && break
    [[ $word == --headless ]] && headless=1
    [[ $word == --prefer-render-backend* ]] && backend=1
  done
  extra=()
  if ((!backend)) && { { ((headless)) && ! has_display; } || { has_display && ! has_gpu; }; } && use_software_vulkan
  then
    extra=(--prefer-render-backend=vulkan)
  fi
  exec "$build/tessalune" "${extra[@]}" "$@"
fi
if has_display; then
  extra=()
  if ! has_gpu && use_software_vulkan; then extra=(--prefer-render-backend=vulkan); fi
  exec "$build/tessalune" "${extra[@]}" "--wad=$build/demo.wad"
fi

# No display: the demo draws off screen through the software driver and steers itself.
saves=$build/demo_saves
rm -rf "$saves"
if use_software_vulkan; then
  XDG_DATA_HOME=$saves "$build/tessalune" --headless --prefer-render-backend=vulkan "--wad=$build/demo.wad" \
    -- --autoplay
  cp "$saves/Tessalune Demo/demo_frame.png" "$build/demo_frame.png"
  say "the frame of step 100 is in ${build#$root/}/demo_frame.png"
else
  say "no software Vulkan driver, so the demo plays without drawing"
  XDG_DATA_HOME=$saves exec "$build/tessalune" --norendering "--wad=$build/demo.wad" -- --autoplay
fi
