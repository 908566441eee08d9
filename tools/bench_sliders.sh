#!/usr/bin/env bash
# Benchmark (not a test) of the application's sliders, a Release build run under xvfb-run:
#   bars: 50 download progress bars, each given a new value and painted per frame, against drawing the same
#         layers as plain drawables into the same images (target: ratio <= 1.3);
#   dial: the loading dial stepped 60 times through 0 .. 1, value and paint, against its layers and each
#         LED's current layer as plain drawables (target: ratio <= 1.5).
#   tools/bench_sliders.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/bench_view.sh"

run_view_bench slider_bench
bars=$(value bars_ratio)
dial=$(value dial_ratio)
echo "== targets"
echo "bars: ratio $bars <= 1.3: $(verdict "$bars <= 1.3")"
echo "dial: ratio $dial <= 1.5: $(verdict "$dial <= 1.5")"
