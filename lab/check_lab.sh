#!/usr/bin/env bash
# Checks the lab itself, without our service: from the client namespace, DNS answers for
# the lab's names in both families, an empty answer (not REFUSED) to AAAA for an
# IPv4-only name, nothing for names outside the lab, a DHCPINFORM answered with and
# without option 252 and not at all without a DHCP server, the scripts served over IPv4
# and IPv6, the host name, and no way out; then the IPv6-only lab and IPv6 to the HTTP
# server dropped and refused. First, the DHCP packet module that the probe and the lab's
# own DHCP servers share.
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
# Every address of a name, in the resolver's order.
addresses() { lab_client getent ahosts "$1" | awk '$2 == "STREAM" { print $1 }' | paste -sd' '; }
# open, refuse (a reset) or drop (no answer in 1 s) for TCP to port 80 of an address.
connects() {
  lab_client "$LAB_PYTHON" -c '
import socket, sys
address = sys.argv[1]
s = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET)
s.settimeout(1)
try:
    s.connect((address, 80))
    print("open")
except ConnectionRefusedError:
    print("refuse")
except socket.timeout:
    print("drop")' "$1"
}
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
  dns_records=("v4only.$LAB_DOMAIN 10.213.7.60" "many.$LAB_DOMAIN 10.213.7.61 10.213.7.62")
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
check "AAAA of wpad" "rcode=0 answers=1" probe dns "wpad.$LAB_DOMAIN" AAAA
check "AAAA of an IPv4-only name" "rcode=0 answers=0" probe dns "v4only.$LAB_DOMAIN" AAAA
check "A of a name with two addresses" "rcode=0 answers=2" probe dns "many.$LAB_DOMAIN" A
check "an unknown lab name" "rcode=3 answers=0" probe dns "nosuch.$LAB_DOMAIN" A
check "a name outside the lab" "rcode=5 answers=0" probe dns www.example.com A
check "the resolver, both families" "$LAB_SERVER_IP6 $LAB_SERVER_IP" addresses "wpad.$LAB_DOMAIN"
check "host name" client lab_client hostname
check "FQDN" "client.$LAB_DOMAIN" lab_client hostname -f
check "a served script" "status=200 bytes=$(wc -c <"$LAB_HOME/pac/dns_proxy.pac")" probe http "http://wpad.$LAB_DOMAIN/wpad.dat"
check "a path not served" "status=404 bytes=0" probe http "http://wpad.$LAB_DOMAIN/other"
check "a script over IPv4" "status=200 bytes=$(wc -c <"$LAB_HOME/pac/dns_proxy.pac")" probe http "http://$LAB_SERVER_IP/wpad.dat"
check "a script over IPv6" "status=200 bytes=$(wc -c <"$LAB_HOME/pac/dns_proxy.pac")" probe http "http://[$LAB_SERVER_IP6]/wpad.dat"
check "the client's interfaces" "lab0 lo" interfaces "$LAB_CLIENT_NS"
check "the server's interfaces" "lab0 lo" interfaces "$LAB_SERVER_NS"
check "the server forwards nothing" 0 ip netns exec "$LAB_SERVER_NS" cat /proc/sys/net/ipv4/ip_forward

for blocked in drop refuse; do
  lab_defaults
  wpad_dns=yes
  ipv6_to_http=$blocked
  routes=("/wpad.dat file pac/dns_proxy.pac")
  lab_up || { echo "FAIL lab-self-check: the lab did not come up (IPv6 to HTTP: $blocked)"; exit 1; }
  check "IPv6 to HTTP: $blocked" "$blocked" connects "$LAB_SERVER_IP6"
  check "IPv4 to HTTP beside IPv6 $blocked" open connects "$LAB_SERVER_IP"
done

lab_defaults
lab_families=ipv6
wpad_dns=yes
lab_up || { echo "FAIL lab-self-check: the lab did not come up (IPv6 only)"; exit 1; }
check "IPv6 only: the resolver" "$LAB_SERVER_IP6" addresses "wpad.$LAB_DOMAIN"
check "IPv6 only: no IPv4 but loopback" "" sh -c "ip -4 -n $LAB_CLIENT_NS -br addr | grep -v '^lo '"
check "IPv6 only: the name server" "nameserver $LAB_SERVER_IP6" cat "/etc/netns/$LAB_CLIENT_NS/resolv.conf"

lab_down
check "teardown" "" sh -c "ip netns list | grep -E '^$LAB_ID-' ; ls -d /etc/netns/$LAB_ID-* /tmp/$LAB_ID.* 2>/dev/null"

[ $failures -eq 0 ] && echo "PASS lab-self-check"
[ $failures -eq 0 ]
