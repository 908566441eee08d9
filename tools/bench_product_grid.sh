#!/usr/bin/env bash
# Benchmark (not a test) of the product grid on My Products, a Release build run under xvfb-run -a -s
# "-screen 0 1280x1024x24 -extension MIT-SHM", each variant in a process of its own under GNU time -v. The stand-in
# generates a catalogue of 300 and of 3,000 products (fixed seed) whose pictures come from its picture route;
# each size runs cold (empty image cache: every picture downloads) and then warm (the pictures the cold run
# cached). The program signs in through a real KestrowCore, refreshes, presents My Products in the navigation
# in a 1024 x 760 window and waits for the first optimise checks; every step ends with a paint. It measures
# (medians of five, with their spread):
#   shown:  after clearProducts, from searchTextChanged("") to the end of the first paint with the tiles (the
#           grid's alpha set to 1 for that paint), against R, as many tiles made by the manager from
#           "KWProduct" with the same data at the same places in a plain component, painted once (targets:
#           at 300 at most 1.2 x R; at 3,000 the ratio at most 1.25 times the ratio at 300);
#   scroll: top to bottom in 96 px steps, each painted, against the same cached box with the same data in a
#           bare view (targets: mean at most 1.15 x the reference at both sizes; the ratio at 3,000 at most
#           1.1 times the ratio at 300); between the steps, outside the timing, the messages posted meanwhile
#           are delivered, as the program's event loop does between scroll events;
#   memory: VmRSS: the interface's share (after shown, less the value before the navigation) at 3,000 at most
#           32 MB above 300's; after the scroll at most 16 MB above before it; cold: the peak until every
#           picture downloaded at most 64 MB above warm's, and shown at most 1.1 x warm's.
# Printed too: repopulate (with the core's grouping), the peak RSS from time -v, and when the first view's
# pictures had all appeared.
# The X server runs without MIT-SHM: with it, JUCE skips a paint asked for while the server still reads the
# last one, so a step would not be painted; the program counts paints that did not happen (none expected).
#   tools/bench_product_grid.sh [seed (default 31)]
# KW_BENCH_SIZES="300" runs one size (no targets then); KW_BENCH_PROFILE="perf record -g -o FILE" runs the
# program under that command; KW_BENCH_QUICK=1 leaves out both scrolls (their figures are then 0).
# KW_BENCH_STOP_AFTER_SCROLL=1 ends the program right after the scroll (the first
# variant only): under KW_BENCH_PROFILE="heaptrack -o FILE" the memory left is then what lives at that point,
# the made tiles included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seed=${1:-31}
. "$root/tools/bench_standin.sh"
build_shell_bench product_grid_bench "$@"
start_bench_standin product-grid

declare -A result rss
for count in ${KW_BENCH_SIZES:-300 3000}; do
  email="grid-$count@example.test"
  password="grid password $count"
  curl -sf --max-time 600 -H 'Content-Type: application/json' \
    --data "{\"person_id\": $((890000 + count)), \"count\": $count, \"seed\": $seed, \"email_address\": \"$email\", \"password\": \"$password\", \"pictures\": \"http://127.0.0.1:$http_port/pictures\"}" \
    "http://127.0.0.1:$control_port/libraries/generate" > "$work/generated-$count.json"
  echo "== $count products ($(jq -r .added "$work/generated-$count.json") records generated)"
  for variant in cold warm; do
    home="$work/home-$count-$variant"
    mkdir -p "$home/.cache"
    # Warm: the pictures the cold run downloaded, in an otherwise new home.
    if [ "$variant" = warm ]; then
      cp -a "$work/home-$count-cold/.cache/." "$home/.cache/"
    fi
    name="$count-$variant"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
      xvfb-run -a -s "-screen 0 1280x1024x24 -extension MIT-SHM" /usr/bin/time -v ${KW_BENCH_PROFILE:-} "$bench" "$api_scheme" "$api_port" "$email" "$password" \
      > "$work/$name.log" 2> "$work/$name.time" || {
        cat "$work/$name.log"; tail -40 "$work/$name.time"; echo "the benchmark program failed ($name)"; exit 1; }
    echo "-- $variant"
    grep -v -E '^(result:|[0-9]{4}-[0-9]{2}-[0-9]{2} )' "$work/$name.log"
    result[$name]=$(grep '^result:' "$work/$name.log")
    rss[$name]=$(sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\).*/\1/p' "$work/$name.time")
    echo "peak RSS (time -v): $((rss[$name] / 1024)) MB"
  done
