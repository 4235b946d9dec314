#!/bin/sh
# The CPU cost of a frame of the sprite-field game (tests/gfx/data/sprite_field: COUNTS sprites a frame with
# draw_sprite, default "0 1000"; 0 is an empty frame: the window colour and nothing else) in our runtime on
# lavapipe, headless and in a window under Xvfb, and in LÖVE 11.4 drawing the same sprites under Xvfb (OpenGL
# on llvmpipe). The room has a background layer of one colour (BACKGROUND=0 leaves it out). Each run is pinned to CORES (default 4-7) with LP_NUM_THREADS rasteriser threads (default 2)
# and timed by /usr/bin/time (user + system CPU of the whole process, every thread, and wall). Every program
# runs twice, to step SHORT (default 30) and to step LONG (default 330): the difference divided by the steps
# between is the cost of one frame, start-up and the first frames' pipeline building left out. Prints one
# line a round (ROUNDS, default 3) and count, CPU and wall in ms a frame, and the ratios of ours to LÖVE's.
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

# "cpu_seconds wall_seconds" of one command. With X set it runs on a private X server (xvfb-run), timed
# inside it.
timed() {
  if [ "${X:-}" = 1 ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null 2>&1
  else
    /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null 2>&1
  fi || { echo "failed: $*" >&2; exit 1; }
  awk '{printf "%.3f %.3f", $1 + $2, $3}' "$work/time"
}
ours() {
  (
    cd "$work"
    if [ "${X:-}" = 1 ]; then export SDL_VIDEODRIVER=x11; fi
    export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy VK_DRIVER_FILES="$icd" LP_NUM_THREADS="$threads"
    export LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    timed taskset -c "$cores" "${PROGRAM:-$tessalune}" $MODE --prefer-render-backend=vulkan --wad=field.wad -- "$1" "$2"
  )
}
theirs() { X=1 LP_NUM_THREADS=$threads timed taskset -c "$cores" love "$work/love" "$1" "$2" "${BACKGROUND:-1}"; }
# ms a frame, CPU and wall, from the short and the long run's "cpu wall".
per_frame() {
  echo "$1 $2" | awk -v n=$((long - short)) '{printf "%.2f %.2f", ($3 - $1) * 1000 / n, ($4 - $2) * 1000 / n}'
}
measure() { per_frame "$("$@" "$short" "$count")" "$("$@" "$long" "$count")"; }
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }

echo "steps $short to $long; LP_NUM_THREADS=$threads on all, pinned to cores $cores, $(nproc) cores"
round=1
while [ "$round" -le "$rounds" ]; do
  for count in $counts; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    set -- $(X=0 MODE=--headless measure ours)
    headless_cpu=$1 headless_wall=$2
    set -- $(X=1 MODE= measure ours)
    window_cpu=$1 window_wall=$2
    set -- $(measure theirs)
    love_cpu=$1 love_wall=$2
    if [ -n "${BEFORE:-}" ]; then
      set -- $(X=0 MODE=--headless PROGRAM=$(realpath "$BEFORE") measure ours)
      before_headless=$1/$2
      set -- $(X=1 MODE= PROGRAM=$(realpath "$BEFORE") measure ours)
      echo "round $round, $count $drawn: BEFORE headless $before_headless, in a window $1/$2 ms a frame CPU/wall"
    fi
    echo "round $round, $count $drawn: ms a frame CPU/wall: ours headless $headless_cpu/$headless_wall," \
      "ours in a window $window_cpu/$window_wall, LÖVE $love_cpu/$love_wall; CPU ratios" \
      "$(ratio "$headless_cpu" "$love_cpu") and $(ratio "$window_cpu" "$love_cpu"), load average $load"
  done
  round=$((round + 1))
done
