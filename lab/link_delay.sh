# A delay on the lab link, sourced by lab.sh. With lab_delay_ms=N (a case or benchmark
# setting) every packet from the server waits N ms on its way into the client namespace,
# so each round trip takes N ms more; 0 leaves the link as it is. The kernel has no
# netem: an NFQUEUE rule hands the packets to lab/link_delay.py, which holds them.

LAB_DELAY_QUEUE=0

# Prints the median time of COUNT TCP connects from the client to the server's HTTP
# port, in ms, then each one (more arguments go to link_delay_rtt.py: --dns NAME, --host
# ADDRESS for another than the server's first address).
lab_link_rtt() {
  local count=${1:-9}
  shift
  ip netns exec "$LAB_CLIENT_NS" "$LAB_PYTHON" "$LAB_HOME/link_delay_rtt.py" \
    --host "${LAB_SERVER_IP:-$LAB_SERVER_IP6}" --count "$count" "$@"
}

lab_link_delay_up() {
  local delay=${lab_delay_ms:-0} ready=$LAB_RUN_DIR/link_delay.out rtt address
  [ "$delay" = 0 ] && return 0
  ip netns exec "$LAB_CLIENT_NS" "$LAB_PYTHON" "$LAB_HOME/link_delay.py" \
    --queue "$LAB_DELAY_QUEUE" --delay-ms "$delay" >"$ready" 2>>"$LAB_RUN_DIR/link_delay.err" &
  lab_wait_for "the link delay" grep -qx ready "$ready" || return 1
  # One queue for both families: the verdicts go by packet id.
  if [ -n "$LAB_SERVER_IP" ]; then
    ip netns exec "$LAB_CLIENT_NS" iptables -A INPUT -i "$LAB_IF" -s "$LAB_SERVER_IP" \
      -j NFQUEUE --queue-num "$LAB_DELAY_QUEUE" || return 1
  fi
  if [ -n "$LAB_SERVER_IP6" ]; then
    ip netns exec "$LAB_CLIENT_NS" ip6tables -A INPUT -i "$LAB_IF" -s "$LAB_SERVER_IP6" \
      -j NFQUEUE --queue-num "$LAB_DELAY_QUEUE" || return 1
  fi
  # A round trip shorter than the delay means packets got past the queue.
  for address in $LAB_SERVER_IP $LAB_SERVER_IP6; do
    [ "$address" = "$LAB_SERVER_IP6" ] && [ "$ipv6_to_http" != open ] && continue
    rtt=$(lab_link_rtt 5 --host "$address") || return 1
    if ! awk -v rtt="${rtt%% *}" -v d="$delay" 'BEGIN { exit !(rtt >= d) }'; then
      lab_log "round trip ${rtt%% *} ms to $address with a delay of $delay ms"
      return 1
    fi
  done
}
