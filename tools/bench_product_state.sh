#!/usr/bin/env bash
# Benchmark (not a test) of the product store, one Release run per catalogue size (300 and 3,000 products,
# fixed seed), each in a process of its own under xvfb-run. The stand-in generates the catalogue into a
# customer account of its own; the program signs in through a real KestrowCore, refreshes and measures:
#   typing: about 120 searches typed letter by letter on My Products ("Alphabetically : Z - A"), against as
#           many copies of the whole product list (target at 3,000: ratio <= 1.0);
#   poll:   one report per library with nothing changed, and one with ten changes, after a first poll has
#           started every optimisation check and the checks have answered, against copying the stored
#           statuses through pointers gathered beforehand (targets: ratio <= 3, and the ratio at 3,000 at
#           most 1.2 times the ratio at 300).
#   tools/bench_product_state.sh [seed (default 31)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seed=${1:-31}
. "$root/tools/bench_standin.sh"
build_shell_bench product_state_bench "$@"
start_bench_standin product-state

declare -A result
for count in 300 3000; do
  email="bench-$count@example.test"
  password="bench password $count"
  curl -sf --max-time 600 -H 'Content-Type: application/json' \
    --data "{\"person_id\": $((880000 + count)), \"count\": $count, \"seed\": $seed, \"email_address\": \"$email\", \"password\": \"$password\"}" \
    "http://127.0.0.1:$control_port/libraries/generate" > "$work/generated-$count.json"
  echo "== $count products ($(jq -r .added "$work/generated-$count.json") records generated)"
  home="$work/home-$count"
  mkdir -p "$home"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    xvfb-run -a "$bench" "$api_scheme" "$api_port" "$email" "$password" > "$work/bench-$count.log" 2>&1 || {
      tail -30 "$work/bench-$count.log"; echo "the benchmark program failed"; exit 1; }
  grep -E '^(catalogue|typing|first poll|poll)' "$work/bench-$count.log"
  result[$count]=$(grep '^result:' "$work/bench-$count.log")
done

value() { echo "${result[$1]}" | sed -n "s/.* $2 \([0-9.]*\).*/\1/p"; }
verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
typing=$(value 3000 typing_ratio)
poll300=$(value 300 poll_ratio)
poll3000=$(value 3000 poll_ratio)
changing300=$(value 300 changing_ratio)
changing3000=$(value 3000 changing_ratio)
echo "== targets"
echo "typing at 3,000: ratio $typing <= 1.0: $(verdict "$typing <= 1.0")"
echo "poll, nothing changed: ratios $poll300 (300), $poll3000 (3,000) <= 3: $(verdict "$poll300 <= 3 && $poll3000 <= 3");" \
  "growth $(echo "$poll3000 / $poll300" | bc -l | cut -c1-5) <= 1.2: $(verdict "$poll3000 <= 1.2 * $poll300")"
echo "poll, ten changes: ratios $changing300 (300), $changing3000 (3,000) <= 3: $(verdict "$changing300 <= 3 && $changing3000 <= 3");" \
  "growth $(echo "$changing3000 / $changing300" | bc -l | cut -c1-5) <= 1.2: $(verdict "$changing3000 <= 1.2 * $changing300")"
