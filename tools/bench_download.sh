#!/usr/bin/env bash
# Benchmark (not a test): the file MD5 against `md5sum`, and one part transfer from nginx on loopback
# against `curl -o` on the same file, alternating (ours first in odd runs, curl first in even runs). Prints
# each run (our transfer's time, and when the MD5 that the part loop takes of it was ready), then per
# transport the medians and spreads of both times and of the speed ratio curl / ours.
#   tools/bench_download.sh [size-in-MiB (default 1024)] [transports (default "1 3": curl, asio)] [runs (default 3)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
transports=${2:-"1 3"}
runs=${3:-3}
build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
. "$root/tools/bench_nginx.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target kwcore_pipeline_bench -j "$(nproc)" >/dev/null
bench="$build/tests/kwcore_pipeline_bench/kwcore_pipeline_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-download-XXXXXX")
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

mkdir -p "$work/www"
echo "making a $size_mib MiB file ..."
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/content.bin"
size=$(stat -c %s "$work/www/content.bin")
sync

echo "== MD5 of $size bytes"
"$bench" md5 "$work/www/content.bin"
start=$(date +%s.%N)
md5sum "$work/www/content.bin" | cut -c1-32
end=$(date +%s.%N)
echo "md5sum: $(echo "$end - $start" | bc) s"

# nginx on a free loopback port, with a private configuration, in the foreground of its own process.
port=$(bench_free_port)
bench_nginx_start "$work/nginx" "$port" "root $work/www;"
for _ in $(seq 50); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/content.bin" -r 0-0 && break
    sleep 0.1
done
url="http://127.0.0.1:$port/content.bin"

results="$work/results.txt"
: > "$results"
ours() {
    rm -f "$work/ours.bin"; sync
    local line
    line=$("$bench" download "$url" "$work/ours.bin" "$size" "$transport")
    echo "run $run $line"
    echo "ours$transport $run $(echo "$line" | sed -n 's/^ours[^:]*: \([0-9.]*\) s.*/\1/p')" >> "$results"
    echo "hashed$transport $run $(echo "$line" | sed -n 's/.*ready after \([0-9.]*\) s.*/\1/p')" >> "$results"
    cmp "$work/ours.bin" "$work/www/content.bin" || { echo "run $run: our file differs"; exit 1; }
    rm -f "$work/ours.bin"
}
curl_run() {
    rm -f "$work/curl.bin"; sync
    local start seconds
    start=$(date +%s.%N)
    curl -s -o "$work/curl.bin" "$url"
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    echo "run $run curl -o: $seconds s"
    echo "curl$transport $run $seconds" >> "$results"
    rm -f "$work/curl.bin"
}
for transport in $transports; do
    echo "== download of $size bytes from nginx on loopback (transport $transport)"
    for run in $(seq "$runs"); do
        if [ $((run % 2)) -eq 1 ]; then ours; curl_run; else curl_run; ours; fi
    done
done
python3 - "$results" $transports <<'PY'
import collections, statistics, sys
values = collections.defaultdict(dict)
for line in open(sys.argv[1]):
    kind, run, value = line.split()
    values[kind][int(run)] = float(value)
for transport in sys.argv[2:]:
    ours, hashed, curl = values["ours" + transport], values["hashed" + transport], values["curl" + transport]
    runs = sorted(ours)
    for name, series in (("ours, transfer", [ours[r] for r in runs]), ("ours, its MD5 ready", [hashed[r] for r in runs]),
                         ("curl -o", [curl[r] for r in runs]),
                         ("speed ours / curl", [curl[r] / ours[r] for r in runs])):
        print("transport %s %-20s median %.3f (%.3f .. %.3f)" % (transport, name, statistics.median(series), min(series), max(series)))
PY
