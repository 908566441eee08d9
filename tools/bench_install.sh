#!/usr/bin/env bash
# Benchmark (not a test): installs a generated library through the core (kwcore::App against the stand-in's
# web API over TLS, the parts from nginx on loopback over http) and, in the same runs, two baselines of plain
# tools on the same files:
#   A: one `curl` per archive fetching its parts over one connection, `cat`, `md5sum`, `bsdtar -xf`;
#   B: one `curl` per part, `cat` of each archive's parts, `md5sum`, `bsdtar -xf`.
# The baselines' command lists are written before their clocks start, so that only these tools are timed.
# Runs alternate (the core first in odd runs, the baselines first in even runs); each run checks that the
# three installed trees are equal byte for byte. Prints each run with the core's stage timeline (the busy
# time of requests, download, hash, merge and unzip, and how far merge and hash overlap the download;
# tools/bench_timeline.py), then the medians and spreads of the times and of the ratios core / A and
# core / B, of the stages, the core's peak memory and its wait for part URLs.
#   tools/bench_install.sh [download MiB (default 2048)] [files (default 64)] [parts per file (default 4)] [runs (default 3)]
# The archives hold half random, half compressible data, so the installed content is about twice the
# download. Needs about 5 times the download size of free space in ${TMPDIR:-/tmp}.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-2048}
files=${2:-64}
parts_per_file=${3:-4}
runs=${4:-3}
build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
# The web API is reached over TLS, so the benchmark runs where the stand-in's test CA is trusted, as the
# tests do: in a private mount namespace of its own.
if [ -z "${KW_TEST_CA_RUN:-}" ]; then
    mkdir -p "$build"
    KW_TEST_CA_DIR=$build/test-ca exec "$root/tools/with-test-ca" "$build/bench-run" "$0" "$@"
fi
. "$root/tools/bench_nginx.sh"
. "$root/tools/bench_standin.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target kwcore_install_bench -j "${KW_JOBS:-$(nproc)}" >/dev/null
bench="$build/tests/kwcore_install_bench/kwcore_install_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-install-XXXXXX")
nginx_pid=""
standin_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; fi
    if [ -n "$standin_pid" ]; then kill "$standin_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    if [ -n "${KW_BENCH_KEEP_LOG:-}" ] && [ -f "$work/core.log" ]; then cp "$work/core.log" "$KW_BENCH_KEEP_LOG"; fi
    rm -rf "$work"
}
trap cleanup EXIT
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

seconds_since() {
    echo "$(date +%s.%N) - $1" | bc
}

# nginx serves the parts: "/bench/<name>" is the generator's part file "parts/bench_<name>".
nginx_port=$(bench_free_port)
content_url="http://127.0.0.1:$nginx_port"
size_bytes=$((size_mib * 1024 * 1024))
part_size=$((size_bytes / files / parts_per_file * 102 / 100))
echo "making a library of $files archives (about $size_mib MiB to download, $parts_per_file parts each) ..."
python3 "$root/tools/standin/make_test_libraries.py" --out "$work/library" --kind bench \
    --bench-bytes $((2 * size_bytes)) --bench-files "$files" --part-size "$part_size" \
    --key-prefix bench --folder "Bench Library" --settings-key BenchLibrary \
    --map-id 990001 --product-id 990001 --part-id-base 99000000 --content-url "$content_url"
download_bytes=$(du -sb "$work/library/parts" | cut -f1)
part_count=$(ls "$work/library/parts" | wc -l)

bench_nginx_start "$work/nginx" "$nginx_port" "location /bench/ { alias $work/library/parts/bench_; }"

# The stand-in of the web API; the library is added for the test user (person 4711).
python3 "$root/tools/standin/standin.py" serve --dir "$work/standin" --parent-pid $$ >"$work/standin.log" 2>&1 &
standin_pid=$!
for _ in $(seq 100); do
    [ -f "$work/standin/ports.json" ] && break
    sleep 0.1
done
[ -f "$work/standin/ports.json" ] || { echo "the stand-in did not start"; cat "$work/standin.log"; exit 1; }
# Plain http only where no namespace could be made: the core reaches it only through its last request
# transport, after the others failed (slow).
read_standin_ports "$work/standin"
jq -c '{person_id: 4711, library: .}' "$work/library/library.json" > "$work/add.json"
curl -sf --max-time 600 --data-binary @"$work/add.json" "http://127.0.0.1:$control_port/libraries" > "$work/added.json"
version_id=$(jq -r .library_version_id "$work/added.json")
folder=$(jq -r .installation_folder "$work/added.json")

first_key=$(jq -r '.files[0].parts[0].amazon_key' "$work/library/library.json")
for _ in $(seq 50); do
    curl -sf -o /dev/null -r 0-0 "$content_url/$first_key" && break
    sleep 0.1
done
curl -sf -o /dev/null -r 0-0 "$content_url/$first_key" || { echo "nginx does not serve the parts"; cat "$work/nginx/error.log"; exit 1; }

echo "== $files archives in $part_count parts, $download_bytes bytes to download"

