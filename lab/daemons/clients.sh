# shellcheck shell=bash
# The DHCP client daemons of the daemon cases, each run in the client's namespaces
# (dl_cli) until it holds a lease, configured to ask for option 252. Sourced by
# run_case.sh after net.sh. Each start_* returns 0 once the lease is in place, 1 on
# failure, 77 (with the reason in $DL_RUN/skip) when this machine cannot run the daemon.
# What each one wrote is copied to $DL_RUN/capture/ (fixtures are taken from there).

DL_LEASE_WAIT=150 # times 50 ms

dl_have_lease() { ip -n "$DL_CLI" -4 addr show dev "$DL_IF" | grep -q "inet $DL_CLIENT_IP/"; }
# Copies the files or directories, under their full paths, to $DL_RUN/capture/ (and what
# ls -l says of them to capture/ls).
dl_capture() {
  mkdir -p "$DL_RUN/capture" && dl_cli sh -c "cp -rp --parents $* '$DL_RUN/capture/' && ls -ldR $* >>'$DL_RUN/capture/ls'"
}

start_networkd() {
  local networkd=/lib/systemd/systemd-networkd
  dl_need $networkd || return
  # Only our network file counts (this machine's /etc ones are gone from the overlay).
  dl_cli sh -c "rm -rf /etc/systemd/network/* && mkdir -p /run/systemd/network &&
    cat >/run/systemd/network/10-lab.network" <<EOF
[Match]
Name=$DL_IF

[Network]
DHCP=ipv4
LinkLocalAddressing=no
IPv6AcceptRA=no

[DHCPv4]
RequestOptions=252
UseHostname=no
EOF
  dl_cli env SYSTEMD_LOG_LEVEL=debug SYSTEMD_LOG_TARGET=console $networkd >>"$DL_RUN/networkd.log" 2>&1 &
  dl_wait_for "a lease for systemd-networkd" $DL_LEASE_WAIT dl_cli_file_has /run/systemd/netif/leases ADDRESS= ||
    return 1
  dl_capture "/run/systemd/netif/leases /run/systemd/netif/links"
}

# True once some file under DIR holds TEXT.
dl_cli_file_has() { dl_cli grep -rqs -- "$2" "$1"; }

start_dhclient() {
  dl_need dhclient || return
  dl_cli sh -c 'cat >>/etc/dhcp/dhclient.conf' <<'EOF'
option wpad code 252 = text;
also request wpad;
EOF
  # As ifupdown starts it for an "inet dhcp" interface.
  dl_cli dhclient -4 -v -d -pf "/run/dhclient.$DL_IF.pid" -lf "/var/lib/dhcp/dhclient.$DL_IF.leases" \
    "$DL_IF" >>"$DL_RUN/dhclient.log" 2>&1 &
  # dhclient appends each lease block; "expire" is its last line.
  dl_wait_for "a lease for dhclient" $DL_LEASE_WAIT dl_cli_file_has /var/lib/dhcp expire || return 1
  dl_cli_file_has /var/lib/dhcp 'option wpad' || { dl_log "dhclient kept no wpad option"; return 1; }
  dl_wait_for "dhclient's address" 40 dl_have_lease || return 1
  dl_capture "/var/lib/dhcp/dhclient.$DL_IF.leases"
}

start_dhcpcd() {
  dl_need dhcpcd || return
  dl_cli sh -c 'cat >>/etc/dhcpcd.conf' <<'EOF'
option wpad_url
noarp
EOF
  dl_cli dhcpcd -4 -B -d "$DL_IF" >>"$DL_RUN/dhcpcd.log" 2>&1 &
  dl_wait_for "a lease for dhcpcd" $DL_LEASE_WAIT dl_have_lease || return 1
  dl_wait_for "dhcpcd's lease file" 40 dl_cli sh -c 'ls /var/lib/dhcpcd/*.lease' >/dev/null 2>&1 || return 1
  dl_capture /var/lib/dhcpcd
}

# NetworkManager with its built-in client, on a system bus of its own (the private /run
# holds the socket), with one profile for the lab's interface.
# nm_dhcp: internal (the default) or dhclient.
start_networkmanager() {
  dl_need NetworkManager && dl_need dbus-daemon || return
  # Only our configuration and profile count: this machine's are gone from the overlay.
  dl_cli sh -c 'rm -rf /etc/NetworkManager/conf.d/* /etc/NetworkManager/system-connections/* &&
    mkdir -p /run/dbus && cat >/etc/NetworkManager/NetworkManager.conf' <<EOF
[main]
dhcp=${nm_dhcp:-internal}
dns=none
rc-manager=unmanaged
no-auto-default=*
plugins=keyfile

[keyfile]
unmanaged-devices=none

[logging]
level=DEBUG
domains=DHCP4,DEVICE,CORE,PLATFORM
EOF
  dl_cli sh -c 'umask 077 && cat >/etc/NetworkManager/system-connections/lab.nmconnection' <<EOF
[connection]
id=lab
type=ethernet
interface-name=$DL_IF
autoconnect=true

[ipv4]
method=auto

[ipv6]
method=manual
address1=$DL_CLIENT_IP6/64,$DL_SERVER_IP6
EOF
  dl_cli dbus-daemon --system --nofork --nopidfile >>"$DL_RUN/dbus.log" 2>&1 &
  dl_wait_for "the system bus" 60 dl_cli test -S /run/dbus/system_bus_socket || return 1
  dl_cli NetworkManager --no-daemon >>"$DL_RUN/networkmanager.log" 2>&1 &
  dl_wait_for "a lease for NetworkManager" $DL_LEASE_WAIT dl_have_lease || return 1
  dl_wait_for "NetworkManager's DHCP options" 40 dl_nm_has_wpad || return 1
  dl_capture "/var/lib/NetworkManager /run/NetworkManager"
  dl_cli nmcli -f DHCP4 device show "$DL_IF" >"$DL_RUN/capture/nmcli-dhcp4" 2>&1
  dl_nm_busctl >"$DL_RUN/capture/dbus-dhcp4config" 2>&1
}

dl_nm_has_wpad() { dl_cli nmcli -f DHCP4 device show "$DL_IF" 2>/dev/null | grep -q wpad; }

# The objects the tool is to read: the device, its Dhcp4Config path, the Options.
dl_nm_busctl() {
  local device config
  device=$(dl_cli busctl --system call org.freedesktop.NetworkManager /org/freedesktop/NetworkManager \
    org.freedesktop.NetworkManager GetDeviceByIpIface s "$DL_IF" | awk '{print $2}' | tr -d '"')
  echo "GetDeviceByIpIface $DL_IF: $device"
  dl_cli busctl --system get-property org.freedesktop.NetworkManager /org/freedesktop/NetworkManager \
    org.freedesktop.NetworkManager ActiveConnections
  dl_cli busctl --system get-property org.freedesktop.NetworkManager /org/freedesktop/NetworkManager \
    org.freedesktop.NetworkManager Devices
  config=$(dl_cli busctl --system get-property org.freedesktop.NetworkManager "$device" \
    org.freedesktop.NetworkManager.Device Dhcp4Config | awk '{print $2}' | tr -d '"')
  echo "Dhcp4Config of $device: $config"
  echo "Options, read as nobody:"
  dl_cli setpriv --reuid=nobody --regid=nogroup --clear-groups busctl --system --json=pretty \
    get-property org.freedesktop.NetworkManager "$config" org.freedesktop.NetworkManager.DHCP4Config Options
}
