#!/usr/bin/env bash
# tools/boot-units on a small root of its own: an install that enables a unit and an init
# script at boot is taken back, and what was enabled before stays so.
# Usage: tools/boot_units_test.sh
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/proxyscout-boot-units.XXXXXX)
trap 'rm -rf "$root"' EXIT
failed=0 passed=0
check() {
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'boot-units test: FAIL %s\n    got:      %s\n    expected: %s\n' "$1" "$2" "$3"
  fi
}
units=$root/usr/lib/systemd/system
mkdir -p "$units" "$root/etc/systemd/system" "$root/etc/init.d" "$root"/etc/rc{2,3,4,5}.d
for name in kept-daemon new-daemon; do
  printf '[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\n' >"$units/$name.service"
done
for name in kept-script new-script; do printf '#!/bin/sh\n' >"$root/etc/init.d/$name"; done
start_links() { for n in 2 3 4 5; do ln -s "../init.d/$1" "$root/etc/rc$n.d/S01$1"; done; }
enabled() { "$here/boot-units" list "$root" | paste -sd' '; }

start_links kept-script
check "an init script listed while no unit is enabled" "$(enabled)" "init.d kept-script"
systemctl --root="$root" enable --quiet kept-daemon.service 2>/dev/null
"$here/boot-units" list "$root" >"$root/before"
check "listed before the install" "$(enabled)" "init.d kept-script unit kept-daemon.service"

# What a daemon package's post-install does.
systemctl --root="$root" enable --quiet new-daemon.service 2>/dev/null
start_links new-script
compare=$("$here/boot-units" compare "$root/before" "$root" 2>&1)
check "compare names what the install enabled" "$compare" \
  "boot: enabled at boot now and not before: init.d new-script unit new-daemon.service; before and not now: none"

restore=$("$here/boot-units" restore "$root/before" "$root" 2>&1)
check "restore says what it disabled" "$restore" \
  "boot-units: disabled at boot what the install enabled: new-script new-daemon.service"
check "enabled after restore" "$(enabled)" "init.d kept-script unit kept-daemon.service"
check "the new init script only has stop links" \
  "$(cd "$root/etc" && ls rc?.d | grep new-script | sort -u | paste -sd' ')" "K01new-script"
"$here/boot-units" compare "$root/before" "$root" >/dev/null 2>&1
check "compare passes once restored" "$?" 0

# Something the tests' installs disabled that was enabled before is named too.
systemctl --root="$root" disable --quiet kept-daemon.service 2>/dev/null
compare=$("$here/boot-units" compare "$root/before" "$root" 2>&1)
check "compare names what is no longer enabled" "$compare" \
  "boot: enabled at boot now and not before: none; before and not now: unit kept-daemon.service"

echo "boot-units test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
