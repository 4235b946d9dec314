#!/bin/sh
# Peak memory of the sprite-field game (tests/gfx/data/sprite_field: 1,000 sprites a frame with draw_sprite,
# as fast as the machine goes, ending at step STEPS, default 1,500) in our runtime on lavapipe, headless and in
# a window under Xvfb, and in LÖVE 11.4 drawing the same sprites at the same places under Xvfb (OpenGL on
# llvmpipe). Every run is pinned to CORES (default 6) with LP_NUM_THREADS rasteriser threads (default 2), and
# its peak is the maximum resident set size /usr/bin/time reports. Prints one line a round (ROUNDS, default
# 3) with the three peaks in MB and the ratio of ours, headless and in a window, to LÖVE's.
# usage: compare_love_memory.sh TESSALUNE ZTPACK LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tessalune=$(realpath "$1")
ztpack=$(realpath "$2")
# The runs start in a scratch folder: every path given is made absolute first (a relative driver manifest
# would name nothing there, and the game would draw on the Null adapter).
icd=$(realpath "$3")
libs=${4:+$(realpath "$4")}
steps=${STEPS:-1500}
rounds=${ROUNDS:-3}
threads=${LP_NUM_THREADS:-2}
cores=${CORES:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ztpack" "$here/../../tests/gfx/data/sprite_field/project.json" -o "$work/field.wad" >/dev/null
mkdir "$work/love"
cp "$here/love_sprite_field/main.lua" "$here/../../tests/gfx/data/sprite_field/dot.png" "$work/love/"
mkdir -m 700 "$work/runtime"

# The peak of one command in KiB: its maximum resident set size, as /usr/bin/time reports it. With X set
# the command runs on a private X server (xvfb-run), measured inside it.
peak() {
  if [ "${X:-}" = 1 ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
  else
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
  fi || { echo "failed: $*" >&2; exit 1; }
  cat "$work/peak"
}
ours() {
  (
    cd "$work"
    if [ "${X:-}" = 1 ]; then export SDL_VIDEODRIVER=x11; fi
    export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy VK_DRIVER_FILES="$icd" LP_NUM_THREADS="$threads"
    export LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    peak taskset -c "$cores" "$tessalune" "$@" --prefer-render-backend=vulkan --wad=field.wad -- "$steps" 1000
  )
}
mb() { echo "$1" | awk '{printf "%.1f", $1 / 1024}'; }
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }

echo "$steps steps, 1,000 sprites a frame; LP_NUM_THREADS=$threads on all, pinned to cores $cores, $(nproc) cores"
round=1
while [ "$round" -le "$rounds" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  headless=$(X=0 ours --headless)
  window=$(X=1 ours)
  theirs=$(X=1 LP_NUM_THREADS=$threads peak taskset -c "$cores" love "$work/love" "$steps")
  echo "round $round: ours headless $(mb "$headless") MB, ours in a window $(mb "$window") MB, LÖVE $(mb "$theirs") MB;" \
    "ratios $(ratio "$headless" "$theirs") and $(ratio "$window" "$theirs"), load average $load"
  round=$((round + 1))
done
