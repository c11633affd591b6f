#!/usr/bin/env bash
# Pass latency in the lab: ours, the platform's WinHTTP under Wine and the floor (the same
# work done serially in one process, bench/floor/), side by side on links with delay.
# Usage: bench/pass_latency.sh NATIVE_BUILD_DIR WIN32_BUILD_DIR FLOOR_BINARY OUT_FILE
# Each network is one of the lab's own cases, in a lab of its own for each delay of the
# link (lab_delay_ms). On the networks with a DHCP server the three clients run side by
# side, pass by pass (bench/pass_latency.py): ROUNDS processes each, the order of their
# starts turning each round, PASSES passes per process (the first, timed from the start, is
# kept apart). The networks without one are ours alone, without delay, and so are the
# dual-stack rows: the DNS network on an IPv4-only lab, then dual-stack (the lab's
# default) with IPv6 to the script's server open, refused and dropped. Appends one JSON
# line per process to OUT_FILE. Needs root; without it, says so and leaves OUT_FILE empty.
set -u

usage="usage: $0 NATIVE_BUILD_DIR WIN32_BUILD_DIR FLOOR_BINARY OUT_FILE"
here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "${1:?$usage}" && pwd)/bin/proxyscout
win32_dir=${2:?$usage}
floor=$(cd "$(dirname "${3:?$usage}")" && pwd)/$(basename "$3")
out=${4:?$usage}
rounds=${BENCH_ROUNDS:-4}
passes=${BENCH_PASSES:-6}
delays=(${BENCH_DELAYS:-0 2 10 30})
: >"$out"

source "$here/../lab/lab.sh"
source "$here/progress.sh"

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

measure() { # NETWORK DELAY_MS RTT_MS --client LABEL COMMAND ...
  local network=$1 delay=$2 rtt=$3
  shift 3
  lab_client "$LAB_PYTHON" "$here/pass_latency.py" --network "$network" --delay-ms "$delay" \
    --rtt-ms "$rtt" --passes "$passes" --timeout 120 "$@" >>"$out"
}

# NETWORK CASE_NAME DELAY_MS WHO (all | ours) [SETTING=VALUE...] (lab settings over the case's)
run_network() {
  local network=$1 case_name=$2 delay=$3 who=$4 round rtt i setting
  shift 4
  (
    lab_defaults
    lab_case_network "$case_name"
    for setting in "$@"; do declare -g "$setting"; done
    lab_delay_ms=$delay
    lab_guard
    lab_up || { lab_log "the lab did not come up"; exit 1; }
    # As a DHCP client writes it from the server's domain (option 15): a name that does not
    # exist may then be asked again with the domain appended.
    printf 'search %s\n' "$LAB_DOMAIN" >>"/etc/netns/$LAB_CLIENT_NS/resolv.conf"
    rtt=$(lab_link_rtt 9) || exit 1
    rtt=${rtt%% *}
    local labels=(ours) commands=("$(printf '%q' "$native")")
    if [ "$who" = all ]; then
      labels+=(floor)
      commands+=("$(printf '%q %q %q' "$floor" "$LAB_IF" "wpad.$LAB_DOMAIN")")
      if [ -n "$exe" ]; then
        labels+=(platform)
        commands+=("$(printf '%q ' "${wine[@]}" run "$exe")")
        # A wine server kept running for the whole network, and one program run before
        # the measured ones (the first after the server's start takes some 400 ms more):
        # each start measures the program, not the server's own start.
        lab_client "${wine[@]}" server-start
        lab_client "${wine[@]}" run cmd /c exit 0 </dev/null >/dev/null 2>&1
      fi
    fi
    for ((round = 0; round < rounds; round++)); do
      bench_say "round $((round + 1)) of $rounds: ${labels[*]}, $passes passes each"
      local clients=() n=${#labels[@]}
      for ((i = 0; i < n; i++)); do
        clients+=(--client "${labels[(i + round) % n]}" "${commands[(i + round) % n]}")
      done
      measure "$network" "$delay" "$rtt" "${clients[@]}" || exit 1
    done
    [ -n "$exe" ] && lab_client "${wine[@]}" server-stop
    exit 0
  ) || return 1
  "$here/row_summary.py" lab "$out" "$network" "$delay"
}

cleanup() { "${wine[@]}" remove; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ -n "$exe" ]; then
  echo "bench: making the Wine prefix the lab rows run in (some 20 s)" >&2
  # Wine learns the DNS domain when its prefix is made, so it is made inside a lab client.
  (
    lab_defaults
    lab_guard
    lab_up || exit 1
    lab_client "${wine[@]}" make
  ) || { echo "pass latency: could not make the wine prefix" >&2; exit 1; }
fi

# The rows, each as run_network's arguments: NETWORK CASE_NAME DELAY_MS WHO [SETTING...].
rows=()
for delay in "${delays[@]}"; do
  rows+=("dns_wpad dns_dhcp_without_wpad $delay all" "dhcp_wpad dhcp_only $delay all"
    "no_wpad no_wpad $delay all")
done
rows+=("no_dhcp_dns_wpad dns_no_dhcp_server 0 ours" "no_dhcp_no_wpad no_wpad_no_dhcp_server 0 ours"
  "ipv4_only_dns_wpad dns_dhcp_without_wpad 0 ours lab_families=ipv4"
  "dual_stack_dns_wpad dns_dhcp_without_wpad 0 ours"
  "dual_stack_ipv6_refused dns_dhcp_without_wpad 0 ours ipv6_to_http=refuse"
  "dual_stack_ipv6_dropped dns_dhcp_without_wpad 0 ours ipv6_to_http=drop")

status=0
bench_rows lab ${#rows[@]}
for row in "${rows[@]}"; do
  read -r network case_name delay who settings <<<"$row"
  # shellcheck disable=SC2086 # the settings are words of their own
  bench_row "$network, $delay ms of delay" run_network "$network" "$case_name" "$delay" "$who" $settings ||
    status=1
done
exit $status
