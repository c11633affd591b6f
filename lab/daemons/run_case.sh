#!/usr/bin/env bash
# Runs one daemon case in namespaces of its own and checks what the tool reports.
# Usage: lab/daemons/run_case.sh CASE_FILE TOOL
# Prints "PASS <case> ...", "FAIL <case>: ..." with the evidence, or "SKIP <case>: why".
# Exit status: 0 passed, 1 the tool's report or fetches were wrong, 2 the lab failed (a
# daemon did not start, took no lease, ...), 77 skipped.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source "$here/net.sh"
source "$here/servers.sh"
source "$here/clients.sh"
source "$here/lan_names.sh"

case_file=$1
tool=$2
name=$(basename "$case_file" .case)

L_START="[proxy] automatic proxy check in progress"
L_OK="[proxy] successfully executed proxy check"
L_NONE="[proxy] no automatic proxy detected"
L_END="[proxy] automatic proxy check finished"
# The lab's script (pac/daemons.pac) names this proxy.
PROXY=dhcp-proxy.$DL_DOMAIN:3128
expect_detected() { expect=("$L_START" "$L_OK" "[proxy] proxy list '$PROXY'" "[proxy] automatic proxy detected $PROXY" "$L_END"); }
expect_failure() { expect=("$L_START" "$L_NONE" "$L_END"); }

# What a case sets.
server=dnsmasq            # dnsmasq | dhcpd | kea | none (case_setup starts its own)
server_wpad=yes           # no: the server sends no option 252
client=root               # root: the tool asks by DHCPINFORM; else the client daemon
                          # (networkd, networkmanager, dhclient, dhcpcd) takes a lease and
                          # the tool runs unprivileged
wpad_url=
wpad_end=plain            # plain | nul | lf
tool_as=                  # root | nobody; default: root with client=root, else nobody
first_ack=auto            # option 252 of the first ACK to a DHCPINFORM, as wpad_bytes.py
                          # prints it ("none": no 252); auto: what the server was given,
                          # where the tool asks by DHCPINFORM; empty: unchecked
passes=2
timeout=15
expect_detected
expect_fetched=()         # the HTTP log of one pass; default: the URL's path, 200
fetches=yes               # no: nothing may be fetched
DL_PATHS=()               # more paths that serve the script
DL_ROUTES=()              # "PATH BEHAVIOUR ARG..." for lab/httpd.py, beyond those
pass_gap_ms=0             # pause before each next pass is released
max_pass_ms=              # bound for every pass, the first (timed from the start) included
expect_trace=()           # with PROXYSCOUT_TRACE=1: regular expressions, each matching a
                          # trace line (the text behind "proxyscout-trace +T ms ")
