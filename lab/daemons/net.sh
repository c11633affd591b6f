# shellcheck shell=bash
# The network of the daemon cases, sourced by lab/daemons/run_case.sh.
#
# Three namespaces, named with the owner's pid as lab/lab.sh names its own (psd-<pid>-...),
# dual-stack as lab/lab.sh's (IPv6 set statically, whatever DHCP does for IPv4):
#   srv  10.213.9.1, fd00:213:9::1 on a bridge: the DNS (dnsmasq, DNS only), the HTTP
#        server, the DHCP server of the case
#   sr2  10.213.9.3, fd00:213:9::3: a second DHCP server, for the cases with two on the link
#   cli  10.213.9.2 (static or by DHCP), fd00:213:9::2: the tool and the DHCP client daemon
#        of the case, in a mount namespace of its own (tmpfs on /run and /var/lib, /etc an
#        overlay, /sys read-only) and a UTS one
# The bridge joins the three and nothing else, so no packet leaves them.

DL_HOME=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
LAB_HOME=$(cd "$DL_HOME/.." && pwd)
DL_PYTHON=/usr/bin/python3
DL_NET=10.213.9
DL_SERVER_IP=$DL_NET.1
DL_CLIENT_IP=$DL_NET.2
DL_SECOND_IP=$DL_NET.3
DL_NET6=fd00:213:9
DL_SERVER_IP6=$DL_NET6::1
DL_CLIENT_IP6=$DL_NET6::2
DL_SECOND_IP6=$DL_NET6::3
DL_CLIENT_MAC=02:00:0a:d5:09:02
DL_DOMAIN=lab.test
DL_IF=lab0
DL_BRIDGE=labbr

DL_ID=psd-$$
DL_SRV=$DL_ID-srv
DL_SR2=$DL_ID-sr2
DL_CLI=$DL_ID-cli
DL_RUN=
DL_HOLDER= # the process that keeps the client's mount and UTS namespaces

dl_log() { echo "lab daemons: $*" >&2; }
# For a start_* function: the case is skipped (status 77), and why.
dl_skip() { echo "$*" >"$DL_RUN/skip"; return 77; }
# Skips the case when this machine lacks the daemon. Usage: dl_need COMMAND [GROUP], GROUP
# the ensure-packages group that has it (daemons unless given).
dl_need() { command -v "$1" >/dev/null || dl_skip "$1 is not installed (tools/ensure-packages ${2:-daemons})"; }

# Removes one run's namespaces, processes and files; safe on a half-built or gone one.
dl_remove() {
  local id=$1 ns pids
  for ns in "$id-cli" "$id-sr2" "$id-srv"; do
    [ -e "/run/netns/$ns" ] || continue
    pids=$(ip netns pids "$ns" 2>/dev/null)
    if [ -n "$pids" ]; then
      kill -TERM $pids 2>/dev/null
      for _ in $(seq 40); do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -z "$pids" ] && break
        sleep 0.05
      done
      [ -n "$pids" ] && kill -KILL $pids 2>/dev/null && sleep 0.1
    fi
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf /tmp/"$id".*
}

# A killed run leaves its namespaces behind; the pid in their names tells.
dl_sweep_leftovers() {
  local ns f
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}'); do
    [[ $ns =~ ^psd-([0-9]+)-(srv|sr2|cli)$ ]] || continue
    [ "${BASH_REMATCH[1]}" = "$$" ] && continue
    kill -0 "${BASH_REMATCH[1]}" 2>/dev/null || dl_remove "psd-${BASH_REMATCH[1]}"
  done
  for f in /tmp/psd-*.*; do
    [[ $f =~ ^/tmp/psd-([0-9]+)\. ]] || continue
    kill -0 "${BASH_REMATCH[1]}" 2>/dev/null || rm -rf "$f"
  done
}

dl_down() { dl_remove "$DL_ID"; }

