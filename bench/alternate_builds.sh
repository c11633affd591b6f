#!/usr/bin/env bash
# Pass latency of two native builds of the tool, a process of each side by side, pass by
# pass (bench/pass_latency.py), in one lab per network, so that both see the same machine
# load (e.g. a tree before a change and after).
# Usage: bench/alternate_builds.sh BUILD_A BUILD_B [ROUNDS]
# Prints, per network, the median released pass of each build over ROUNDS processes of 16
# passes (the first pass of a process, timed from its start, is left out). Needs root.
set -u

here=$(cd "$(dirname "$0")" && pwd)
a=$(cd "${1:?usage: $0 BUILD_A BUILD_B [ROUNDS]}" && pwd)/bin/proxyscout
b=$(cd "${2:?usage: $0 BUILD_A BUILD_B [ROUNDS]}" && pwd)/bin/proxyscout
rounds=${3:-12}
[ "$(id -u)" -eq 0 ] || { echo "alternate builds: the lab needs root" >&2; exit 1; }

source "$here/../lab/lab.sh"
out=$(mktemp -d /tmp/proxyscout-alternate.XXXXXX)
trap 'rm -rf "$out"' EXIT

# NETWORK CASE_NAME
run_network() {
  (
    lab_defaults
    lab_case_network "$2"
    lab_guard
    lab_up || exit 1
    for ((round = 1; round <= rounds; round++)); do
      lab_client "$LAB_PYTHON" "$here/pass_latency.py" --network "$1" --delay-ms 0 --rtt-ms 0 \
        --passes 16 --timeout 60 --client a "$(printf %q "$a")" --client b "$(printf %q "$b")" \
        >>"$out/$1" || exit 1
    done
  )
}

for network in "dns_wpad dns_dhcp_without_wpad" "dhcp_wpad dhcp_only" "no_wpad no_wpad" \
  "no_dhcp_dns_wpad dns_no_dhcp_server"; do
  # shellcheck disable=SC2086 # two words on purpose
  run_network $network || exit 1
done
"$LAB_PYTHON" - "$out" <<'PY'
import json, pathlib, statistics, sys
out = pathlib.Path(sys.argv[1])
print(f"{'network':20} {'A':>10} {'B':>10} {'B - A':>8}  passes")
for network in ("dns_wpad", "dhcp_wpad", "no_wpad", "no_dhcp_dns_wpad"):
    records = [json.loads(line) for line in open(out / network)]
    medians = []
    for build in "ab":
        passes = [p for r in records if r["label"] == build for p in r["pass_ms"]]
        medians.append((statistics.median(passes), len(passes)))
    (ma, na), (mb, nb) = medians
    print(f"{network:20} {ma:8.2f}ms {mb:8.2f}ms {mb - ma:+7.2f}  {na}/{nb}")
PY
