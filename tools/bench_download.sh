#!/usr/bin/env bash
# Benchmark (not a test): the file MD5 against `md5sum`, and one part transfer from nginx on loopback
# against `curl -o`, each pair on the same file in one run.
#   tools/bench_download.sh [size-in-MiB (default 1024)] [transports (default "1 3": curl, asio)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
transports=${2:-"1 3"}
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

for transport in $transports; do
    echo "== download of $size bytes from nginx on loopback"
    rm -f "$work/ours.bin" "$work/curl.bin"; sync
    "$bench" download "$url" "$work/ours.bin" "$size" "$transport"
    start=$(date +%s.%N)
    curl -s -o "$work/curl.bin" "$url"
    end=$(date +%s.%N)
    echo "curl -o: $(echo "$end - $start" | bc) s"
    cmp "$work/ours.bin" "$work/www/content.bin" && echo "ours: content identical"
done
