#!/usr/bin/env bash
# Benchmark (not a test) of staging, one Release run, in a private mount namespace that trusts the stand-in's
# test CA (tools/with-test-ca, as the tests):
#   manifest: our builder against `find -print0 | xargs -0 -n 1 -P$(nproc) md5sum` over the same files
#             (cache warmed, digests compared): large files, then many small ones;
#   upload:   the large files to the stand-in's S3 listener through AmazonS3Core::uploadFiles and through
#             `curl --aws-sigv4` (separate keys), then the skip path (every object present).
#   tools/bench_staging.sh [large-count (64)] [large-MiB (16)] [small-count (20000)] [small-KiB (1)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
large_count=${1:-64}
large_mib=${2:-16}
small_count=${3:-20000}
small_kib=${4:-1}
build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
jobs=${KW_JOBS:-$(nproc)}
if [ -z "${KW_TEST_CA_RUN:-}" ]; then
  mkdir -p "$build"
  KW_TEST_CA_DIR=$build/test-ca exec "$root/tools/with-test-ca" "$build/bench-run" "$0" "$@"
fi
[ -z "${KW_TEST_CA_NOTE:-}" ] || { echo "the upload needs the test CA trusted: $KW_TEST_CA_NOTE" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target kwcore_staff_bench -j "$jobs" >/dev/null
bench="$build/tests/kwcore_staff_bench/kwcore_staff_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-staging-XXXXXX")
standin=$work/standin
cleanup() {
  python3 "$root/tools/standin/fixture.py" stop --dir "$standin" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

echo "making $large_count files of $large_mib MiB and $small_count files of $small_kib KiB ..."
mkdir -p "$work/large/Content" "$work/small/Content"
for i in $(seq 1 "$large_count"); do
  head -c $((large_mib * 1024 * 1024)) /dev/urandom >"$work/large/Content/part$i.bin"
done
python3 - "$work/small/Content" "$small_count" "$small_kib" <<'PY'
import os, sys
folder, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    sub = os.path.join(folder, "d%03d" % (i % 100))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "s%06d.wav" % i), "wb") as f:
        f.write(os.urandom(kib * 1024))
PY

ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
seconds_of() { sed -n 's/^[a-z]*: \([0-9.]*\) s.*/\1/p' <<<"$1"; }

compare_manifest() {
  local name=$1 folder=$2
  find "$folder" -type f -exec cat {} + >/dev/null # warm the cache
  local ours start end theirs
  ours=$("$bench" manifest "$folder" "$work/$name.ours")
  echo "$name: $ours"
  start=$(date +%s.%N)
  (cd "$folder/.." && find "$folder/Content" -type f -print0 | xargs -0 -n 1 -P"$(nproc)" md5sum) >"$work/$name.md5sum"
  end=$(date +%s.%N)
  theirs=$(python3 -c "print('%.3f' % ($end - $start))")
  echo "$name: md5sum with xargs -P$(nproc): $theirs s"
  if diff <(sort "$work/$name.ours") <(sort "$work/$name.md5sum") >/dev/null; then
    echo "$name: digests equal"
  else
    echo "$name: DIGESTS DIFFER" >&2
    exit 1
  fi
  echo "$name: ours / md5sum = $(ratio "$(seconds_of "$ours")" "$theirs")"
}
compare_manifest large "$work/large"
compare_manifest small "$work/small"

python3 "$root/tools/standin/fixture.py" start --dir "$standin" >/dev/null
port=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['ports']['s3'])" "$standin/ports.json")
read -r key secret bucket region < <(python3 -c "
import json, sys
s3 = json.load(open(sys.argv[1]))['s3']
print(s3['access_key_id'], s3['secret_access_key'], s3['buckets'][0], s3['region'])" "$root/tools/standin/catalogue.json")
export KW_S3_ENDPOINT="https://localhost:$port" KW_BENCH_S3_KEY="$key" KW_BENCH_S3_SECRET="$secret" KW_BENCH_S3_BUCKET="$bucket" KW_BENCH_S3_REGION="$region"

ours=$("$bench" upload "$work/large" "bench/ours")
echo "upload: $ours"
start=$(date +%s.%N)
for f in "$work"/large/Content/*.bin; do
  curl -sS -f -o /dev/null --aws-sigv4 "aws:amz:$region:s3" --user "$key:$secret" -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" \
    -T "$f" "$KW_S3_ENDPOINT/$bucket/bench/curl/Content/$(basename "$f")"
done
end=$(date +%s.%N)
curl_seconds=$(python3 -c "print('%.3f' % ($end - $start))")
echo "upload: curl --aws-sigv4 -T, one process per file: $curl_seconds s"
echo "upload: ours / curl = $(ratio "$(seconds_of "$ours")" "$curl_seconds")"
echo "upload, every object present: $("$bench" upload "$work/large" "bench/ours")"
