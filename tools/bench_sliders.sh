#!/usr/bin/env bash
# Benchmark (not a test) of the application's sliders, a Release build run under xvfb-run:
#   bars: 50 download progress bars, each given a new value and painted per frame, against drawing the same
#         layers as plain drawables into the same images (target: ratio <= 1.3);
#   dial: the loading dial stepped 60 times through 0 .. 1, value and paint, against its layers and each
#         LED's current layer as plain drawables (target: ratio <= 1.5).
#   tools/bench_sliders.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
jobs=${KW_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target slider_bench -j "$jobs" >/dev/null
out=$(xvfb-run -a "$build/tests/svgviews_bench/slider_bench")
echo "$out" | grep -v '^result:'
result=$(echo "$out" | grep '^result:')
value() { echo "$result" | sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }
verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
bars=$(value bars_ratio)
dial=$(value dial_ratio)
echo "== targets"
echo "bars: ratio $bars <= 1.3: $(verdict "$bars <= 1.3")"
echo "dial: ratio $dial <= 1.5: $(verdict "$dial <= 1.5")"
