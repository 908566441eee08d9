#!/usr/bin/env bash
# Benchmark (not a test) of the rich text view, a Release build run under xvfb-run: a generated document of
# 2,000 paragraphs (about 250 KB, bold and italic runs, 200 links) at 800 px,
#   render: written into the view, against juce::TextLayout::createLayout of the same runs (target: ratio <= 1.3);
#   paint:  the view painted, against TextLayout::draw into the same image (target: ratio <= 1.1).
#   tools/bench_rich_text.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
jobs=${KW_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target rich_text_bench -j "$jobs" >/dev/null
out=$(xvfb-run -a "$build/tests/svgviews_bench/rich_text_bench")
echo "$out" | grep -v '^result:'
result=$(echo "$out" | grep '^result:')
value() { echo "$result" | sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }
verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
render=$(value render_ratio)
paint=$(value paint_ratio)
echo "== targets"
echo "render: ratio $render <= 1.3: $(verdict "$render <= 1.3")"
echo "paint: ratio $paint <= 1.1: $(verdict "$paint <= 1.1")"
