#!/usr/bin/env bash
# Makes the Debian package proxyscout_<version>_<arch>.deb out of a build configured with
# the prefix /usr: its install staged and stripped, the manual page and the changelog
# compressed, the copyright file made from LICENSE, and Depends found from the shared
# libraries that the executable and the modules link (dpkg-shlibdeps).
# Usage: package/deb.sh BUILD_DIR OUT_DIR    (prints the package's path)
set -euo pipefail

source "$(dirname "$0")/inputs.sh"
arch=$(dpkg --print-architecture)
maintainer="The proxyscout developers <proxyscout@lists.invalid>"

work=$(mktemp -d /tmp/proxyscout-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps wants a source tree around the package's files: debian/control.
root=$work/debian/proxyscout
mkdir -p "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# As dh_strip does: no symbols beyond what linking needs, no compiler notes.
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/proxyscout"
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$root"/usr/lib/proxyscout/*.so

doc=$root/usr/share/doc/proxyscout
rm "$doc/LICENSE"  # the copyright file carries it
gzip -9n "$root/usr/share/man/man1/proxyscout.1"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: proxyscout"
  echo
  echo "Files: *"
  echo "Copyright: 2026 The proxyscout developers"
  echo "License: Expat"
  echo "Comment: the MIT License"
  sed -n '/^Permission/,$p' "$source_dir/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"
{
  echo "proxyscout ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n >"$doc/changelog.gz"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/proxyscout"

# dpkg-shlibdeps finds the package's root by its DEBIAN folder.
mkdir "$root/DEBIAN"
printf 'Source: proxyscout\n\nPackage: proxyscout\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -edebian/proxyscout/usr/bin/proxyscout \
  debian/proxyscout/usr/lib/proxyscout/*.so |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb: dpkg-shlibdeps found no dependency" >&2; exit 1; }

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: proxyscout
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: net
Priority: optional
Description: show the proxy that Web Proxy Auto-Discovery yields
 proxyscout asks the HTTP client service for the proxy of one probe URL with
 automatic detection by DHCP (option 252) and by DNS (wpad names), once at
 start and once more for every character typed, and reports each step.
 .
 It ships its own implementation of that service: the WPAD URL from a
 DHCPINFORM or the DHCP client's leases, else from the wpad names of the
 machine's DNS domain, and the PAC script downloaded and run in child
 processes with bounded time and memory.
CONTROL
chmod 0644 "$root/DEBIAN/control"
find "$root" -exec touch -h -d "@$epoch" {} +

deb=$out/proxyscout_${version}_${arch}.deb
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
