# shellcheck shell=bash
# The DHCP servers of the daemon cases, each started in a server namespace with option 252
# set to $wpad_url, ended as $wpad_end says: plain, nul (a trailing NUL) or lf (a trailing
# line feed). Sourced by run_case.sh after net.sh. Each logs to $DL_RUN/<server>.log.

DL_POOL_FIRST=$DL_NET.100
DL_POOL_LAST=$DL_NET.110

# The option's bytes as aa:bb:..., the way the three servers take a raw value.
dl_wpad_hex() {
  local bytes
  bytes=$(printf '%s' "$wpad_url" | od -An -v -tx1 | tr -s ' \n' ' ')
  case $wpad_end in
    nul) bytes="$bytes 00" ;;
    lf) bytes="$bytes 0a" ;;
  esac
  echo $bytes | tr ' ' ':'
}

# dnsmasq as DHCP server only (the DNS is another dnsmasq). with_wpad=no leaves 252 out.
start_dnsmasq_dhcp() {
  local with_wpad=${1:-yes} args
  args=(--keep-in-foreground --conf-file=/dev/null --pid-file="$DL_RUN/dnsmasq-dhcp.pid" --port=0
    --interface="$DL_BRIDGE" --bind-interfaces --except-interface=lo
    --log-facility="$DL_RUN/dnsmasq-dhcp.log" --log-dhcp --dhcp-leasefile="$DL_RUN/dnsmasq-dhcp.leases"
    --dhcp-range="$DL_POOL_FIRST,$DL_POOL_LAST,255.255.255.0,10m" --dhcp-authoritative
    --dhcp-host="$DL_CLIENT_MAC,$DL_CLIENT_IP" --domain="$DL_DOMAIN"
    --dhcp-option=3,"$DL_SERVER_IP" --dhcp-option=6,"$DL_SERVER_IP")
  if [ "$with_wpad" = yes ]; then
    if [ "$wpad_end" = plain ]; then args+=(--dhcp-option="252,$wpad_url"); else
      args+=(--dhcp-option="252,$(dl_wpad_hex)"); fi
  fi
  dl_srv dnsmasq "${args[@]}" 2>>"$DL_RUN/dnsmasq-dhcp.log" &
  dl_wait_for "dnsmasq's DHCP" 60 dl_listens dl_srv udp 67
}

# ISC dhcpd answers DHCPINFORM only on a subnet it is authoritative for. WHERE: srv (on the
# bridge) or sr2 (the second server's namespace).
start_dhcpd() {
  local where=${1:-srv} conf=$DL_RUN/dhcpd.conf wpad run=dl_srv dev=$DL_BRIDGE
  [ "$where" = sr2 ] && run=dl_sr2 dev=$DL_IF
  dl_need dhcpd || return
  if [ "$wpad_end" = plain ]; then
    wpad="option wpad code 252 = text;"$'\n'"option wpad \"$wpad_url\";"
  else
    wpad="option wpad code 252 = string;"$'\n'"option wpad $(dl_wpad_hex);"
  fi
  cat >"$conf" <<EOF
authoritative;
default-lease-time 600;
max-lease-time 600;
ddns-update-style none;
$wpad
subnet $DL_NET.0 netmask 255.255.255.0 {
  range $DL_POOL_FIRST $DL_POOL_LAST;
  option routers $DL_SERVER_IP;
  option domain-name-servers $DL_SERVER_IP;
  option domain-name "$DL_DOMAIN";
}
EOF
  : >"$DL_RUN/dhcpd.leases"
  $run dhcpd -4 -d -cf "$conf" -lf "$DL_RUN/dhcpd.leases" -pf "$DL_RUN/dhcpd.pid" "$dev" \
    >>"$DL_RUN/dhcpd.log" 2>&1 &
  dl_wait_for "ISC dhcpd" 100 dl_listens $run udp 67
}

# Kea needs a subnet4 that holds the client, and keeps a string option's trailing NUL
# only as raw bytes, so the option is always given as hex.
start_kea() {
  local conf=$DL_RUN/kea-dhcp4.conf
  dl_need kea-dhcp4 || return
  cat >"$conf" <<EOF
{ "Dhcp4": {
  "interfaces-config": { "interfaces": [ "$DL_BRIDGE" ], "dhcp-socket-type": "raw" },
  "lease-database": { "type": "memfile", "persist": false },
  "valid-lifetime": 600,
  "option-def": [ { "name": "wpad", "code": 252, "type": "binary" } ],
  "subnet4": [ {
    "id": 1, "subnet": "$DL_NET.0/24",
    "pools": [ { "pool": "$DL_POOL_FIRST - $DL_POOL_LAST" } ],
    "option-data": [
      { "name": "routers", "data": "$DL_SERVER_IP" },
      { "name": "domain-name-servers", "data": "$DL_SERVER_IP" },
      { "name": "domain-name", "data": "$DL_DOMAIN" },
      { "name": "wpad", "code": 252, "csv-format": false, "data": "$(dl_wpad_hex | tr -d :)" } ] } ],
  "loggers": [ { "name": "kea-dhcp4", "severity": "DEBUG", "debuglevel": 40,
    "output_options": [ { "output": "$DL_RUN/kea-dhcp4.log" } ] } ] } }
EOF
  # Kea 2.6.3 (Debian 13) writes its log only below KEA_LOG_FILE_DIR, /var/log/kea unless told.
  KEA_LOG_FILE_DIR=$DL_RUN KEA_LOCKFILE_DIR=$DL_RUN KEA_PIDFILE_DIR=$DL_RUN dl_srv kea-dhcp4 -c "$conf" \
    >>"$DL_RUN/kea-dhcp4.out" 2>&1 &
  dl_wait_for "Kea" 100 dl_kea_ready
}

# Kea's raw socket shows in ss only as a packet socket: its log tells when it serves.
dl_kea_ready() { grep -q 'DHCP4_STARTED' "$DL_RUN/kea-dhcp4.log" 2>/dev/null; }

# Our scripted server (scripted_dhcp.py) in the second server's namespace, or in the
# first with where=srv.
start_scripted_dhcp() {
  local mode=$1 where=${2:-sr2} run ip
  if [ "$where" = srv ]; then run=dl_srv ip=$DL_SERVER_IP; else run=dl_sr2 ip=$DL_SECOND_IP; fi
  $run "$DL_PYTHON" "$DL_HOME/scripted_dhcp.py" --mode "$mode" --server "$ip" --url "$wpad_url" \
    --delay-ms "${scripted_delay_ms:-0}" --log "$DL_RUN/scripted-dhcp-$mode.log" \
    2>>"$DL_RUN/scripted-dhcp-$mode.err" &
  dl_wait_for "the scripted DHCP server" 60 dl_listens "$run" udp 67
}

# After a lease was taken: the server goes away, so a DHCPINFORM gets no answer and only
# what the client daemon kept can tell the URL.
stop_dnsmasq_dhcp() {
  local pid
  pid=$(cat "$DL_RUN/dnsmasq-dhcp.pid") || return 1
  kill "$pid" && dl_wait_for "dnsmasq's end" 40 dl_gone "$pid"
}
dl_gone() { ! kill -0 "$1" 2>/dev/null; }
