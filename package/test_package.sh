#!/usr/bin/env bash
# Checks what `make package` made: the manual page as Debian's tools read it, the install
# under several prefixes, the Debian package (its files, its Depends, lintian, one pass of
# the unpacked tool) and the Windows zip (its files, one pass of its proxyscout.exe under
# Wine). Every pass runs in an empty network namespace. Ends with "N passed, N failed".
# Usage: package/test_package.sh PACKAGE_DIR WIN32_BUILD_DIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
package_dir=$(cd "$1" && pwd)
win32=$(cd "$2" && pwd)
build=$package_dir/build
version=$(cat "$build/version")
arch=$(dpkg --print-architecture)
deb=$package_dir/proxyscout_${version}_${arch}.deb
zip=$package_dir/proxyscout-$version-win32.zip

scratch=$(mktemp -d /tmp/proxyscout-package-test.XXXXXX)
cleanup() {
  WINEPREFIX=$win32/wineprefix wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

tally_name=package
source "$here/tally.sh"
# check NAME COMMAND...: passes when the command succeeds; shows its output when not.
check() {
  local name=$1 output
  shift
  if output=$("$@" 2>&1); then ok "$name"; else fail "$name" "$output"; fi
}
# quiet NAME COMMAND...: passes when the command succeeds and says nothing.
quiet() {
  local name=$1 output
  shift
  if output=$("$@" 2>&1) && [ -z "$output" ]; then ok "$name"; else fail "$name" "$output"; fi
}
# same NAME EXPECTED ACTUAL
same() {
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1" "$(diff <(echo "$2") <(echo "$3"))"; fi
}

if [ "$(id -u)" -eq 0 ]; then isolated=(unshare -n); else isolated=(unshare --map-current-user -n); fi
# The lines of one pass with no network: the service is reached, finds nothing, and ends.
no_network_pass='[proxy] automatic proxy check in progress
[proxy] no automatic proxy detected
[proxy] automatic proxy check finished'
# one_pass NAME TIMEOUT COMMAND...: one pass of the tool, compared with no_network_pass.
one_pass() {
  local name=$1 timeout=$2 output
  shift 2
  output=$("$here/../lab/drive.py" --passes 1 --timeout "$timeout" -- "$@" 2>&1)
  same "$name" "$no_network_pass" "$(grep -v '^#pass-ms' <<<"$output")"
}
# files_under ROOT: the files (not folders) below ROOT, as ROOT-relative paths, sorted.
files_under() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }

# --- The manual page, as the build made it and as Debian's tools read it.
man_page=$build/man/proxyscout.1
quiet "manual page: mandoc -T lint finds nothing" mandoc -T lint "$man_page"
check "manual page: lexgrog reads its NAME" sh -c "lexgrog '$man_page' | grep -F '\"proxyscout - '"
# What apropos finds it by, once mandb has read the NAME line.
for word in WPAD PAC; do
  check "manual page: its NAME names $word" sh -c "lexgrog '$man_page' | grep -qw '$word'"
done
# shellcheck disable=SC2016 # $1 is the inner shell's
quiet "manual page: man -l renders it without a warning" \
  sh -c 'LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" >/dev/null' - "$man_page"
check "manual page: carries version $version" grep -q "^\.TH PROXYSCOUT 1 .*\"proxyscout $version\"" "$man_page"

# --- cmake --install: the same layout under any prefix, and the tool finds its modules
# from there. The build was configured for /usr, where GNUInstallDirs' libdir is
# lib/<multiarch triplet> on Debian: the modules must stay in lib/proxyscout/ all the same.
for prefix in /usr /opt/proxyscout /usr/local; do
  root=$scratch/install$prefix
  DESTDIR=$scratch/install cmake --install "$build" --prefix "$prefix" >/dev/null
  same "install --prefix $prefix: layout" "bin/proxyscout
