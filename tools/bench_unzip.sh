#!/usr/bin/env bash
# Benchmark (not a test): unzips a ~1 GiB zip of many files with our reader and with `bsdtar -xf`, same run.
#   tools/bench_unzip.sh [size-in-MiB (default 1024)] [file-size-in-KiB (default 256)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
file_kib=${2:-256}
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

sync
"$build/tests/vecore_bench/vecore_unzip_bench" "$work/bench.zip" "$work/ours"
rm -rf "$work/ours"; sync

mkdir -p "$work/bsdtar"
start=$(date +%s.%N)
bsdtar -xf "$work/bench.zip" -C "$work/bsdtar"
end=$(date +%s.%N)
echo "bsdtar: $(echo "$end - $start" | bc) s"