source "$case_file" || exit 2
: "${wpad_url:=http://pac.$DL_DOMAIN/$name.pac}"
url_path=/${wpad_url#http://*/}
DL_PATHS+=("$url_path")
[ ${#expect_fetched[@]} -gt 0 ] || [ "$fetches" = no ] || expect_fetched=("GET $url_path 200")

fail() {
  echo "FAIL $name: $1"
  [ -n "${2:-}" ] && sed 's/^/    /' <<<"$2"
  exit 1
}
lab_fail() {
  echo "FAIL $name: the lab: $1"
  [ -n "${2:-}" ] && sed 's/^/    /' <<<"$2"
  exit 2
}
skip() {
  echo "SKIP $name: skipped: $1"
  exit 77
}

evidence() {
  local f
  echo "got:"
  sed 's/^/  /' "$DL_RUN/drive.out" 2>/dev/null
  for f in "$DL_RUN"/client.err "$DL_RUN"/http.log "$DL_RUN"/*dhcp*.log "$DL_RUN"/*.err "$DL_RUN"/avahi-*.log \
    "$DL_RUN"/networkd.log "$DL_RUN"/networkmanager.log "$DL_RUN"/dhclient.log "$DL_RUN"/dhcpcd.log; do
    [ -s "$f" ] || continue
    echo "$(basename "$f"):"
    tail -n 25 "$f" | sed 's/^/  /'
  done
}

dl_guard
address=static
[ "$client" = root ] || address=dhcp
dl_up $address || lab_fail "the lab did not come up" "$(evidence)"

case $server in
  dnsmasq) start_dnsmasq_dhcp "$server_wpad" ;;
  dhcpd) start_dhcpd srv ;;
  kea) start_kea ;;
  none) true ;;
  *) lab_fail "unknown server '$server'" ;;
esac
status=$?
[ $status -eq 77 ] && skip "$(cat "$DL_RUN/skip")"
[ $status -eq 0 ] || lab_fail "the DHCP server did not start" "$(evidence)"
if declare -F case_setup >/dev/null; then
  case_setup
  status=$?
  [ $status -eq 77 ] && skip "$(cat "$DL_RUN/skip")"
  [ $status -eq 0 ] || lab_fail "case_setup failed" "$(evidence)"
fi
# The first ACK must carry the bytes the case is about (Kea, say, would drop a string's NUL).
if [ "$first_ack" = auto ]; then
  first_ack=
  [ "$client" = root ] && [ "$server" != none ] && [ "$server_wpad" = yes ] && first_ack=$(dl_wpad_hex)
fi
if [ -n "$first_ack" ]; then
  mkdir -p "$DL_RUN/capture"
  sent=$(dl_cli "$DL_PYTHON" "$DL_HOME/wpad_bytes.py" "$DL_CLIENT_IP" "$DL_RUN/capture/inform-ack.bin")
  [ "$sent" = "$first_ack" ] || lab_fail "the first ACK has option 252 '$sent', not '$first_ack'" "$(evidence)"
fi

if [ "$client" != root ]; then
  "start_$client"
  status=$?
  [ $status -eq 77 ] && skip "$(cat "$DL_RUN/skip")"
  [ $status -eq 0 ] || lab_fail "$client took no lease" "$(evidence)"
  dl_client_ipv6 || lab_fail "no IPv6 address beside the lease" "$(evidence)"
  if declare -F after_lease >/dev/null; then after_lease || lab_fail "after_lease failed" "$(evidence)"; fi
fi
run_as=()
[ -n "$tool_as" ] || { tool_as=nobody; [ "$client" = root ] && tool_as=root; }
if [ "$tool_as" = nobody ]; then
  # A copy nobody can reach, whatever the modes of the build's parents; same layout.
  mkdir -p "$DL_RUN/tool/bin" "$DL_RUN/tool/lib" &&
    cp "$tool" "$DL_RUN/tool/bin/" && cp -r "$(dirname "$tool")/../lib/proxyscout" "$DL_RUN/tool/lib/" &&
    chmod -R a+rX "$DL_RUN/tool" || lab_fail "the tool could not be copied for nobody"
  tool=$DL_RUN/tool/bin/$(basename "$tool")
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all)
  # The case is about the sources without root: the client port must be out of reach.
  if dl_cli "${run_as[@]}" "$DL_PYTHON" -c 'import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).bind(("", 68))' 2>/dev/null; then
    lab_fail "the unprivileged tool could bind the DHCP client port"
  fi
fi

trace_setting=()
[ ${#expect_trace[@]} -gt 0 ] && trace_setting=(env PROXYSCOUT_TRACE=1)
# In the background, so that a signal to this shell ends the case at once.
dl_cli "${trace_setting[@]}" "$DL_PYTHON" "$LAB_HOME/drive.py" --passes "$passes" --timeout "$timeout" \
  --gap "$(awk -v ms="$pass_gap_ms" 'BEGIN { print ms / 1000 }')" \
  --stderr "$DL_RUN/client.err" -- "${run_as[@]}" "$tool" >"$DL_RUN/drive.out" &
wait $!
drive_status=$?
# What the client daemon wrote, for fixtures.
if [ -n "${DAEMONS_CAPTURE:-}" ] && [ -d "$DL_RUN/capture" ]; then
  mkdir -p "$DAEMONS_CAPTURE/$name" && cp -r "$DL_RUN/capture/." "$DAEMONS_CAPTURE/$name/"
fi
out=$(cat "$DL_RUN/drive.out")
lines=$(grep -v '^#' <<<"$out")
times=$(sed -n 's/^#pass-ms [0-9]* //p' <<<"$out")

want=$(for ((i = 0; i < passes; i++)); do printf '%s\n' "${expect[@]}"; done)
[ $drive_status -eq 0 ] || fail "$(grep '^#error' <<<"$out" | cut -c8-)" "$(evidence)"
[ "$lines" = "$want" ] ||
  fail "report lines differ" "$(printf 'expected (per pass):\n'; printf '  %s\n' "${expect[@]}"; evidence)"
want=
[ "$fetches" = no ] || want=$(for ((i = 0; i < passes; i++)); do printf '%s\n' "${expect_fetched[@]}"; done)
[ "$(cat "$DL_RUN/http.log")" = "$want" ] ||
  fail "fetched other scripts" "$(printf 'expected (per pass):\n'; printf '  %s\n' "${expect_fetched[@]}"; evidence)"

for event in "${expect_trace[@]}"; do
  sed -n 's/^proxyscout-trace +[0-9.]* ms //p' "$DL_RUN/client.err" | grep -Eq -- "$event" ||
    fail "no trace line '$event'" "$(evidence)"
done
if [ -n "$max_pass_ms" ]; then
  slow=$(awk -v max="$max_pass_ms" '$1 > max' <<<"$times" | head -n 1)
  [ -z "$slow" ] || fail "a pass took $slow ms, more than $max_pass_ms ms" "$(evidence)"
fi

echo "PASS $name (pass ms: $(paste -sd' ' <<<"$times"))"
