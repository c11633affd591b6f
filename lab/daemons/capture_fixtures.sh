#!/usr/bin/env bash
# Runs the daemon cases and copies what the real servers sent and the real clients wrote
# into tests/service/dhcp/fixtures/ (see its README.md). Needs root.
# Usage: lab/daemons/capture_fixtures.sh BUILD_DIR
set -u

here=$(cd "$(dirname "$0")" && pwd)
fixtures=$(cd "$here/../.." && pwd)/tests/service/dhcp/fixtures
build=${1:?usage: $0 BUILD_DIR}
capture=$(mktemp -d /tmp/psd-capture.XXXXXX) || exit 1
trap 'rm -rf "$capture"' EXIT

DAEMONS_CAPTURE=$capture "$here/run.sh" "$build" >/dev/null

take() {
  local from=$capture/$1 to=$fixtures/$2
  [ -f "$from" ] || { echo "capture_fixtures: $1 was not captured" >&2; return 1; }
  cp "$from" "$to" && chmod 644 "$to"
}
# The JSON of the Options property, without the lines about the object paths before it.
take_json() { sed -n '/^{/,$p' "$capture/$1" >"$fixtures/$2"; }

mkdir -p "$fixtures"
status=0
for server in dhcpd kea dnsmasq; do
  for end in plain nul lf; do
    take "inform_${server}_$end/inform-ack.bin" "inform_ack_${server}_$end.bin" || status=1
  done
done
take lease_dhclient/var/lib/dhcp/dhclient.lab0.leases dhclient_lab0_plain.leases || status=1
take lease_dhclient_lf/var/lib/dhcp/dhclient.lab0.leases dhclient_lab0_lf.leases || status=1
take lease_dhcpcd/var/lib/dhcpcd/lab0.lease dhcpcd_lab0.lease || status=1
take lease_networkd/run/systemd/netif/leases/2 networkd_lease_plain || status=1
take lease_networkd_nul/run/systemd/netif/leases/2 networkd_lease_nul || status=1
for c in lease_networkmanager lease_networkmanager_lf; do
  suffix=plain
  [ $c = lease_networkmanager_lf ] && suffix=lf
  take "$c/run/NetworkManager/devices/2" "networkmanager_run_device_$suffix" || status=1
  take_json "$c/dbus-dhcp4config" "networkmanager_dhcp4config_options_$suffix.json" || status=1
done
take "$(cd "$capture" && ls lease_networkmanager/var/lib/NetworkManager/internal-*-lab0.lease | head -n 1)" \
  networkmanager_internal.lease || status=1
for c in lease_networkmanager_dhclient lease_networkmanager_dhclient_lf; do
  suffix=plain
  [ $c = lease_networkmanager_dhclient_lf ] && suffix=lf
  take "$(cd "$capture" && ls $c/var/lib/NetworkManager/dhclient-*-lab0.lease | head -n 1)" \
    "networkmanager_dhclient_$suffix.lease" || status=1
done
take_json lease_networkmanager_dhclient_lf/dbus-dhcp4config networkmanager_dhclient_dhcp4config_options_lf.json ||
  status=1
[ $status -eq 0 ] && echo "capture_fixtures: $(ls "$fixtures" | wc -l) files in $fixtures"
exit $status
