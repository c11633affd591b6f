# The lab network, sourced by the case runner and the demo.
#
# Two namespaces joined by one veth pair and nothing else: the server (dnsmasq for DNS and
# DHCP, our HTTP server for the scripts) and the client, which has no interface outside
# the lab, so its DHCP broadcasts and DNS queries reach the server namespace only. Both
# have IPv4 and IPv6 (a ULA prefix) unless a case takes one away.
# Names carry the owner's pid (psl-<pid>-...), so parallel runs never collide and a run
# can tell the leftovers of a dead one from those of a live one.

LAB_HOME=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$LAB_HOME/link_delay.sh"
source "$LAB_HOME/lab_certs.sh"
source "$LAB_HOME/real_root.sh"
LAB_PYTHON=/usr/bin/python3 # Debian's, whatever python3 comes first on PATH
LAB_NET=10.213.7
LAB_SERVER_IP=$LAB_NET.1
LAB_CLIENT_IP=$LAB_NET.2
LAB_NET6=fd00:213:7
LAB_SERVER_IP6=$LAB_NET6::1
LAB_CLIENT_IP6=$LAB_NET6::2
LAB_DOMAIN=lab.test
LAB_IF=lab0

LAB_ID=psl-$$
LAB_SERVER_NS=$LAB_ID-srv
LAB_CLIENT_NS=$LAB_ID-cli
LAB_RUN_DIR=

# What a case may set before lab_up; lab_defaults gives the plain network.
lab_defaults() {
  dhcp=none                # none | without-wpad | wpad
  wpad_url=http://pac.$LAB_DOMAIN/dhcp.pac
  wpad_dns=no              # yes: wpad.<domain> resolves to the server
  lab_families=dual        # dual | ipv4 | ipv6: the addresses of both namespaces
  dns_records=()           # "name address..." lines beyond pac.<domain> and the client
  ipv6_to_http=open        # open | drop | refuse: TCP to the HTTP server over IPv6
  client_fqdn=client.$LAB_DOMAIN
  routes=()                # "PATH BEHAVIOUR ARG..." for the HTTP server (lab/httpd.py)
  dnsmasq_extra=()         # more dnsmasq options, as they are
  lab_delay_ms=0           # ms added to each round trip (lab/link_delay.sh)
  https=no                 # yes: the TLS servers of lab_certs.sh beside port 80
}

# The network a case file sets up, its expectations of the passes ignored (the benchmarks
# use the cases' networks only). Usage: lab_case_network CASE_NAME
lab_case_network() {
  expect_pass() { :; }
  expect_fetches() { :; }
  expect_trace() { :; }
  source "$(dirname "${BASH_SOURCE[0]}")/cases/$1.case"
}

lab_log() { echo "lab: $*" >&2; }

# Removes one lab's namespaces, processes and files; safe to run on a half-built or
# already removed lab.
lab_remove() {
  local id=$1 ns pids
  for ns in "$id-cli" "$id-srv"; do
    if [ -e "/run/netns/$ns" ]; then
      pids=$(ip netns pids "$ns" 2>/dev/null)
      if [ -n "$pids" ]; then
        kill -TERM $pids 2>/dev/null
        for _ in 1 2 3 4 5 6 7 8 9 10; do
          pids=$(ip netns pids "$ns" 2>/dev/null)
          [ -z "$pids" ] && break
          sleep 0.05
        done
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
      fi
      ip netns del "$ns" 2>/dev/null
    fi
    rm -rf "/etc/netns/$ns"
  done
  rm -rf /tmp/"$id".*
}

# A crashed or killed run leaves its namespaces behind; the pid in their name tells.
lab_sweep_leftovers() {
  local ns pid
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}') $(ls /etc/netns 2>/dev/null); do
    [[ $ns =~ ^psl-([0-9]+)-(srv|cli)$ ]] || continue
    pid=${BASH_REMATCH[1]}
    [ "$pid" = "$$" ] && continue
    kill -0 "$pid" 2>/dev/null && continue
    lab_remove "psl-$pid"
  done
  for ns in /tmp/psl-*.*; do
    [[ $ns =~ ^/tmp/psl-([0-9]+)\. ]] || continue
    kill -0 "${BASH_REMATCH[1]}" 2>/dev/null || rm -rf "$ns"
  done
}

lab_down() {
  lab_remove "$LAB_ID"
}

# Sets the traps: the lab goes away on every way out of the calling shell.
lab_guard() {
  trap lab_down EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

lab_srv() { ip netns exec "$LAB_SERVER_NS" "$@"; }

lab_wait_for() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.02
  done
  lab_log "$what did not come up"
  return 1
}

