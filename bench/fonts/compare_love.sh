#!/bin/sh
# Runs the wrapping benchmark of fonts_bench and the same wrap in LÖVE 11.4 under Xvfb, one after the other in
# one run, and prints both times and their ratio.
# usage: compare_love.sh FONTS_BENCH
set -eu
here=$(dirname "$0")
ours=$("$1" --benchmark_filter=BM_WrapParagraphs --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | awk -F, '/_median/ {print $3}')
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
cp "$here/love/main.lua" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$game/"
theirs=$(xvfb-run -a -s "-screen 0 1024x768x24" love "$game" 2>/dev/null | awk '/love wrap ms/ {print $4, $6}')
echo "ours (median of 5): $ours ms"
echo "LÖVE 11.4 (mean of 20), lines: $theirs"
echo "ratio: $(echo "$ours $theirs" | awk '{printf "%.2f", $1 / $2}')"
