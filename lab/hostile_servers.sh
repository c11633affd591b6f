# Servers of the hostile cases that stand in for dnsmasq's DHCP or DNS, for a case's
# case_setup. They run in the server namespace, so the lab's teardown ends them too.

# lab/rogue_dhcp.py answers DHCPINFORM (the case sets dhcp=none, so dnsmasq does not):
# the first transaction badly as MODE says, every later one with option 252 = $wpad_url.
start_rogue_dhcp() {
  lab_srv "$LAB_PYTHON" "$LAB_HOME/rogue_dhcp.py" --mode "$1" --server "$LAB_SERVER_IP" \
    --good-url "$wpad_url" --log "$LAB_RUN_DIR/rogue_dhcp.log" 2>>"$LAB_RUN_DIR/rogue_dhcp.err" &
  lab_wait_for "rogue DHCP server" lab_srv_listens udp 67
}

# lab/silent_dhcp.py takes every DHCP request and answers none (the case sets dhcp=none),
# logging each as dnsmasq would count it.
start_silent_dhcp() {
  lab_srv "$LAB_PYTHON" "$LAB_HOME/silent_dhcp.py" --log "$LAB_RUN_DIR/silent_dhcp.log" \
    2>>"$LAB_RUN_DIR/silent_dhcp.err" &
  lab_wait_for "silent DHCP server" lab_srv_listens udp 67
}

# The client's only name server becomes lab/silent_dns.py, on an address of the server
# that dnsmasq leaves alone: one on the loopback interface, which it never serves.
LAB_SILENT_DNS_IP=$LAB_NET.53
start_silent_dns() {
  lab_srv ip addr add "$LAB_SILENT_DNS_IP/32" dev lo || return 1
  lab_srv "$LAB_PYTHON" "$LAB_HOME/silent_dns.py" --address "$LAB_SILENT_DNS_IP" \
    --log "$LAB_RUN_DIR/silent_dns.log" 2>>"$LAB_RUN_DIR/silent_dns.err" &
  lab_wait_for "silent DNS server" lab_srv_listens udp 53 || return 1
  printf 'nameserver %s\n' "$LAB_SILENT_DNS_IP" >"/etc/netns/$LAB_CLIENT_NS/resolv.conf"
}