lab_up() {
  local missing
  missing=$(lab_root_missing) || { lab_log "cannot run here: $missing"; return 1; }
  lab_sweep_leftovers
  lab_down
  LAB_RUN_DIR=$(mktemp -d "/tmp/$LAB_ID.XXXXXX") || return 1

  ip netns add "$LAB_SERVER_NS" || return 1
  ip netns add "$LAB_CLIENT_NS" || return 1
  lab_addresses || return 1
  # Created inside the server namespace, the pair never touches the host's namespace.
  lab_srv ip link add "$LAB_IF" type veth peer name "$LAB_IF" netns "$LAB_CLIENT_NS" || return 1
  lab_add_addresses "$LAB_SERVER_NS" "$LAB_SERVER_IP" "$LAB_SERVER_IP6" || return 1
  lab_add_addresses "$LAB_CLIENT_NS" "$LAB_CLIENT_IP" "$LAB_CLIENT_IP6" || return 1
  lab_srv ip link set lo up
  lab_srv ip link set "$LAB_IF" up
  ip -n "$LAB_CLIENT_NS" link set lo up
  ip -n "$LAB_CLIENT_NS" link set "$LAB_IF" up
  # The server forwards nothing, so these routes end in the lab; they give the client's
  # addresses the default routes a real host has.
  if [ -n "$LAB_SERVER_IP" ]; then ip -n "$LAB_CLIENT_NS" route add default via "$LAB_SERVER_IP" || return 1; fi
  if [ -n "$LAB_SERVER_IP6" ]; then ip -6 -n "$LAB_CLIENT_NS" route add default via "$LAB_SERVER_IP6" || return 1; fi
  lab_block_ipv6_to_http || return 1

  lab_write_client_files || return 1
  lab_start_dnsmasq || return 1
  lab_start_httpd || return 1
  if [ "$https" = yes ]; then lab_start_https || return 1; fi
  lab_link_delay_up || return 1
}

# The lab's addresses for lab_families; those of a family the lab has not are empty. The
# name server is asked over IPv4 where there is IPv4, as a DHCP-configured host does.
lab_addresses() {
  LAB_SERVER_IP=$LAB_NET.1 LAB_CLIENT_IP=$LAB_NET.2
  LAB_SERVER_IP6=$LAB_NET6::1 LAB_CLIENT_IP6=$LAB_NET6::2
  case $lab_families in
    dual) ;;
    ipv4) LAB_SERVER_IP6= LAB_CLIENT_IP6= ;;
    ipv6) LAB_SERVER_IP= LAB_CLIENT_IP= ;;
    *) lab_log "unknown lab_families '$lab_families'"; return 1 ;;
  esac
  LAB_NAME_SERVER=${LAB_SERVER_IP:-$LAB_SERVER_IP6}
}

# Usage: lab_add_addresses NAMESPACE IPV4 IPV6 (either may be empty)
lab_add_addresses() {
  local ns=$1 v4=$2 v6=$3
  if [ -n "$v4" ]; then ip -n "$ns" addr add "$v4/24" dev "$LAB_IF" || return 1; fi
  # Usable at once, as on a link long up: no duplicate detection to wait for.
  if [ -n "$v6" ]; then ip -n "$ns" addr add "$v6/64" dev "$LAB_IF" nodad || return 1; fi
}

# IPv6 to the HTTP server lost without a word, or refused at once (a reset), in the
# server namespace; IPv4 and DNS are left as they are.
lab_block_ipv6_to_http() {
  case $ipv6_to_http in
    open) ;;
    drop) lab_srv ip6tables -A INPUT -i "$LAB_IF" -p tcp --dport 80 -j DROP ;;
    refuse) lab_srv ip6tables -A INPUT -i "$LAB_IF" -p tcp --dport 80 -j REJECT --reject-with tcp-reset ;;
    *) lab_log "unknown ipv6_to_http '$ipv6_to_http'"; return 1 ;;
  esac
}

# A name's records for dnsmasq, one address each (a name may have many).
lab_host_records() {
  local name=$1 address
  shift
  for address in "$@"; do echo "--host-record=$name,$address"; done
}

# The client's resolv.conf and hosts. A case may also set client_search="DOMAIN ..." (the
# resolver's search line, none unless set) and client_hosts=("ADDRESS NAME ..." ...) (lines
# added to the hosts file).
lab_write_client_files() {
  local etc=/etc/netns/$LAB_CLIENT_NS
  mkdir -p "$etc" || return 1
  {
    printf 'nameserver %s\n' "$LAB_NAME_SERVER"
    if [ -n "${client_search-}" ]; then printf 'search %s\n' "$client_search"; fi
  } >"$etc/resolv.conf" || return 1
  {
    printf '127.0.0.1 localhost\n%s %s %s\n' "${LAB_CLIENT_IP:-$LAB_CLIENT_IP6}" "$client_fqdn" "${client_fqdn%%.*}"
    if [ -n "$LAB_CLIENT_IP" ] && [ -n "$LAB_CLIENT_IP6" ]; then
      printf '%s %s %s\n' "$LAB_CLIENT_IP6" "$client_fqdn" "${client_fqdn%%.*}"
    fi
    if [ -n "${client_hosts+set}" ]; then printf '%s\n' "${client_hosts[@]}"; fi
  } >"$etc/hosts"
}

