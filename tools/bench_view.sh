# Sourced by the view benchmarks that print one "result:" line: builds TARGET of tests/svgviews_bench in a
# Release copy, runs it under xvfb-run, prints its lines but the result, and gives `value NAME` (a number of
# the result line) and `verdict EXPRESSION` ("met" or "MISSED").
#   . "$root/tools/bench_view.sh"; run_view_bench TARGET
run_view_bench() {
  local build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target "$1" -j "${KW_JOBS:-$(nproc)}" >/dev/null
  local out
  out=$(xvfb-run -a "$build/tests/svgviews_bench/$1")
  echo "$out" | grep -v '^result:'
  bench_result=$(echo "$out" | grep '^result:')
}
value() { echo "$bench_result" | sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }
verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
