#!/bin/bash
# Benchmark of the framework's DSP extras (Release build, one run, Google Benchmark):
#  - FFT: a forward-plus-inverse pair of the FFTW-based engine against FFTW's own r2c/c2r plans of the same
#    size, on the same input (thread CPU time); fails when the engine's median is more than 1.2 times the reference's at any
#    size. The JUCE-based engine's times are shown beside, without a bound.
#  - Convolution: stereo, 48 kHz, 128-sample calls, impulse responses of 1, 5 and 10 s, head off and on:
#    mean and worst time per call (thread CPU time, median of 5 runs); fails when the worst call with 10 s
#    and the head on takes a quarter of the 2.67 ms a call lasts or more. A direct FFT convolution of the whole response shows what spreading avoids.
# Usage: tools/bench_dsp.sh [repetitions, default 9]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target corelib_extras_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/tests/corelib_extras_bench/corelib_extras_bench" --benchmark_repetitions="${1:-9}" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {}
conv = {}
for r in runs:
    name = r["run_name"]
    if name.startswith("fft/") and r.get("aggregate_name") == "median":
        kind, size = name.split("/")[1:3]
        median[(kind, int(size))] = r["cpu_time"]  # ns of the thread's CPU time
    elif name.startswith("convolution/") and r.get("aggregate_name") == "median":
        # "convolution/partitioned/10/1/iterations:1/repeats:5" -> ("partitioned", "10", "1")
        conv[tuple(p for p in name.split("/")[1:] if ":" not in p)] = r
failed = False
print(f"{'N':>6} {'engine ns':>11} {'fftw ns':>11} {'ratio':>6} {'fallback ns':>12}")
for size in sorted({s for (_, s) in median}):
    kit, ref, fallback = median[("kit", size)], median[("fftw", size)], median[("fallback", size)]
    ratio = kit / ref
    mark = "" if ratio <= 1.2 else "  ABOVE 1.2"
    failed |= ratio > 1.2
    print(f"{size:>6} {kit:>11.1f} {ref:>11.1f} {ratio:>6.2f} {fallback:>12.1f}{mark}")
print()
print(f"{'convolution':<32} {'mean us/call':>13} {'worst us/call':>14}")
for key in sorted(conv, key=lambda k: (k[0], int(k[1]), k[2:])):
    r = conv[key]
    label = f"{key[0]} {key[1]} s" + (" head on" if key[2:] == ("1",) else " head off" if key[2:] == ("0",) else "")
    print(f"{label:<32} {r['mean_us']:>13.1f} {r['worst_us']:>14.1f}")
worst = conv[("partitioned", "10", "1")]["worst_us"]
budget = conv[("partitioned", "10", "1")]["budget_us"]
print(f"\nworst call, 10 s with head: {worst:.1f} us (bound {budget:.1f} us)")
failed |= worst >= budget
sys.exit(1 if failed else 0)
PY