lib/proxyscout/pac_eval.so
lib/proxyscout/pac_fetch.so
lib/proxyscout/pac_logon.so
lib/proxyscout/winhttp.so
share/doc/proxyscout/LICENSE
share/doc/proxyscout/README
share/man/man1/proxyscout.1" "$(files_under "$root")"
  one_pass "install --prefix $prefix: one pass with the installed modules" 20 "${isolated[@]}" "$root/bin/proxyscout"
  rm -rf "$scratch/install"
done

# --- The Debian package.
if [ ! -f "$deb" ]; then
  fail "deb: $deb exists"
else
  same "deb: contents (dpkg-deb -c)" "-rwxr-xr-x root/root ./usr/bin/proxyscout
-rw-r--r-- root/root ./usr/lib/proxyscout/pac_eval.so
-rw-r--r-- root/root ./usr/lib/proxyscout/pac_fetch.so
-rw-r--r-- root/root ./usr/lib/proxyscout/pac_logon.so
-rw-r--r-- root/root ./usr/lib/proxyscout/winhttp.so
-rw-r--r-- root/root ./usr/share/doc/proxyscout/README
-rw-r--r-- root/root ./usr/share/doc/proxyscout/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/proxyscout/copyright
-rw-r--r-- root/root ./usr/share/man/man1/proxyscout.1.gz" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3)"
  same "deb: name and version" "proxyscout $version $arch" \
    "$(dpkg-deb -f "$deb" Package Version Architecture | awk -F': ' '{ printf "%s%s", sep, $2; sep=" " }')"
  quiet "deb: lintian --pedantic finds nothing, not even an information tag" \
    lintian --pedantic --display-info --allow-root "$deb"

  root=$scratch/deb
  dpkg-deb -x "$deb" "$root"
  # Each library the files link must come with a dependency on the package that holds it.
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{ print $1 }')
  missing=""
  files=("$root/usr/bin/proxyscout" "$root"/usr/lib/proxyscout/*.so)
  needed=$(for f in "${files[@]}"; do objdump -p "$f" | awk '$1 == "NEEDED" { print $2 }'; done | sort -u)
  # Where the dynamic linker finds each (ldd), and which installed package holds that file,
  # under its path or the other one of the merged /usr.
  found=$(for f in "${files[@]}"; do ldd "$f"; done | awk '$2 == "=>" { print $1, $3 } $2 != "=>" { n = split($1, p, "/"); print p[n], $1 }' | sort -u)
  for soname in $needed; do
    path=$(awk -v s="$soname" '$1 == s { print $2; exit }' <<<"$found")
    owner=""
    for p in "$path" "${path#/usr}" "/usr$path"; do
      # Debian 13's libc6 diverts the dynamic linker: dpkg -S names the diversion first.
      [ -n "$p" ] && owner=$(dpkg -S "$p" 2>/dev/null | grep -v '^diversion by' | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    grep -qx "${owner:-?}" <<<"$depends" || missing+="$soname (${path:-not found}, package ${owner:-unknown}) "
  done
  same "deb: Depends names the package of each linked library (${needed//$'\n'/ })" "" "$missing"
  one_pass "deb: one pass of the unpacked tool" 20 "${isolated[@]}" "$root/usr/bin/proxyscout"
fi

# --- The Windows zip.
if [ ! -f "$zip" ]; then
  fail "zip: $zip exists"
else
  name=proxyscout-$version-win32
  same "zip: contents" "$name/LICENSE.txt
$name/README.txt
$name/proxyscout.exe" "$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)"
  unzip -q "$zip" -d "$scratch/zip"
  exe=$scratch/zip/$name/proxyscout.exe
  # As file 5.44 (Debian 12) and 5.46 (Debian 13) say it.
  check "zip: a 32-bit Windows console program" sh -c "file '$exe' | grep -Eq 'PE32 executable (\(console\) Intel 80386|for MS Windows 5\.01 \(console\), Intel i386)'"
  # wine_run.sh makes the empty network namespace itself; on a terminal Wine would draw a
  # console of its own, so the output goes through a pipe.
  one_pass "zip: one pass of proxyscout.exe under Wine" 120 sh -c "'$win32/wine_run.sh' '$exe' | cat"
fi

tally_end
