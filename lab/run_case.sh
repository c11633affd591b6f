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

# A case states, pass by pass in order, what the pass prints; `passes` is their count.
L_START="[proxy] automatic proxy check in progress"
L_OK="[proxy] successfully executed proxy check"
L_NONE="[proxy] no automatic proxy detected"
L_END="[proxy] automatic proxy check finished"
pass_lines=()   # per pass, its report lines
pass_fetches=() # per pass, the HTTP server's log lines ("GET /path status"), or ? if unstated
case_error() {
  echo "FAIL $name: case file: $1"
  exit 2
}
# expect_pass N detected LIST [HOST] | no_list | failure | lines LINE...
expect_pass() {
  local n=${1:-} kind=${2:-} want
  [ "$n" = $((${#pass_lines[@]} + 1)) ] || case_error "'expect_pass $*': pass $((${#pass_lines[@]} + 1)) comes next"
  shift 2
  case $kind:$# in
    detected:1 | detected:2) want=("$L_START" "$L_OK" "[proxy] proxy list '$1'" "[proxy] automatic proxy detected ${2:-$1}" "$L_END") ;;
    no_list:0) want=("$L_START" "$L_OK" "$L_END") ;;
    failure:0) want=("$L_START" "$L_NONE" "$L_END") ;;
    lines:0) case_error "pass $n: lines without a line" ;;
    lines:*) want=("$@") ;;
    *) case_error "pass $n: '$kind' with $# arguments" ;;
  esac
  pass_lines+=("$(printf '%s\n' "${want[@]}")")
  pass_fetches+=("?")
}
# expect_fetches [LINE...]: what the pass stated last fetched, in order; nothing if no LINE.
expect_fetches() {
  local last=$((${#pass_lines[@]} - 1))
  [ $last -ge 0 ] || case_error "expect_fetches before the first expect_pass"
  [ "${pass_fetches[$last]}" = "?" ] || case_error "pass $((last + 1)): a second expect_fetches"
  pass_fetches[$last]=$(printf '%s\n' "$@")
}
# expect_trace EVENT...: with PROXYSCOUT_TRACE=1, trace lines matching each extended
# regular expression in turn (the text behind "proxyscout-trace +T ms "), over all passes.
trace_events=()
expect_trace() { trace_events+=("$@"); }
for old in expect_detected expect_no_list expect_failure; do
  eval "$old() { case_error \"$old is gone: state each pass with expect_pass\"; }"
done

lab_defaults
timeout=12   # seconds for all passes together
max_pass_ms= # bound for each pass released by a line end
budget_ms=   # bound for every pass, the first (timed from the start) included
client_wrapper=() # words before the client command (another user, an environment); case_setup may set it
pass_gap_ms=0 # pause before each next pass is released
closed_input_seconds= # run the tool this long with its input closed instead (see below)
closed_input_first_repeat=0 # 1: the server is silent, so the first round repeats its INFORM
source "$case_file" || exit 2
for old in expect expect_next expect_fetched passes; do
  declare -p $old >/dev/null 2>&1 && case_error "sets '$old', which is gone: state each pass with expect_pass"
done
passes=${#pass_lines[@]}
[ $passes -gt 0 ] || [ -n "$closed_input_seconds" ] || case_error "no expect_pass"
unstated=$(printf '%s\n' "${pass_fetches[@]}" | grep -cx '?')
[ "$unstated" -eq 0 ] || [ "$unstated" -eq "$passes" ] ||
  case_error "expect_fetches for some passes only (the log is one for all passes)"

fail() {
  echo "FAIL $name: $1"
  [ -n "${2:-}" ] && sed 's/^/    /' <<<"$2"
  exit 1
}

lab_guard
lab_up || fail "the lab did not come up" "$(cat "$LAB_RUN_DIR"/*.log "$LAB_RUN_DIR"/*.err 2>/dev/null)"
# A case may change the lab further once it is up (a server of its own, say).
if declare -F case_setup >/dev/null; then case_setup || fail "case_setup failed"; fi

# Passes back to back from a closed input, as under cron or a service unit: the
# DHCPINFORMs dnsmasq saw, at most one a second on the lab's one interface.
if [ -n "$closed_input_seconds" ]; then
  lab_client env PROXYSCOUT_TRACE=1 "$LAB_PYTHON" "$LAB_HOME/closed_input.py" \
    --seconds "$closed_input_seconds" --stderr "$LAB_RUN_DIR/client.err" -- "$@" >"$LAB_RUN_DIR/closed.out" &
  wait $!
  ran=$(sed -n 's/^#passes //p' "$LAB_RUN_DIR/closed.out")
  # dnsmasq's, or a silent server's (lab/silent_dhcp.py) log.
  informs=$(cat "$LAB_RUN_DIR/dnsmasq.log" "$LAB_RUN_DIR/silent_dhcp.log" 2>/dev/null | grep -c 'DHCPINFORM(')
  reused=$(grep -Ec 'dhcp lab0: (answer|silence) of [0-9.]* s ago reused' "$LAB_RUN_DIR/client.err")
  # A silent link hears its first round's repeat too (the process cannot yet tell silence
  # from a lost INFORM): one more.
  allowed=$(awk -v s="$closed_input_seconds" -v more="${closed_input_first_repeat:-0}" \
    'BEGIN { n = int(s); if (n < s) n++; print n + more }')
  details="$ran passes, $informs DHCPINFORMs, $reused reused (an answer or a silence) in $closed_input_seconds s"
  [ "${ran:-0}" -gt $((allowed * 5)) ] || fail "too few passes to tell: $details" "$(tail -n 20 "$LAB_RUN_DIR/client.err")"
  [ "$informs" -ge 1 ] && [ "$informs" -le "$allowed" ] || fail "more DHCPINFORMs than one a second: $details" "$(grep DHCPINFORM "$LAB_RUN_DIR/dnsmasq.log")"
  # Every pass but those that asked took an answer again, and said so.
  [ "$reused" -ge $((ran - informs)) ] || fail "passes that neither asked nor reused: $details"
  echo "PASS $name ($details)"
  exit 0
fi

trace_setting=()
[ ${#trace_events[@]} -gt 0 ] && trace_setting=(PROXYSCOUT_TRACE=1)
# In the background, so that a signal to this shell ends the case at once.
lab_client env "${trace_setting[@]}" "$LAB_PYTHON" "$LAB_HOME/drive.py" --passes "$passes" \
  --timeout "$timeout" --gap "$(awk -v ms="$pass_gap_ms" 'BEGIN { print ms / 1000 }')" --stderr "$LAB_RUN_DIR/client.err" -- "${client_wrapper[@]}" "$@" >"$LAB_RUN_DIR/drive.out" &
wait $!
drive_status=$?
out=$(cat "$LAB_RUN_DIR/drive.out")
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

# The lines of each pass, as drive.py ends each with "#pass-ms N MS".
got_lines=()
current=
while IFS= read -r line; do
  case $line in
    "#pass-ms "*) got_lines+=("${current%$'\n'}"); current= ;;
    "#"*) ;;
    *) current+=$line$'\n' ;;
  esac
done <<<"$out"
[ $drive_status -eq 0 ] || fail "$(grep '^#error' <<<"$out" | cut -c8-)" "$(evidence)"
for ((i = 0; i < passes; i++)); do
  [ "${got_lines[$i]-}" = "${pass_lines[$i]}" ] ||
    fail "pass $((i + 1)) printed other lines" "$(printf 'expected in pass %d:\n' $((i + 1)); sed 's/^/  /' <<<"${pass_lines[$i]}"; evidence)"
done
[ -z "$current" ] || fail "lines after the last pass" "$(evidence)"

if [ "$unstated" -eq 0 ]; then
  want=$(for f in "${pass_fetches[@]}"; do [ -n "$f" ] && printf '%s\n' "$f"; done)
  [ "$(cat "$LAB_RUN_DIR/http.log")" = "$want" ] ||
    fail "fetched other scripts" "$(for ((i = 0; i < passes; i++)); do printf 'expected in pass %d:\n' $((i + 1)); sed 's/^/  /' <<<"${pass_fetches[$i]:-(nothing)}"; done; evidence)"
fi

if [ ${#trace_events[@]} -gt 0 ]; then
  next=0
  while IFS= read -r line && [ $next -lt ${#trace_events[@]} ]; do
    [[ ${line#proxyscout-trace +* ms } =~ ${trace_events[$next]} ]] && next=$((next + 1))
  done < <(grep '^proxyscout-trace ' "$LAB_RUN_DIR/client.err")
  [ $next -eq ${#trace_events[@]} ] ||
    fail "no trace event '${trace_events[$next]}' after the ones before it" \
      "$(echo "trace:"; grep '^proxyscout-trace ' "$LAB_RUN_DIR/client.err" | sed 's/^/  /')"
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
