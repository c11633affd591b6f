#!/usr/bin/env bash
# The end-to-end suite: every case in lab/cases/, one lab each, one after the other.
# Usage: lab/run_cases.sh [--client 'COMMAND'] BUILD_DIR [CASE_NAME...]
# The client command defaults to BUILD_DIR/bin/proxyscout; the Windows build has its own
# runner and cases (lab/win32/run_cases.sh).
# Ends with "N passed, N failed" or, without root, says why it skipped and exits 0.
set -u

here=$(cd "$(dirname "$0")" && pwd)
client=
if [ "${1:-}" = --client ]; then
  client=$2
  shift 2
fi
build=${1:?usage: $0 [--client COMMAND] BUILD_DIR [CASE_NAME...]}
shift

if [ "$(id -u)" -ne 0 ]; then
  echo "lab: skipped: the lab builds network namespaces, which needs root"
  echo "0 passed, 0 failed, 1 skipped"
  exit 0
fi
source "$here/real_root.sh"
if missing=$(lab_root_missing); then :; else
  echo "lab: cannot run here: $missing"
  echo "0 passed, 1 failed"
  exit 1
fi
for tool in ip dnsmasq unshare ss /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "lab: $tool is missing (tools/ensure-packages lab)"; echo "0 passed, 1 failed"; exit 1; }
done
passed=0
failed=0
started=$(date +%s.%N)
# The lab first: a failure there would make every case below fail for nothing of ours.
if "$here/check_lab.sh"; then passed=1; else
  echo "0 passed, 1 failed"
  exit 1
fi

if [ -z "$client" ]; then
  client="$(cd "$build" && pwd)/bin/proxyscout"
  module="$build/lib/proxyscout/winhttp.so"
  [ -x "$client" ] || { echo "lab: $client is missing; build first"; echo "$passed passed, 1 failed"; exit 1; }
  [ -f "$module" ] || { echo "lab: $module is missing, so no pass can reach the service"; echo "$passed passed, 1 failed"; exit 1; }
fi

cases=()
if [ $# -gt 0 ]; then
  for c in "$@"; do cases+=("$here/cases/$c.case"); done
else
  cases=("$here"/cases/*.case)
fi

for c in "${cases[@]}"; do
  # shellcheck disable=SC2086 # the client command is words on purpose
  if "$here/run_case.sh" "$c" -- $client; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "lab: $(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s for the lab's own check and ${#cases[@]} cases"
echo "$passed passed, $failed failed (of $((${#cases[@]} + 1)))"
[ $failed -eq 0 ]
