#!/usr/bin/env bash
# Checks the link delay (lab_delay_ms): the round trip a TCP connect and a DNS query see is
# the delay, give or take the queue's own time, both without a delay and with one; and the
# queue is gone with the lab. Prints "PASS link-delay ..." or the failures; exit 0 or 1.
# Without root, says it skipped and exits 0.
set -u
source "$(dirname "$0")/lab.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "link-delay: skipped: the lab builds network namespaces, which needs root"
  exit 0
fi

SLACK_MS=3 # what a loaded machine adds to the queue's wake-ups
failures=0 seen=()
within() { # WHAT DELAY MEDIAN
  if ! awk -v d="$2" -v m="$3" -v s=$SLACK_MS 'BEGIN { exit !(m >= d && m <= d + s) }'; then
    echo "FAIL link-delay: $1 with a delay of $2 ms: median $3 ms"
    failures=$((failures + 1))
  fi
}

lab_guard
for delay in 0 20; do
  lab_defaults
  lab_delay_ms=$delay
  lab_up || { echo "FAIL link-delay: the lab did not come up ($delay ms)"; exit 1; }
  tcp=$(lab_link_rtt 7) && udp=$(lab_link_rtt 7 --dns "pac.$LAB_DOMAIN") || {
    echo "FAIL link-delay: no round trip at $delay ms: $tcp $udp"
    exit 1
  }
  within "TCP connect" "$delay" "${tcp%% *}"
  within "DNS query" "$delay" "${udp%% *}"
  seen+=("$delay: tcp ${tcp%% *} dns ${udp%% *}")
  queue=$(ip netns pids "$LAB_CLIENT_NS" | xargs -r ps -o pid=,args= -p | awk '/link_delay.py/ { print $1 }')
  [ "$(wc -w <<<"$queue")" = "$((delay > 0 ? 1 : 0))" ] || {
    echo "FAIL link-delay: queue programs at $delay ms: '$queue'"
    failures=$((failures + 1))
  }
  lab_down
  for pid in $queue; do
    if kill -0 "$pid" 2>/dev/null; then
      echo "FAIL link-delay: the queue program $pid outlived its lab"
      failures=$((failures + 1))
    fi
  done
done
[ $failures -eq 0 ] || exit 1
echo "PASS link-delay (ms of delay: round trip medians in ms; ${seen[*]})"