dl_guard() {
  trap dl_down EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

dl_srv() { ip netns exec "$DL_SRV" "$@"; }
dl_sr2() { ip netns exec "$DL_SR2" "$@"; }
# In the client's namespaces: network, mount (its private /run, /var/lib, /etc) and UTS.
dl_cli() { nsenter -t "$DL_HOLDER" -n -m -u -- "$@"; }

dl_wait_for() {
  local what=$1 tries=$2
  shift 2
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.05
  done
  dl_log "$what did not come up"
  return 1
}

dl_listens() {
  local run=$1 proto=$2 port=$3
  $run ss -H -ln --"$proto" "sport = :$port" 2>/dev/null | grep -q .
}

# client_address: static (the address is set, as on a host the tool asks by DHCPINFORM)
# or dhcp (the case's client daemon takes a lease).
dl_up() {
  local client_address=$1
  dl_sweep_leftovers
  dl_down
  DL_RUN=$(mktemp -d "/tmp/$DL_ID.XXXXXX") || return 1
  chmod 755 "$DL_RUN"

  ip netns add "$DL_SRV" && ip netns add "$DL_SR2" && ip netns add "$DL_CLI" || return 1
  dl_srv ip link set lo up
  dl_srv ip link add "$DL_BRIDGE" type bridge stp_state 0 forward_delay 0 || return 1
  # Made inside the server namespace, the pairs never touch the host's namespace.
  dl_srv ip link add cli0 type veth peer name "$DL_IF" netns "$DL_CLI" || return 1
  dl_srv ip link add sr20 type veth peer name "$DL_IF" netns "$DL_SR2" || return 1
  dl_srv ip link set cli0 master "$DL_BRIDGE"
  dl_srv ip link set sr20 master "$DL_BRIDGE"
  dl_srv ip addr add "$DL_SERVER_IP/24" dev "$DL_BRIDGE"
  # No duplicate detection to wait for, as on a link long up.
  dl_srv ip addr add "$DL_SERVER_IP6/64" dev "$DL_BRIDGE" nodad
  dl_srv ip link set cli0 up
  dl_srv ip link set sr20 up
  dl_srv ip link set "$DL_BRIDGE" up
  dl_sr2 ip link set lo up
  dl_sr2 ip addr add "$DL_SECOND_IP/24" dev "$DL_IF"
  dl_sr2 ip addr add "$DL_SECOND_IP6/64" dev "$DL_IF" nodad
  dl_sr2 ip link set "$DL_IF" up
  ip -n "$DL_CLI" link set lo up
  # Addresses a daemon sets are usable at once too.
  ip netns exec "$DL_CLI" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf."$DL_IF".accept_dad=0 || return 1
  ip -n "$DL_CLI" link set "$DL_IF" address "$DL_CLIENT_MAC"
  if [ "$client_address" = static ]; then
    ip -n "$DL_CLI" addr add "$DL_CLIENT_IP/24" dev "$DL_IF"
    ip -n "$DL_CLI" link set "$DL_IF" up
    ip -n "$DL_CLI" route add default via "$DL_SERVER_IP"
    dl_client_ipv6 || return 1
  fi
  dl_client_namespaces || return 1
  dl_start_dns || return 1
  dl_start_httpd
}

# The client's IPv6 address and default route; with a DHCP client daemon, once it has its
# lease: NetworkManager takes no interface that is already configured (its profile sets
# the same address itself).
dl_client_ipv6() {
  if ! ip -n "$DL_CLI" -6 addr show dev "$DL_IF" | grep -q "inet6 $DL_CLIENT_IP6/"; then
    ip -n "$DL_CLI" addr add "$DL_CLIENT_IP6/64" dev "$DL_IF" nodad || return 1
  fi
  ip -6 -n "$DL_CLI" route replace default via "$DL_SERVER_IP6"
}

# The client's mount namespace: what its daemon writes stays in it, what the host keeps
# (its own leases, its /etc) is out of sight or unchanged. /sys is read-only, which tells
# networkd and NetworkManager that no udev manages the devices.
dl_client_namespaces() {
  local d dirs=
  mkdir -p "$DL_RUN/etc-upper" "$DL_RUN/etc-work" || return 1
  # The daemons' state directories, empty, with the modes their packages gave them here
  # (NetworkManager's is root's only).
  for d in dhcp dhcpcd NetworkManager dbus; do
    dirs="$dirs $d:$(stat -c %a "/var/lib/$d" 2>/dev/null || echo 755)"
  done
  ip netns exec "$DL_CLI" unshare --mount --uts --propagation private /bin/sh -c '
    mount -t tmpfs -o mode=755 lab-run /run &&
    mount -t tmpfs -o mode=755 lab-var-lib /var/lib &&
    for d in $1; do mkdir -m "${d#*:}" "/var/lib/${d%:*}" || exit 1; done &&
    mount -t overlay -o "lowerdir=/etc,upperdir=$0/etc-upper,workdir=$0/etc-work" lab-etc /etc &&
    mount -o remount,bind,ro /sys &&
    hostname client && echo client >/etc/hostname || exit 1
    exec sleep 100000' "$DL_RUN" "$dirs" 2>>"$DL_RUN/client-ns.err" &
  DL_HOLDER=$!
  dl_wait_for "the client namespaces" 40 dl_holder_ready || return 1
  dl_cli sh -c "
    printf 'nameserver %s\nsearch %s\n' '$DL_SERVER_IP' '$DL_DOMAIN' >/etc/resolv.conf &&
    printf '127.0.0.1 localhost\n%s client.%s client\n%s client.%s client\n' '$DL_CLIENT_IP' '$DL_DOMAIN' '$DL_CLIENT_IP6' '$DL_DOMAIN' >/etc/hosts &&
    printf '0123456789abcdef0123456789abcdef\n' >/etc/machine-id"
}

dl_holder_ready() {
  [ "$(nsenter -t "$DL_HOLDER" -u hostname 2>/dev/null)" = client ] &&
    [ "$(readlink "/proc/$DL_HOLDER/exe")" = "$(readlink -f /bin/sleep)" ]
}

# DNS for lab.test only, so a failed DHCP search ends in a quick NXDOMAIN for wpad.
dl_start_dns() {
  dl_srv dnsmasq --keep-in-foreground --conf-file=/dev/null --pid-file="$DL_RUN/dns.pid" \
    --interface="$DL_BRIDGE" --bind-interfaces --except-interface=lo --no-resolv --no-hosts \
    --local="/$DL_DOMAIN/" --domain="$DL_DOMAIN" --log-facility="$DL_RUN/dns.log" --log-queries \
    --host-record="pac.$DL_DOMAIN,$DL_SERVER_IP,$DL_SERVER_IP6" \
    --host-record="client.$DL_DOMAIN,$DL_CLIENT_IP,$DL_CLIENT_IP6" \
    2>>"$DL_RUN/dns.log" &
  dl_wait_for "the DNS server" 60 dl_listens dl_srv udp 53
}

# Every path in DL_PATHS serves the lab's script; anything else is 404 and logged.
dl_start_httpd() {
  local p
  : >"$DL_RUN/routes"
  for p in "${DL_PATHS[@]}"; do echo "$p file pac/daemons.pac" >>"$DL_RUN/routes"; done
  for p in "${DL_ROUTES[@]}"; do echo "$p" >>"$DL_RUN/routes"; done
  dl_srv "$DL_PYTHON" "$LAB_HOME/httpd.py" --address "$DL_SERVER_IP" --address "$DL_SERVER_IP6" \
    --port 80 --root "$DL_HOME" \
    --routes "$DL_RUN/routes" --log "$DL_RUN/http.log" 2>>"$DL_RUN/httpd.err" &
  dl_wait_for "the HTTP server" 60 dl_listens dl_srv tcp 80
}
