#!/bin/sh
# The CPU cost of a frame of the sprite-field game (tests/gfx/data/sprite_field: COUNTS sprites a frame with
# draw_sprite, default "0 1000"; 0 is an empty frame: the window colour and nothing else) in our runtime on
# lavapipe, headless and in a window under Xvfb, and in LÖVE 11.4 drawing the same sprites under Xvfb (OpenGL
# on llvmpipe). The room has a background layer of one colour (BACKGROUND=0 leaves it out). Each run is pinned to CORES (default 4-7) with LP_NUM_THREADS rasteriser threads (default 2)
# and timed by /usr/bin/time (user + system CPU of the whole process, every thread, and wall; peak resident
# memory). Every program runs twice, to step SHORT (default 30) and to step LONG (default 330): the difference
# divided by the steps between is the cost of one frame, start-up and the first frames' pipeline building left
# out. Prints one line a round (ROUNDS, default 3) and count: first ours in a window beside LÖVE in a window
# (both present every frame to an X server; the headline), then ours headless, which presents nothing, as a
# second column; CPU and wall in ms a frame, the CPU ratios of ours to LÖVE's, and both sides' peak memory in
# a window (of the long run) with its ratio. Every run of ours must name the adapter it drew on as a Vulkan
# one whose device matches ADAPTER (default llvmpipe, lavapipe's device), and in a window must not have fallen
# back to drawing off-screen; LÖVE must report the OpenGL renderer LOVE_RENDERER (default llvmpipe). A run
# that drew on anything else stops the script with an error, so that a fallback to the Null adapter, which
# draws nothing, cannot pass for a cheap frame.
# With BEFORE set to another build's tessalune, that build is timed too, in the same round (paired figures
# for a change). With GAME=text the game is bench/gfx/text_field instead (COUNTS lines of 40 characters in
# DejaVu Sans at 16 points a frame with draw_text) and LÖVE prints the same lines in the same font
# (love_text_field/main.lua); DEPTH_WRITES=0 has the text game turn depth writes off first.
# usage: compare_love_frames.sh TESSALUNE ZTPACK LAVAPIPE_ICD_JSON [LAVAPIPE_LIBRARY_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tessalune=$(realpath "$1")
ztpack=$(realpath "$2")
# The runs start in a scratch folder: every path given is made absolute first.
icd=$(realpath "$3")
libs=${4:+$(realpath "$4")}
short=${SHORT:-30}
long=${LONG:-330}
counts=${COUNTS:-0 1000}
rounds=${ROUNDS:-3}
threads=${LP_NUM_THREADS:-2}
cores=${CORES:-4-7}
adapter=${ADAPTER:-llvmpipe}
love_renderer=${LOVE_RENDERER:-llvmpipe}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The game as it is, and with a background layer of one colour under the sprites (BACKGROUND=1, the default), as
# most games have; LÖVE clears to that colour then.
drawn=sprites
[ "${GAME:-sprite}" = text ] && drawn=lines
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mkdir "$work/game"
if [ "${GAME:-sprite}" = text ]; then
  cp "$here/text_field/"* "$dejavu" "$work/game/"
else
  cp "$here/../../tests/gfx/data/sprite_field/"* "$work/game/"
fi
if [ "${BACKGROUND:-1}" = 1 ]; then
  python3 - "$work/game/project.json" <<'PY'
import json, re, sys
path = sys.argv[1]
project = json.loads(re.sub(r"^\s*//.*$", "", open(path).read(), flags=re.M))
layers = project["rooms"][0]["layers"]
layers.append({"name": "Back", "type": "background", "depth": 100, "colour": "0xFF102040"})
json.dump(project, open(path, "w"))
PY
fi
# DEPTH_WRITES=0 (text only): the draw event turns depth writes off before drawing its lines, as a game
# drawing no depth does (LÖVE draws none).
if [ "${GAME:-sprite}" = text ] && [ "${DEPTH_WRITES:-1}" = 0 ]; then
  python3 - "$work/game/field.zasm" <<'PY'
import sys
path = sys.argv[1]
source = open(path).read()
source = source.replace('.const #draw_text link "draw_text"\n',
                        '.const #draw_text link "draw_text"\n.const #no bool false\n'
                        '.const #zwrite link "gpu_set_zwriteenable"\n', 1)
source = source.replace('  static_call %t, #draw_set_font, %self, %font\n',
                        '  static_call %t, #draw_set_font, %self, %font\n  ldc %k, #no\n'
                        '  static_call %t, #zwrite, %self, %k\n', 1)
open(path, "w").write(source)
PY
fi
"$ztpack" "$work/game/project.json" -o "$work/field.wad" >/dev/null
mkdir "$work/love"
if [ "${GAME:-sprite}" = text ]; then
  cp "$here/love_text_field/main.lua" "$dejavu" "$work/love/"
