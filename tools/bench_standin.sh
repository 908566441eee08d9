# Sourced by the benchmarks that sign in to the stand-in (tools/bench_product_state.sh, bench_product_grid.sh):
# start_bench_standin NAME makes the scratch folder $work (removed on exit), starts the stand-in there (stopped
# on exit) and sets api_scheme (https when its test CA is trusted, else http with a note), api_port,
# http_port and control_port.
start_bench_standin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/bench-$1-XXXXXX")
  standin=$work/standin
  trap 'python3 "$root/tools/standin/fixture.py" stop --dir "$standin" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

  python3 "$root/tools/standin/fixture.py" start --dir "$standin" >/dev/null
  if [ "$(jq -r .ca_trusted "$standin/ports.json")" = true ]; then
    api_scheme=https
  else
    api_scheme=http
    echo "note: the stand-in's test CA is not trusted (${KW_TEST_CA_NOTE:-unknown why}); the web API is plain http"
  fi
  api_port=$(jq -r ".ports.$api_scheme" "$standin/ports.json")
  http_port=$(jq -r .ports.http "$standin/ports.json")
  control_port=$(jq -r .ports.control "$standin/ports.json")
}
