#!/usr/bin/env bash
# Checks the lab itself, without our service: from the client namespace, DNS answers for
# the lab's names, an empty answer (not REFUSED) to AAAA for an IPv4-only name, nothing
# for names outside the lab, a DHCPINFORM answered with and without option 252 and not
# at all without a DHCP server, the scripts served, the host name, and no way out; first,
# the DHCP packet module that the probe and the lab's own DHCP servers share.
set -u
source "$(dirname "$0")/lab.sh"

failures=0
check() {
  local what=$1 want=$2 got
  shift 2
  got=$("$@" 2>&1)
  if [ "$got" != "$want" ]; then
    echo "FAIL lab-self-check: $what: expected '$want', got '$got'"
    failures=$((failures + 1))
  fi
}
probe() { lab_client "$LAB_PYTHON" "$LAB_HOME/probe.py" "$@"; }
resolve() { lab_client getent hosts "$1" | tr -s ' '; }
interfaces() { ip -n "$1" -br link | awk '{ sub(/@.*/, "", $1); print $1 }' | sort | paste -sd' '; }

if ! out=$("$LAB_PYTHON" "$LAB_HOME/dhcp_packet_test.py" 2>&1); then
  echo "FAIL lab-self-check: the DHCP packet module:"
  sed 's/^/    /' <<<"$out"
  failures=$((failures + 1))
fi

lab_guard
for mode in wpad without-wpad none; do
  lab_defaults
  dhcp=$mode
  wpad_dns=yes
  routes=("/wpad.dat file pac/dns_proxy.pac")
  lab_up || { echo "FAIL lab-self-check: the lab did not come up ($mode)"; exit 1; }
  case $mode in
    wpad) check "DHCPINFORM" "wpad=$wpad_url" probe inform "$LAB_CLIENT_IP" ;;
    without-wpad) check "DHCPINFORM without 252" ack-without-wpad probe inform "$LAB_CLIENT_IP" ;;
    none) check "DHCPINFORM without a server" no-answer probe inform "$LAB_CLIENT_IP" ;;
  esac
done
# The DHCP-less lab of the last round stays up for the rest.

check "A of wpad" "rcode=0 answers=1" probe dns "wpad.$LAB_DOMAIN" A
check "AAAA of an IPv4-only name" "rcode=0 answers=0" probe dns "wpad.$LAB_DOMAIN" AAAA
check "an unknown lab name" "rcode=3 answers=0" probe dns "nosuch.$LAB_DOMAIN" A
check "a name outside the lab" "rcode=5 answers=0" probe dns www.example.com A
check "the resolver" "$LAB_SERVER_IP wpad.$LAB_DOMAIN" resolve "wpad.$LAB_DOMAIN"
check "host name" client lab_client hostname
check "FQDN" "client.$LAB_DOMAIN" lab_client hostname -f
check "a served script" "status=200 bytes=$(wc -c <"$LAB_HOME/pac/dns_proxy.pac")" probe http "http://wpad.$LAB_DOMAIN/wpad.dat"
check "a path not served" "status=404 bytes=0" probe http "http://wpad.$LAB_DOMAIN/other"
check "the client's interfaces" "lab0 lo" interfaces "$LAB_CLIENT_NS"
check "the server's interfaces" "lab0 lo" interfaces "$LAB_SERVER_NS"
check "the server forwards nothing" 0 ip netns exec "$LAB_SERVER_NS" cat /proc/sys/net/ipv4/ip_forward

lab_down
check "teardown" "" sh -c "ip netns list | grep -E '^$LAB_ID-' ; ls -d /etc/netns/$LAB_ID-* /tmp/$LAB_ID.* 2>/dev/null"

[ $failures -eq 0 ] && echo "PASS lab-self-check"
[ $failures -eq 0 ]
