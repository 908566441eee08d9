#!/usr/bin/env bash
# Benchmark (not a test) of the rich text view, a Release build run under xvfb-run: a generated document of
# 2,000 paragraphs (about 250 KB, bold and italic runs, 200 links) at 800 px,
#   render: written into the view, against juce::TextLayout::createLayout of the same runs (target: ratio <= 1.3);
#   paint:  the view painted, against TextLayout::draw into the same image (target: ratio <= 1.1).
#   tools/bench_rich_text.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/bench_view.sh"

run_view_bench rich_text_bench
render=$(value render_ratio)
paint=$(value paint_ratio)
echo "== targets"
echo "render: ratio $render <= 1.3: $(verdict "$render <= 1.3")"
echo "paint: ratio $paint <= 1.1: $(verdict "$paint <= 1.1")"
