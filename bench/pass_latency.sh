#!/usr/bin/env bash
# Pass latency in the lab, ours side by side with the platform's WinHTTP under Wine.
# Usage: bench/pass_latency.sh NATIVE_BUILD_DIR WIN32_BUILD_DIR OUT_FILE
# Each network is one of the lab's own cases, in a lab of its own. On the two networks
# both clients see, they take turns: ROUNDS processes each, alternating who goes first,
# PASSES passes per process (the first, timed from the start, is kept apart). Appends one
# JSON line per process to OUT_FILE (bench/pass_latency.py). Needs root; without it, says
# so and leaves OUT_FILE empty.
set -u

here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "${1:?usage: $0 NATIVE_BUILD_DIR WIN32_BUILD_DIR OUT_FILE}" && pwd)/bin/proxyscout
win32_dir=${2:?usage: $0 NATIVE_BUILD_DIR WIN32_BUILD_DIR OUT_FILE}
out=${3:?usage: $0 NATIVE_BUILD_DIR WIN32_BUILD_DIR OUT_FILE}
rounds=${BENCH_ROUNDS:-6}
passes=${BENCH_PASSES:-6}
: >"$out"

source "$here/../lab/lab.sh"
# The case files state what a pass must print; here only their networks count.
expect_pass() { :; }
expect_fetches() { :; }

if [ "$(id -u)" -ne 0 ]; then
  echo "pass latency: skipped: the lab builds network namespaces, which needs root" >&2
  exit 0
fi

exe=
if [ -f "$win32_dir/bin/proxyscout.exe" ] && command -v wine >/dev/null; then
  exe=$(cd "$win32_dir" && pwd)/bin/proxyscout.exe
else
  echo "pass latency: no $win32_dir/bin/proxyscout.exe or no wine: ours alone" >&2
fi
prefix=$(dirname "$native")/../wineprefix-bench
wine=("$here/../cmake/wine_env.sh" --prefix "$prefix" --lab-network)

measure() { # LABEL NETWORK COMMAND...
  local label=$1 network=$2
  shift 2
  lab_client "$LAB_PYTHON" "$here/pass_latency.py" --label "$label" --network "$network" \
    --passes "$passes" --timeout 120 -- "$@" >>"$out"
}

# NETWORK CASE_NAME WITH_PLATFORM
run_network() {
  local network=$1 case_name=$2 with_platform=$3 round
  (
    lab_defaults
    source "$here/../lab/cases/$case_name.case"
    lab_guard
    lab_up || { lab_log "the lab did not come up"; exit 1; }
    [ "$with_platform" = yes ] && [ -n "$exe" ] &&
      # A wine server kept running for the whole network: each start measures the program,
      # not the server's own start.
      lab_client "${wine[@]}" server-start
    for ((round = 1; round <= rounds; round++)); do
      if [ "$with_platform" = yes ] && [ -n "$exe" ] && ((round % 2 == 0)); then
        measure platform "$network" "${wine[@]}" run "$exe" || exit 1
      fi
      measure ours "$network" "$native" || exit 1
      if [ "$with_platform" = yes ] && [ -n "$exe" ] && ((round % 2 == 1)); then
        measure platform "$network" "${wine[@]}" run "$exe" || exit 1
      fi
    done
    [ -n "$exe" ] && lab_client "${wine[@]}" server-stop
    exit 0
  )
}

cleanup() { "${wine[@]}" remove; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ -n "$exe" ]; then
  # Wine learns the DNS domain when its prefix is made, so it is made inside a lab client.
  (
    lab_defaults
    lab_guard
    lab_up || exit 1
    lab_client "${wine[@]}" make
  ) || { echo "pass latency: could not make the wine prefix" >&2; exit 1; }
fi

status=0
run_network dns_wpad dns_dhcp_without_wpad yes || status=1
run_network no_wpad no_wpad yes || status=1
run_network dhcp_wpad dhcp_only no || status=1
run_network no_dhcp_dns_wpad dns_no_dhcp_server no || status=1
run_network no_dhcp_no_wpad no_wpad_no_dhcp_server no || status=1
exit $status
