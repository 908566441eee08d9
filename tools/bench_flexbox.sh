#!/usr/bin/env bash
# Benchmark (not a test) of the flex boxes, a Release build run under xvfb-run, each variant in a process of
# its own under GNU time for its peak RSS:
#   build:    1,000 buttons with captions in a wrapping flex box of a registered view, cell data set twice,
#             against the same buttons made by the manager in a plain component and placed by juce::FlexBox,
#             deleted and made again (target: ratio <= 1.25);
#   relayout: the box's width switched 100 times between two values, against juce::FlexBox::performLayout
#             of the same cells in the same widths (target: ratio <= 1.0);
#   cached:   10,000 rows (a Generic with a background, two labels and a button) in a cached box 400 high,
#             against a flex box given the same data: the first view (target: <= 0.02 of the flex box's
#             cell data), then top to bottom in 40 px steps (target: <= 1.25 for cell data and scrolling
#             together, as the cached box makes its rows on the way; the slowest step is shown),
#             and the peak RSS once both hold 10,000 live rows (target: <= 1.1).
#   tools/bench_flexbox.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
jobs=${KW_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target flexbox_bench -j "$jobs" >/dev/null
bench="$build/tests/svg_views_bench/flexbox_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-flexbox-XXXXXX")
trap 'rm -rf "$work"' EXIT

declare -A result rss
for variant in build relayout cached cached-reference; do
  xvfb-run -a /usr/bin/time -v "$bench" "$variant" > "$work/$variant.log" 2> "$work/$variant.time" || {
    cat "$work/$variant.log"; tail -30 "$work/$variant.time"; echo "the benchmark program failed ($variant)"; exit 1; }
  grep -v '^result:' "$work/$variant.log"
  result[$variant]=$(grep '^result:' "$work/$variant.log")
  rss[$variant]=$(sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\).*/\1/p' "$work/$variant.time")
  echo "  peak RSS ($variant): ${rss[$variant]} kB"
done

value() { echo "${result[$1]}" | sed -n "s/.* $2 \([0-9.e+-]*\).*/\1/p"; }
verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
ratio() { echo "scale=4; $1 / $2" | bc -l; }

build_ratio=$(value build build_ratio)
relayout_ratio=$(value relayout relayout_ratio)
first_ratio=$(ratio "$(value cached cached_first)" "$(value cached-reference reference_first)")
# In total: the cached box makes its rows while it scrolls, the flex box made them all with its cell data.
scroll_ratio=$(ratio "$(echo "$(value cached cached_first) + $(value cached cached_scroll)" | bc -l)" \
                     "$(echo "$(value cached-reference reference_first) + $(value cached-reference reference_scroll)" | bc -l)")
rss_ratio=$(ratio "${rss[cached]}" "${rss[cached-reference]}")
echo "== targets"
echo "build: ratio $build_ratio <= 1.25: $(verdict "$build_ratio <= 1.25")"
echo "relayout: ratio $relayout_ratio <= 1.0: $(verdict "$relayout_ratio <= 1.0")"
echo "cached first view: ratio $first_ratio <= 0.02: $(verdict "$first_ratio <= 0.02")"
echo "cached cell data and scroll in total: ratio $scroll_ratio <= 1.25 (slowest step $(value cached cached_slowest) ms): $(verdict "$scroll_ratio <= 1.25")"
echo "cached peak RSS: ratio $rss_ratio <= 1.1: $(verdict "$rss_ratio <= 1.1")"
