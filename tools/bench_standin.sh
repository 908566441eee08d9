# Sourced by the benchmarks that sign in to the stand-in (tools/bench_product_state.sh, bench_product_grid.sh,
# bench_install.sh).
# build_shell_bench TARGET "$@" first runs the calling script again (once) in a private mount namespace that
# trusts the stand-in's test CA, as the tests do, since the web API is reached over TLS; there it builds TARGET
# of tests/shell_bench in the Release folder $build and sets $bench to the program.
build_shell_bench() {
  local target=$1
  shift
  build=${KW_BENCH_BUILD_DIR:-$root/build/bench}
  if [ -z "${KW_TEST_CA_RUN:-}" ]; then
    mkdir -p "$build"
    KW_TEST_CA_DIR=$build/test-ca exec "$root/tools/with-test-ca" "$build/bench-run" "$0" "$@"
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target "$target" -j "${KW_JOBS:-$(nproc)}" >/dev/null
  bench="$build/tests/shell_bench/$target"
}

# start_bench_standin NAME makes the scratch folder $work (removed on exit), starts the stand-in there (stopped
# on exit) and sets api_scheme (https when its test CA is trusted, else http with a note), api_port,
# http_port and control_port.
start_bench_standin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/bench-$1-XXXXXX")
  standin=$work/standin
  trap 'python3 "$root/tools/standin/fixture.py" stop --dir "$standin" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

  python3 "$root/tools/standin/fixture.py" start --dir "$standin" >/dev/null
  read_standin_ports "$standin"
}

# read_standin_ports DIR sets api_scheme, api_port, http_port and control_port from the ports.json of the
# stand-in that runs in DIR. Plain http only where the test CA is not trusted (no namespace could be made).
read_standin_ports() {
  if [ "$(jq -r .ca_trusted "$1/ports.json")" = true ]; then
    api_scheme=https
  else
    api_scheme=http
    echo "note: the stand-in's test CA is not trusted (${KW_TEST_CA_NOTE:-unknown why}); the web API is plain http"
  fi
  api_port=$(jq -r ".ports.$api_scheme" "$1/ports.json")
  http_port=$(jq -r .ports.http "$1/ports.json")
  control_port=$(jq -r .ports.control "$1/ports.json")
}