done

value() { echo "${result[$1]}" | sed -n "s/.* $2 \([0-9.e+-]*\).*/\1/p"; }
verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
ratio() { echo "scale=3; $1 / $2" | bc -l; }
mbOf() { echo "scale=1; ($1) / 1024" | bc -l; }

# Profiling one size (KW_BENCH_SIZES=300) leaves the targets out.
[ -n "${result[3000-warm]:-}" ] && [ -n "${result[300-warm]:-}" ] || exit 0
echo "== targets (warm runs unless said)"
shown300=$(ratio "$(value 300-warm shown)" "$(value 300-warm reference)")
shown3000=$(ratio "$(value 3000-warm shown)" "$(value 3000-warm reference)")
echo "shown at 300: $(value 300-warm shown) ms, R $(value 300-warm reference) ms, ratio $shown300 <= 1.2: $(verdict "$shown300 <= 1.2")"
echo "shown at 3,000: $(value 3000-warm shown) ms, R $(value 3000-warm reference) ms, ratio $shown3000," \
  "growth $(ratio "$shown3000" "$shown300") <= 1.25: $(verdict "$shown3000 <= 1.25 * $shown300")"
scroll300=$(ratio "$(value 300-warm scroll_mean)" "$(value 300-warm bare_mean)")
scroll3000=$(ratio "$(value 3000-warm scroll_mean)" "$(value 3000-warm bare_mean)")
echo "scroll mean at 300: $(value 300-warm scroll_mean) ms against $(value 300-warm bare_mean) ms, ratio $scroll300 <= 1.15: $(verdict "$scroll300 <= 1.15")" \
  "(slowest step $(value 300-warm scroll_slowest) ms against $(value 300-warm bare_slowest) ms)"
echo "scroll mean at 3,000: $(value 3000-warm scroll_mean) ms against $(value 3000-warm bare_mean) ms, ratio $scroll3000 <= 1.15: $(verdict "$scroll3000 <= 1.15")" \
  "(slowest step $(value 3000-warm scroll_slowest) ms against $(value 3000-warm bare_slowest) ms)"
echo "scroll growth: $(ratio "$scroll3000" "$scroll300") <= 1.1: $(verdict "$scroll3000 <= 1.1 * $scroll300")"
share300=$(value 300-warm interface_kb)
share3000=$(value 3000-warm interface_kb)
echo "interface's share: $(mbOf "$share300") MB at 300, $(mbOf "$share3000") MB at 3,000; $(mbOf "$share3000 - $share300") MB more <= 32 MB" \
  "($(echo "($share3000 - $share300) / 2700" | bc) kB per added product): $(verdict "$share3000 - $share300 <= 32 * 1024")"
for count in 300 3000; do
  growth=$(value "$count-warm" scroll_growth_kb)
  echo "after the scroll at $count: $(mbOf "$growth") MB above before it <= 16 MB: $(verdict "$growth <= 16 * 1024")"
done
for count in 300 3000; do
  cold=$(value "$count-cold" download_peak_kb)
  warm=$(value "$count-warm" download_peak_kb)
  echo "cold at $count: peak until every picture downloaded $(mbOf "$cold") MB, warm $(mbOf "$warm") MB, $(mbOf "$cold - $warm") MB more <= 64 MB:" \
    "$(verdict "$cold - $warm <= 64 * 1024")"
  coldShown=$(value "$count-cold" shown)
  warmShown=$(value "$count-warm" shown)
  echo "cold at $count: shown $coldShown ms, warm $warmShown ms, ratio $(ratio "$coldShown" "$warmShown") <= 1.1: $(verdict "$coldShown <= 1.1 * $warmShown")"
done
