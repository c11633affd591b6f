# shellcheck shell=bash
# The LAN's own name services, for the cases that show the service never asks them: a
# rogue on the server answering for the WPAD names (avahi publishing them over mDNS, nmbd
# answering a NetBIOS name query) and, on the client, the daemons that its name service
# switch reaches them through (avahi for nss-mdns, winbindd for nss-wins). Sourced by
# run_case.sh after net.sh. Every daemon runs in a mount namespace of its own (or the
# client's), so its /run, /var/lib and configuration stay there.

# The client's hosts line, and the address of a name as its C library gives it.
dl_client_nsswitch() {
  dl_cli sh -c "sed -i '/^hosts:/d' /etc/nsswitch.conf && echo 'hosts: $1' >>/etc/nsswitch.conf"
}
dl_client_resolves() { dl_cli getent hosts "$1" 2>/dev/null | awk '{print $1; exit}'; }

# In a server's network namespace (dl_srv or dl_sr2), with a private /run, /var/lib,
# /var/cache and /etc of its own (an overlay on the machine's).
# Usage: dl_private dl_srv|dl_sr2 NAME COMMAND...
dl_private() {
  local run=$1 name=$2
  shift 2
  mkdir -p "$DL_RUN/$name/etc-upper" "$DL_RUN/$name/etc-work" || return 1
  $run unshare --mount --propagation private /bin/sh -c '
    mount -t tmpfs -o mode=755 lab-run /run &&
    mount -t tmpfs -o mode=755 lab-var-lib /var/lib &&
    mount -t tmpfs -o mode=755 lab-var-cache /var/cache &&
    mount -t overlay -o "lowerdir=/etc,upperdir=$0/etc-upper,workdir=$0/etc-work" lab-etc /etc &&
    exec "$@"' "$DL_RUN/$name" "$@"
}

# avahi-daemon's configuration for one interface, IPv4 only, no D-Bus.
dl_avahi_conf() {
  cat <<EOF
[server]
host-name=$1
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$2
enable-dbus=no
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
[reflector]
[rlimits]
EOF
}

# The rogue: avahi on the second server publishing each NAME.local as the first server's
# address, where the HTTP server serves the script (avahi refuses a static name for an
# address of its own). Usage: start_rogue_avahi NAME...
start_rogue_avahi() {
  dl_need avahi-daemon lan-names || return
  local name hosts=
  for name in "$@"; do hosts+="$DL_SERVER_IP $name.local"$'\n'; done
  dl_private dl_sr2 avahi sh -c 'printf "%s" "$0" >/etc/avahi/hosts &&
    printf "%s" "$1" >/etc/avahi/avahi-daemon.conf && exec avahi-daemon --no-drop-root --no-rlimits' \
    "$hosts" "$(dl_avahi_conf rogue "$DL_IF")" >>"$DL_RUN/avahi-rogue.log" 2>&1 &
  dl_wait_for "the rogue avahi" 100 grep -q "Server startup complete" "$DL_RUN/avahi-rogue.log"
}

# The client's avahi, which nss-mdns asks over its socket in the client's /run.
start_client_avahi() {
  dl_need avahi-daemon lan-names || return
  dl_cli sh -c 'printf "" >/etc/avahi/hosts && printf "%s" "$0" >/etc/avahi/avahi-daemon.conf' \
    "$(dl_avahi_conf client "$DL_IF")" || return 1
  dl_cli avahi-daemon --no-drop-root --no-rlimits >>"$DL_RUN/avahi-client.log" 2>&1 &
  dl_wait_for "the client's avahi" 100 grep -q "Server startup complete" "$DL_RUN/avahi-client.log"
}

# Samba's smb.conf for a standalone host on one interface.
dl_samba_conf() {
  cat <<EOF
[global]
netbios name = $1
workgroup = LAB
interfaces = $2
bind interfaces only = yes
security = user
server role = standalone server
disable spoolss = yes
load printers = no
log file = $3
log level = 2
$4
EOF
}

# The rogue: nmbd on the server's bridge under the NetBIOS name NAME, answering its
# broadcast name queries with the server's address. Usage: start_rogue_nmbd NAME
start_rogue_nmbd() {
  dl_need nmbd lan-names || return
  dl_private dl_srv nmbd sh -c 'mkdir -p /run/samba /var/lib/samba /var/cache/samba &&
    printf "%s" "$0" >/etc/samba/smb.conf && exec nmbd --foreground --no-process-group' \
    "$(dl_samba_conf "$1" "$DL_BRIDGE" "$DL_RUN/nmbd-rogue.log" "")" >>"$DL_RUN/nmbd-rogue.err" 2>&1 &
  dl_wait_for "the rogue nmbd" 100 dl_listens dl_srv udp 137
}

# The client's winbindd, which nss-wins asks over its socket in the client's /run; it
# resolves a NetBIOS name by broadcast on the lab's link.
start_client_winbindd() {
  dl_need winbindd lan-names || return
  dl_cli sh -c 'mkdir -p /run/samba /var/lib/samba/private /var/cache/samba /var/log/samba &&
    printf "%s" "$0" >/etc/samba/smb.conf' \
    "$(dl_samba_conf CLIENT "$DL_IF" "$DL_RUN/winbindd-client.log" "name resolve order = bcast")" || return 1
  dl_cli winbindd --foreground --no-process-group >>"$DL_RUN/winbindd-client.err" 2>&1 &
  dl_wait_for "the client's winbindd" 200 dl_cli sh -c 'ls /run/samba/winbindd/pipe' >/dev/null 2>&1
}

# The client as a host of the .local domain: no domain beside its name in its hosts file,
# local first in its search list, so that its DNS candidate is wpad.local.
dl_client_in_local_domain() {
  dl_cli sh -c "printf '127.0.0.1 localhost\n%s client\n' '$DL_CLIENT_IP' >/etc/hosts &&
    printf 'nameserver %s\nsearch local\n' '$DL_SERVER_IP' >/etc/resolv.conf"
}

# Whether the client's C library gives NAME the rogue's address (the server's): a case
# about a rogue makes sure first that the rogue really answers there.
dl_rogue_answers() { [ "$(dl_client_resolves "$1")" = "$DL_SERVER_IP" ]; }
dl_wait_for_rogue() {
  dl_wait_for "the rogue's answer for $1 on the client ($(dl_client_resolves "$1"))" 60 dl_rogue_answers "$1"
}
