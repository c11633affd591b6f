#!/usr/bin/env bash
# The daemon cases: real DHCP servers and clients, one set of namespaces per case.
# Usage: lab/daemons/run.sh BUILD_DIR [CASE_NAME...]
# Ends with "N passed, N failed, N skipped"; without root it says why it skipped, exit 0.
# DAEMONS_CAPTURE=DIR copies what each client daemon wrote to DIR/<case>/.
set -u

here=$(cd "$(dirname "$0")" && pwd)

# Cases that fail until the service reads what these daemons keep; a case listed here
# whose tool reports the wrong thing counts as expected, one that passes is reported so it
# can leave the list. A failure of the lab itself fails the step all the same.
EXPECTED_TO_FAIL=()

build=${1:?usage: $0 BUILD_DIR [CASE_NAME...]}
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "lab daemons: skipped: the cases build network and mount namespaces, which needs root"
  echo "0 passed, 0 failed, 1 skipped"
  exit 0
fi
source "$here/../real_root.sh"
if missing=$(lab_root_missing); then :; else
  echo "lab daemons: cannot run here: $missing"
  echo "0 passed, 1 failed"
  exit 1
fi
for tool in ip unshare nsenter setpriv ss dnsmasq /usr/bin/python3; do
  command -v "$tool" >/dev/null ||
    { echo "lab daemons: $tool is missing (tools/ensure-packages daemons)"; echo "0 passed, 1 failed"; exit 1; }
done
tool="$(cd "$build" && pwd)/bin/proxyscout"
[ -x "$tool" ] || { echo "lab daemons: $tool is missing; build first"; echo "0 passed, 1 failed"; exit 1; }
[ -f "$build/lib/proxyscout/winhttp.so" ] ||
  { echo "lab daemons: $build/lib/proxyscout/winhttp.so is missing"; echo "0 passed, 1 failed"; exit 1; }

cases=()
if [ $# -gt 0 ]; then
  for c in "$@"; do cases+=("$here/cases/$c.case"); done
else
  cases=("$here"/cases/*.case)
fi

expected_to_fail() {
  local c
  for c in "${EXPECTED_TO_FAIL[@]}"; do [ "$c" = "$1" ] && return 0; done
  return 1
}

passed=0 failed=0 skipped=0 xfailed=0
started=$(date +%s.%N)
for c in "${cases[@]}"; do
  name=$(basename "$c" .case)
  out=$("$here/run_case.sh" "$c" "$tool")
  status=$?
  if [ $status -eq 77 ]; then
    echo "$out"
    skipped=$((skipped + 1))
  elif expected_to_fail "$name"; then
    if [ $status -eq 0 ]; then
      echo "$out (passes now: take it out of EXPECTED_TO_FAIL)"
      passed=$((passed + 1))
    elif [ $status -ne 1 ]; then
      echo "$out"
      failed=$((failed + 1))
    else
      echo "XFAIL $name: $(head -n 1 <<<"$out" | sed 's/^FAIL [^:]*: //') (in EXPECTED_TO_FAIL)"
      xfailed=$((xfailed + 1))
    fi
  else
    echo "$out"
    if [ $status -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  fi
done
# One line whose numbers add up: the expected failures are neither passed nor failed.
expected=""
[ $xfailed -gt 0 ] && expected=", $xfailed failed as expected (EXPECTED_TO_FAIL)"
echo "lab daemons: ${#cases[@]} cases in $(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s: $passed passed, $failed failed, $skipped skipped$expected"
[ $failed -eq 0 ]
