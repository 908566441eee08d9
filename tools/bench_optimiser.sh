#!/bin/bash
# Benchmark of the sample-container optimiser against a plain copy of the same size.
# Usage: tools/bench_optimiser.sh [size in MiB, default 1024] [files, default 2000] [folder, default a new temp folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kwcore_model_bench >/dev/null
folder=${3:-$(mktemp -d)}
trap '[ -z "${3:-}" ] && rm -rf "$folder"' EXIT
/usr/bin/time -v "$build/tests/kwcore_model_bench/kwcore_model_bench" "$folder" "${1:-1024}" "${2:-2000}" 2>&1 \
  | grep -E "container|copy|optimise|ratio|Maximum resident"
