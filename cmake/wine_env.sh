#!/usr/bin/env bash
# The one way this project runs Wine: a prefix the caller names, no display, no debug
# chatter, no Mono or Gecko installer, and the platform's own discovery kept off this
# machine's network: an empty network namespace, unless the caller is in a lab client.
# Usage: cmake/wine_env.sh --prefix DIR [--lab-network] ACTION [ARG...]
#   run PROGRAM [ARG...]  wine PROGRAM; the prefix is made first if it is not ready
#   make                  a fresh prefix in place of any old one
#   set-version NAME      the Windows version Wine emulates in the prefix, as winecfg
#                         names it (winxp, vista, win7, win8, win10); prints what `ver` says
#   server-start          a wine server for the prefix that stays until server-stop
#   server-stop           ends the prefix's wine server and every program in it
#   remove                server-stop, then the prefix goes
# --lab-network: the caller already runs in a lab client namespace; Wine uses that one.
# Wine learns the DNS domain when the prefix is made, so a lab makes its prefix there.
set -u

usage() {
  echo "usage: $0 --prefix DIR [--lab-network] run PROGRAM [ARG...] | make | set-version NAME | server-start | server-stop | remove" >&2
  exit 2
}

prefix=
isolate=yes
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) [ $# -ge 2 ] || usage; prefix=$2; shift 2 ;;
    --lab-network) isolate=no; shift ;;
    *) break ;;
  esac
done
if [ -z "$prefix" ] || [ $# -lt 1 ]; then usage; fi
action=$1
shift

mkdir -p "$(dirname "$prefix")" || exit 1
export WINEPREFIX
WINEPREFIX=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY

net=()
if [ $isolate = yes ]; then
  # Without root, a user namespace of our own lets us make the empty network namespace.
  if [ "$(id -u)" -eq 0 ]; then net=(unshare -n); else net=(unshare --map-current-user -n); fi
fi
ready=$WINEPREFIX/.proxyscout-ready

# Under the lock: a half-made prefix (a creation cut off) is removed, not used. The
# server is waited for, so the registry is on disk before the caller's lab goes.
make_prefix() {
  [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX"
  "${net[@]}" wineboot -i </dev/null >/dev/null 2>&1 && wineserver -w && touch "$ready"
}
ready_prefix() { [ -f "$ready" ] || make_prefix; }

locked() { flock 9 && "$@"; } 9>"$WINEPREFIX.lock"

case $action in
  run)
    [ $# -ge 1 ] || usage
    [ -f "$ready" ] || locked ready_prefix || {
      echo "$0: could not make the prefix $WINEPREFIX" >&2
      exit 1
    }
    if [ -t 1 ]; then
      # On a terminal Wine draws a Windows console instead of writing lines; the program
      # flushes every pass, so no line waits in the pipe.
      "${net[@]}" wine "$@" | cat
      exit "${PIPESTATUS[0]}"
    fi
    exec "${net[@]}" wine "$@"
    ;;
  make) locked make_prefix ;;
  set-version)
    [ $# -eq 1 ] || usage
    [ -f "$ready" ] || locked ready_prefix || exit 1
    # winecfg's own setting; the server is waited for, so the registry is on disk and the
    # next program starts a server that reads it.
    "${net[@]}" sh -c 'wine reg add "HKCU\Software\Wine" /v Version /d "$1" /f >/dev/null &&
      wine cmd /c ver </dev/null | tr -d "\r" | grep .' sh "$1" && wineserver -w
    ;;
  server-start) "${net[@]}" wineserver -p ;;
  server-stop) [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true ;;
  remove)
    [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
    ;;
  *) usage ;;
esac