lab_start_dnsmasq() {
  local args=(
    --keep-in-foreground --conf-file=/dev/null --pid-file="$LAB_RUN_DIR/dnsmasq.pid"
    --interface="$LAB_IF" --bind-interfaces --except-interface=lo
    --no-resolv --no-hosts --local="/$LAB_DOMAIN/" --domain="$LAB_DOMAIN"
    --log-facility="$LAB_RUN_DIR/dnsmasq.log" --log-queries --log-dhcp
    --dhcp-leasefile="$LAB_RUN_DIR/dnsmasq.leases"
  )
  local record
  mapfile -t -O ${#args[@]} args < <(
    lab_host_records "pac.$LAB_DOMAIN" $LAB_SERVER_IP $LAB_SERVER_IP6
    lab_host_records "$client_fqdn" $LAB_CLIENT_IP $LAB_CLIENT_IP6
    [ "$wpad_dns" = yes ] && lab_host_records "wpad.$LAB_DOMAIN" $LAB_SERVER_IP $LAB_SERVER_IP6
    for record in "${dns_records[@]}"; do lab_host_records $record; done
  )
  case $dhcp in
    none) ;;
    without-wpad) args+=(--dhcp-range="$LAB_NET.0,static,255.255.255.0" --dhcp-authoritative) ;;
    wpad) args+=(--dhcp-range="$LAB_NET.0,static,255.255.255.0" --dhcp-authoritative
      --dhcp-option="252,$wpad_url") ;;
    *) lab_log "unknown dhcp mode '$dhcp'"; return 1 ;;
  esac
  args+=("${dnsmasq_extra[@]}")
  lab_srv dnsmasq "${args[@]}" 2>>"$LAB_RUN_DIR/dnsmasq.log" &
  lab_wait_for dnsmasq lab_srv_listens udp 53 || return 1
  if [ "$dhcp" != none ]; then lab_wait_for "dnsmasq DHCP" lab_srv_listens udp 67 || return 1; fi
}

lab_srv_listens() {
  local proto=$1 port=$2
  lab_srv ss -H -ln --"$proto" "sport = :$port" 2>/dev/null | grep -q .
}

lab_start_httpd() {
  local route address
  : >"$LAB_RUN_DIR/routes"
  for route in "${routes[@]}"; do echo "$route" >>"$LAB_RUN_DIR/routes"; done
  local addresses=()
  for address in $LAB_SERVER_IP $LAB_SERVER_IP6; do addresses+=(--address "$address"); done
  lab_srv "$LAB_PYTHON" "$LAB_HOME/httpd.py" "${addresses[@]}" --port 80 \
    --root "$LAB_HOME" --routes "$LAB_RUN_DIR/routes" --log "$LAB_RUN_DIR/http.log" \
    2>>"$LAB_RUN_DIR/httpd.err" &
  lab_wait_for "HTTP server" lab_srv_listens tcp 80
}

# One server per certificate of lab_certs.sh, the same routes and log as port 80's.
lab_start_https() {
  local entry port cert address
  lab_make_certs "$LAB_RUN_DIR/certs" || { lab_log "openssl made no certificates"; return 1; }
  for entry in "${LAB_TLS_PORTS[@]}"; do
    read -r port cert <<<"$entry"
    local addresses=()
    for address in $LAB_SERVER_IP $LAB_SERVER_IP6; do addresses+=(--address "$address"); done
    lab_srv "$LAB_PYTHON" "$LAB_HOME/httpd.py" "${addresses[@]}" --port "$port" \
      --tls "$LAB_RUN_DIR/certs/$cert.crt" "$LAB_RUN_DIR/certs/$cert.key" \
      --root "$LAB_HOME" --routes "$LAB_RUN_DIR/routes" --log "$LAB_RUN_DIR/http.log" \
      2>>"$LAB_RUN_DIR/httpd.err" &
    lab_wait_for "HTTPS server on $port" lab_srv_listens tcp "$port" || return 1
  done
}

# Where DHCP clients keep their leases. The client namespace shares this machine's files,
# so its leases are hidden there: an option 252 the host once got must not answer a case.
LAB_LEASE_DIRS="/var/lib/dhcp /var/lib/dhclient /var/lib/NetworkManager"

# The CA bundle libcurl reads by default (curl-config --ca): in the client's mount
# namespace the lab's CA alone, so the machine trusts nothing of the lab and the client
# nothing else. The download child may read all of /etc.
LAB_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt

# Runs a command on the client: its own UTS namespace for the lab's host name, the lab's
# resolv.conf and hosts through /etc/netns, and in the mount namespace that `ip netns
# exec` makes, empty lease directories and, with HTTPS, the lab's CA as the CA bundle.
lab_client() {
  local ca=
  [ "$https" = yes ] && ca=$LAB_RUN_DIR/certs/ca.crt
  ip netns exec "$LAB_CLIENT_NS" unshare --uts /bin/sh -c '
    hostname "$0" || exit 1
    for d in '"$LAB_LEASE_DIRS"'; do
      if [ -d "$d" ]; then mount -t tmpfs -o size=64k,mode=755 lab-no-leases "$d" || exit 1; fi
    done
    if [ -n "'"$ca"'" ]; then mount --bind "'"$ca"'" '"$LAB_CA_BUNDLE"' || exit 1; fi
    exec "$@"' "${client_fqdn%%.*}" "$@"
}