# The baselines' command lists, written before any clock starts; each takes its output folder as $1.
jq -r '.files[] | [.filename, .checksum, .installation_path, ([.parts | sort_by(.part_position)[] | .amazon_key] | join(" "))] | @tsv' \
    "$work/library/library.json" > "$work/plan.tsv"
{
    echo 'set -e; out=$1; mkdir -p "$out/download" "$out/install"'
    while IFS=$'\t' read -r name checksum path keys; do
        line='curl -sf'
        position=0
        for key in $keys; do
            position=$((position + 1))
            line+=" -o \"\$out/download/$name.part$position\" $content_url/$key"
        done
        echo "$line"
    done < "$work/plan.tsv"
} > "$work/download-a.sh"
{
    echo 'set -e; out=$1; mkdir -p "$out/download" "$out/install"'
    while IFS=$'\t' read -r name checksum path keys; do
        position=0
        for key in $keys; do
            position=$((position + 1))
            echo "curl -sf -o \"\$out/download/$name.part$position\" $content_url/$key"
        done
    done < "$work/plan.tsv"
} > "$work/download-b.sh"
{
    echo 'set -e; out=$1'
    while IFS=$'\t' read -r name checksum path keys; do
        count=$(echo "$keys" | wc -w)
        list=""
        for position in $(seq "$count"); do list+=" \"\$out/download/$name.part$position\""; done
        echo "cat$list > \"\$out/download/$name\""
        echo "[ \"\$(md5sum < \"\$out/download/$name\" | cut -c1-32)\" = $checksum ] || { echo 'checksum of $name differs'; exit 1; }"
        echo "mkdir -p \"\$out/install/$path\" && bsdtar -xf \"\$out/download/$name\" -C \"\$out/install/$path\""
    done < "$work/plan.tsv"
} > "$work/install-base.sh"

results="$work/results.txt"
: > "$results"

run_core() {
    local run=$1
    rm -rf "$work/home" "$work/core"
    mkdir -p "$work/home" "$work/core"
    sync
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_CACHE_HOME="$work/home/.cache" /usr/bin/time -f 'peak %M' -o "$work/core.time" \
        "$bench" "$api_scheme" "$api_port" "$version_id" "$work/core" >"$work/core.log" 2>&1 || {
        tail -40 "$work/core.log"; echo "the core's install did not end installed"; exit 1; }
    local line seconds waited peak
    line=$(grep '^core: ' "$work/core.log")
    seconds=$(echo "$line" | sed -n 's/^core: \([0-9.]*\) s.*/\1/p')
    # The time the part loop waited for part URLs: from asking (or taking an answer asked ahead) to the
    # transfer's start, from the core's log.
    waited=$(python3 - "$work/core.log" <<'PY'
import datetime, re, sys
asked, total = {}, 0.0
for line in open(sys.argv[1], errors="replace"):
    found = re.search(r"part (\d+): (requesting CloudFront URL from API|requesting S3 URL|downloading from )", line)
    if found:
        when = datetime.datetime.strptime(line[:26], "%Y-%m-%d %H:%M:%S.%f")
        if found.group(2).startswith("requesting"):
            asked[found.group(1)] = when
        elif found.group(1) in asked:
            total += (when - asked.pop(found.group(1))).total_seconds()
print("%.3f" % total)
PY
)
    peak=$(sed -n 's/^peak //p' "$work/core.time")
    echo "run $run $line; waiting for part URLs $waited s; peak memory $((peak / 1024)) MiB"
    python3 "$root/tools/bench_timeline.py" "$work/core.log" "$results" "$run"
    echo "core $run $seconds" >> "$results"
    echo "wait $run $waited" >> "$results"
    echo "peak $run $peak" >> "$results"
}

run_baseline() {
    local run=$1 which=$2 start download total
    rm -rf "$work/base-$which"
    sync
    start=$(date +%s.%N)
    bash "$work/download-$which.sh" "$work/base-$which"
    download=$(seconds_since "$start")
    bash "$work/install-base.sh" "$work/base-$which"
    total=$(seconds_since "$start")
    printf 'run %d baseline %s: %.3f s (curl %.3f s, cat + md5sum + bsdtar -xf %.3f s)\n' "$run" "$(echo "$which" | tr a-z A-Z)" \
        "$total" "$download" "$(echo "$total - $download" | bc)"
    echo "$which $run $total" >> "$results"
}

compare_trees() {
    local which
    for which in a b; do
        if ! diff -r "$work/base-$which/install" "$work/core/$folder" > "$work/diff.txt"; then
            head -20 "$work/diff.txt"; echo "the core's install differs from baseline $which"; exit 1
        fi
        rm -rf "$work/base-$which"
    done
    echo "run $1: the installed trees are equal ($(du -sb "$work/core/$folder" | cut -f1) bytes)"
}

for run in $(seq "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then
        run_core "$run"; run_baseline "$run" a; run_baseline "$run" b
    else
        run_baseline "$run" a; run_baseline "$run" b; run_core "$run"
    fi
    compare_trees "$run"
done

python3 - "$results" <<'PY'
import collections, statistics, sys
values = collections.defaultdict(dict)
for line in open(sys.argv[1]):
    kind, run, value = line.split()
    values[kind][int(run)] = float(value)
def show(name, series, unit="s"):
    print("%-26s median %.3f %s (%.3f .. %.3f)" % (name, statistics.median(series), unit, min(series), max(series)))
runs = sorted(values["core"])
show("core", [values["core"][r] for r in runs])
show("baseline A", [values["a"][r] for r in runs])
show("baseline B", [values["b"][r] for r in runs])
show("core waiting for part URLs", [values["wait"][r] for r in runs])
show("core peak memory", [values["peak"][r] / 1024 for r in runs], "MiB")
for key in ("download_stage", "install_stage", "busy_request", "busy_download", "busy_hash", "busy_merge", "busy_unzip",
            "active_merge", "merge_while_downloading", "hash_while_downloading", "active_unzip"):
    if all(r in values[key] for r in runs):
        show("core " + key.replace("_", " "), [values[key][r] for r in runs])
show("ratio core / A", [values["core"][r] / values["a"][r] for r in runs], "")
show("ratio core / B", [values["core"][r] / values["b"][r] for r in runs], "")
PY