else
  cp "$here/love_sprite_field/main.lua" "$here/../../tests/gfx/data/sprite_field/dot.png" "$work/love/"
fi
mkdir -m 700 "$work/runtime"

# "cpu_seconds wall_seconds peak_kb" of one command, whose output goes to $work/out. With X set it runs on a
# private X server (xvfb-run), timed inside it.
timed() {
  if [ "${X:-}" = 1 ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" >"$work/out" 2>&1
  else
    /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" >"$work/out" 2>&1
  fi || { echo "failed: $*" >&2; tail -5 "$work/out" >&2; exit 1; }
  awk '{printf "%.3f %.3f %d", $1 + $2, $3, $4}' "$work/time"
}
# Stops the script unless the run whose output is $work/out drew on the adapter asked for (see above).
check_ours() {
  if ! grep -q "Graphics adapter: .*$adapter.* (Vulkan)" "$work/out"; then
    echo "ours did not draw on a Vulkan adapter named $adapter; it said:" >&2
    grep -i "adapter\|GPU" "$work/out" >&2 || tail -5 "$work/out" >&2
    exit 1
  fi
  if [ "${X:-}" = 1 ] && grep -q "No usable GPU" "$work/out"; then
    echo "ours fell back to drawing off-screen in a window run:" >&2
    grep "No usable GPU" "$work/out" >&2
    exit 1
  fi
}
check_theirs() {
  if ! grep -q "renderer: .*$love_renderer" "$work/out"; then
    echo "LÖVE did not draw on an OpenGL renderer named $love_renderer; it said:" >&2
    tail -5 "$work/out" >&2
    exit 1
  fi
}
ours() {
  (
    cd "$work"
    if [ "${X:-}" = 1 ]; then export SDL_VIDEODRIVER=x11; fi
    export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy VK_DRIVER_FILES="$icd" LP_NUM_THREADS="$threads"
    export LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    timed taskset -c "$cores" "${PROGRAM:-$tessalune}" $MODE --prefer-render-backend=vulkan --wad=field.wad -- "$1" "$2"
    check_ours
  )
}
theirs() {
  X=1 LP_NUM_THREADS=$threads timed taskset -c "$cores" love "$work/love" "$1" "$2" "${BACKGROUND:-1}"
  check_theirs
}
# ms a frame, CPU and wall, from the short and the long run's "cpu wall peak"; then the long run's peak in MB.
per_frame() {
  echo "$1 $2" | awk -v n=$((long - short)) \
    '{printf "%.2f %.2f %.1f", ($4 - $1) * 1000 / n, ($5 - $2) * 1000 / n, $6 / 1024}'
}
# A failed or refused run stops the script: a command substitution's status is kept only by an assignment.
measure() {
  first=$("$@" "$short" "$count") || exit 1
  second=$("$@" "$long" "$count") || exit 1
  per_frame "$first" "$second"
}
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }

echo "steps $short to $long; LP_NUM_THREADS=$threads on all, pinned to cores $cores, $(nproc) cores"
round=1
while [ "$round" -le "$rounds" ]; do
  for count in $counts; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    figures=$(X=0 MODE=--headless measure ours) || exit 1
    set -- $figures
    headless_cpu=$1 headless_wall=$2
    figures=$(X=1 MODE= measure ours) || exit 1
    set -- $figures
    window_cpu=$1 window_wall=$2 window_mb=$3
    figures=$(measure theirs) || exit 1
    set -- $figures
    love_cpu=$1 love_wall=$2 love_mb=$3
    if [ -n "${BEFORE:-}" ]; then
      figures=$(X=0 MODE=--headless PROGRAM=$(realpath "$BEFORE") measure ours) || exit 1
      set -- $figures
      before_headless=$1/$2
      figures=$(X=1 MODE= PROGRAM=$(realpath "$BEFORE") measure ours) || exit 1
      set -- $figures
      echo "round $round, $count $drawn: BEFORE headless $before_headless, in a window $1/$2 ms a frame CPU/wall"
    fi
    echo "round $round, $count $drawn: ms a frame CPU/wall in a window: ours $window_cpu/$window_wall," \
      "LÖVE $love_cpu/$love_wall, CPU ratio $(ratio "$window_cpu" "$love_cpu"); peak MB ours $window_mb," \
      "LÖVE $love_mb, ratio $(ratio "$window_mb" "$love_mb"); ours headless $headless_cpu/$headless_wall," \
      "CPU ratio $(ratio "$headless_cpu" "$love_cpu"); load average $load"
  done
  round=$((round + 1))
done
