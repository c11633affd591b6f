#!/usr/bin/env bash
# Runs one end-to-end case in a lab of its own and checks what the tool reports.
# Usage: lab/run_case.sh [--show] CASE_FILE -- CLIENT_COMMAND...
# Prints "PASS <case> ..." or "FAIL <case>: ..." with the evidence; exit status 0 or 1.
# --show prints the tool's lines and the server's logs as they are (for the demo).
set -u

source "$(dirname "$0")/lab.sh"

show=no
[ "${1:-}" = --show ] && { show=yes; shift; }
case_file=$1
shift
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [--show] CASE_FILE -- CLIENT_COMMAND..." >&2; exit 2; }
name=$(basename "$case_file" .case)

# Report lines, for the case files.
L_START="[proxy] automatic proxy check in progress"
L_OK="[proxy] successfully executed proxy check"
L_NONE="[proxy] no automatic proxy detected"
L_END="[proxy] automatic proxy check finished"
expect_detected() { expect=("$L_START" "$L_OK" "[proxy] proxy list '$1'" "[proxy] automatic proxy detected $2" "$L_END"); }
expect_no_list() { expect=("$L_START" "$L_OK" "$L_END"); }
expect_failure() { expect=("$L_START" "$L_NONE" "$L_END"); }

lab_defaults
passes=2            # the one at start and one released by a line end
timeout=12          # seconds for all passes together
max_pass_ms=        # bound for each pass released by a line end
budget_ms=          # bound for every pass, the first (timed from the start) included
expect=()           # the report lines of one pass
expect_next=()      # the lines of every later pass, where they differ from the first's
expect_fetched=()   # the HTTP server's log of one pass ("GET /path status"); unchecked if empty
source "$case_file" || exit 2

fail() {
  echo "FAIL $name: $1"
  [ -n "${2:-}" ] && sed 's/^/    /' <<<"$2"
  exit 1
}

lab_guard
lab_up || fail "the lab did not come up" "$(cat "$LAB_RUN_DIR"/*.log "$LAB_RUN_DIR"/*.err 2>/dev/null)"
# A case may change the lab further once it is up (a server of its own, say).
if declare -F case_setup >/dev/null; then case_setup || fail "case_setup failed"; fi

# In the background, so that a signal to this shell ends the case at once.
lab_client "$LAB_PYTHON" "$LAB_HOME/drive.py" --passes "$passes" --timeout "$timeout" \
  --stderr "$LAB_RUN_DIR/client.err" -- "$@" >"$LAB_RUN_DIR/drive.out" &
wait $!
drive_status=$?
out=$(cat "$LAB_RUN_DIR/drive.out")
lines=$(grep -v '^#' <<<"$out")
times=$(sed -n 's/^#pass-ms [0-9]* //p' <<<"$out")

if [ $show = yes ]; then
  echo "--- the tool in the client namespace ($client_fqdn, $LAB_CLIENT_IP):"
  sed 's/^#pass-ms \([0-9]*\) \(.*\)/    (pass \1: \2 ms)/' <<<"$out"
  if grep -q '^proxyscout-trace ' "$LAB_RUN_DIR/client.err" 2>/dev/null; then
    echo "--- its trace on standard error (PROXYSCOUT_TRACE=1):"
    grep '^proxyscout-trace ' "$LAB_RUN_DIR/client.err" | sed 's/^/    /'
  fi
  echo "--- dnsmasq on the server ($LAB_SERVER_IP):"
  grep -E 'DHCPINFORM|DHCPACK|option:252|query\[|config ' "$LAB_RUN_DIR/dnsmasq.log" | sed 's/^.*dnsmasq/    dnsmasq/'
  echo "--- HTTP server on the server:"
  sed 's/^/    /' "$LAB_RUN_DIR/http.log"
fi

evidence() {
  echo "got:"
  sed 's/^/  /' <<<"$out"
  if [ -s "$LAB_RUN_DIR/client.err" ]; then echo "client stderr:"; tail -n 20 "$LAB_RUN_DIR/client.err" | sed 's/^/  /'; fi
  echo "http log:"
  sed 's/^/  /' "$LAB_RUN_DIR/http.log"
  echo "dnsmasq log:"
  tail -n 30 "$LAB_RUN_DIR/dnsmasq.log" | sed 's/^/  /'
}

# What the passes must print: the first expect, every later one expect_next (or expect).
later=("${expect[@]}")
[ ${#expect_next[@]} -gt 0 ] && later=("${expect_next[@]}")
want=$(printf '%s\n' "${expect[@]}"; for ((i = 1; i < passes; i++)); do printf '%s\n' "${later[@]}"; done)
[ $drive_status -eq 0 ] || fail "$(grep '^#error' <<<"$out" | cut -c8-)" "$(evidence)"
[ "$lines" = "$want" ] || fail "report lines differ" "$(printf 'expected (per pass):\n'; printf '  %s\n' "${expect[@]}"; [ ${#expect_next[@]} -gt 0 ] && printf 'then:\n' && printf '  %s\n' "${expect_next[@]}"; evidence)"

if [ ${#expect_fetched[@]} -gt 0 ]; then
  want=$(for ((i = 0; i < passes; i++)); do printf '%s\n' "${expect_fetched[@]}"; done)
  [ "$(cat "$LAB_RUN_DIR/http.log")" = "$want" ] ||
    fail "fetched other scripts" "$(printf 'expected (per pass):\n'; printf '  %s\n' "${expect_fetched[@]}"; evidence)"
fi

if [ -n "$max_pass_ms" ]; then
  slow=$(tail -n +2 <<<"$times" | awk -v max="$max_pass_ms" '$1 > max' | head -n 1)
  [ -z "$slow" ] || fail "a pass took $slow ms, more than $max_pass_ms ms" "$(evidence)"
fi

if [ -n "$budget_ms" ]; then
  slow=$(awk -v max="$budget_ms" '$1 > max' <<<"$times" | head -n 1)
  [ -z "$slow" ] || fail "a pass took $slow ms, beyond the budget of $budget_ms ms" "$(evidence)"
fi

echo "PASS $name (pass ms: $(paste -sd' ' <<<"$times"))"
