#!/usr/bin/env bash
# Real passes in the lab, one tool process for all of them: DHCP hands out a PAC URL,
# the script is fetched and evaluated every pass. Checks the report of every pass and
# that descriptors, threads, children and memory stay flat (tests/soak/watch_passes.py).
# Usage: tests/soak/lab_soak.sh BUILD_DIR PASSES
# Without root it says it skipped and exits 0.
set -u

build=$(cd "${1:?usage: $0 BUILD_DIR PASSES}" && pwd)
passes=${2:?usage: $0 BUILD_DIR PASSES}
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "soak: lab passes skipped: the lab builds network namespaces, which needs root"
  exit 0
fi
[ -f "$build/lib/proxyscout/winhttp.so" ] || { echo "soak: $build has no service module"; exit 1; }

source "$here/../../lab/lab.sh"
lab_defaults
dhcp=wpad
routes=("/dhcp.pac file pac/dhcp_proxy.pac")
lab_guard
lab_up || { echo "soak: the lab did not come up"; exit 1; }

# In the background, so that a signal to this shell ends the run at once. About 30 ms a
# pass; the timeout leaves ten times that.
lab_client "$LAB_PYTHON" "$here/watch_passes.py" --passes "$passes" --timeout $((passes / 3 + 30)) \
  --label "soak $build in the lab" \
  --expect "[proxy] automatic proxy check in progress" \
  --expect "[proxy] successfully executed proxy check" \
  --expect "[proxy] proxy list 'dhcp-proxy.lab.test:3128'" \
  --expect "[proxy] automatic proxy detected dhcp-proxy.lab.test:3128" \
  --expect "[proxy] automatic proxy check finished" \
  -- "$build/bin/proxyscout" &
wait $!
