#!/usr/bin/env bash
# Benchmark (not a test): unzips one zip of many files with our reader and with `bsdtar -xf`, alternating
# (ours first in odd runs, bsdtar first in even runs), and checks that both trees are equal byte for byte.
# Prints each run, then the medians and spreads of both times and of the ratio ours / bsdtar.
#   tools/bench_unzip.sh [size-in-MiB (default 1024)] [file-size-in-KiB (default 256)] [runs (default 3)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
file_kib=${2:-256}
runs=${3:-3}
build=${KW_BENCH_BUILD_DIR:-$root/build/bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target vecore_unzip_bench -j "$(nproc)" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-unzip-XXXXXX")
trap 'rm -rf "$work"' EXIT

count=$(( size_mib * 1024 / file_kib ))
echo "making $count files of $file_kib KiB (compressible half-random data) ..."
python3 - "$work/bench.zip" "$count" "$file_kib" <<'PY'
import os, sys, zipfile
out, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    for i in range(count):
        block = os.urandom(kib * 512) + bytes(kib * 512)
        z.writestr('Library/Samples/%03d/sample%06d.wav' % (i % 100, i), block)
PY
ls -l "$work/bench.zip"

results="$work/results.txt"
: > "$results"
ours() {
    rm -rf "$work/ours"; sync
    local line
    line=$("$build/tests/vecore_bench/vecore_unzip_bench" "$work/bench.zip" "$work/ours")
    echo "run $1 $line"
    echo "ours $1 $(echo "$line" | sed -n 's/^ours: \([0-9.]*\) s.*/\1/p')" >> "$results"
}
bsdtar_run() {
    rm -rf "$work/bsdtar"; mkdir -p "$work/bsdtar"; sync
    local start seconds
    start=$(date +%s.%N)
    bsdtar -xf "$work/bench.zip" -C "$work/bsdtar"
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    echo "run $1 bsdtar: $seconds s"
    echo "bsdtar $1 $seconds" >> "$results"
}
for run in $(seq "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then ours "$run"; bsdtar_run "$run"; else bsdtar_run "$run"; ours "$run"; fi
    diff -r "$work/ours" "$work/bsdtar" > /dev/null || { echo "run $run: our output differs from bsdtar's"; exit 1; }
done
echo "the trees are equal ($(du -sb "$work/ours" | cut -f1) bytes)"
python3 - "$results" <<'PY'
import collections, statistics, sys
values = collections.defaultdict(dict)
for line in open(sys.argv[1]):
    kind, run, value = line.split()
    values[kind][int(run)] = float(value)
runs = sorted(values["ours"])
for name, series in (("ours", [values["ours"][r] for r in runs]), ("bsdtar -xf", [values["bsdtar"][r] for r in runs]),
                     ("ratio ours / bsdtar", [values["ours"][r] / values["bsdtar"][r] for r in runs])):
    print("%-20s median %.3f (%.3f .. %.3f)" % (name, statistics.median(series), min(series), max(series)))
PY
