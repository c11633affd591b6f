#!/usr/bin/env bash
# The Debian package as a user of its release meets it: installed by apt-get into a fresh
# root of that release (its Depends fetched from the archive), one pass of the installed
# tool in an empty network namespace, then purged, leaving none of its files. The bare
# root is made once by mmdebstrap and kept in WORK_DIR; each run installs into a copy.
# Ends with "N passed, N failed". Needs root (skips without).
# Usage: package/test_install.sh RELEASE DEB WORK_DIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
release=$1 deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") work=$3
if [ "$(id -u)" -ne 0 ]; then
  echo "install: skipped: a root of Debian $release needs root"
  echo "0 passed, 0 failed, 1 skipped"
  exit 0
fi
tally_name=install
source "$here/tally.sh"
finish() {
  tally_end
  exit
}

mkdir -p "$work"
if ! made=$("$here/../tools/debian-root" make "$release" "$work/bare" 2>&1); then
  fail "a bare root of Debian $release" "$made"
  finish
fi
root=$work/root
rm -rf "$root"
cp -a "$work/bare" "$root"
trap 'rm -rf "$root"' EXIT
cp "$deb" "$root/"
name=$(basename "$deb")
inside() { "$here/../tools/debian-root" run "$root" "$work" "$@"; }

# mmdebstrap leaves the root without package lists.
if output=$(inside sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 /$name" 2>&1); then
  ok "apt-get installs $name with its Depends on Debian $release"
else
  fail "apt-get installs $name with its Depends on Debian $release" "$(tail -20 <<<"$output")"
  finish
fi
files=$(inside dpkg-query -L proxyscout)

# The tool passes again at each end of input: three lines are one pass.
pass=$(inside sh -c 'timeout 30 unshare -n proxyscout </dev/null 2>&1 | head -n 3')
want='[proxy] automatic proxy check in progress
[proxy] no automatic proxy detected
[proxy] automatic proxy check finished'
if [ "$pass" = "$want" ]; then ok "one pass of the installed tool"; else
  fail "one pass of the installed tool" "$(diff <(echo "$want") <(echo "$pass"))"
fi

if output=$(inside sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q proxyscout' 2>&1); then
  ok "apt-get purges it"
else
  fail "apt-get purges it" "$(tail -20 <<<"$output")"
fi
# Every file and folder it brought is gone, but the system's own folders.
left=$(while read -r path; do
  if [ -e "$root$path" ] && ! [ -d "$root$path" ]; then echo "$path"; fi
done <<<"$files")
ours=$(while read -r path; do
  case "$path" in */proxyscout | */proxyscout/*) [ -e "$root$path" ] && echo "$path" ;; esac
done <<<"$files")
if [ -z "$left$ours" ]; then ok "nothing of it is left after the purge"; else
  fail "nothing of it is left after the purge" "$left$ours"
fi
finish
