#!/bin/sh
# A "winhttp.dll" planted beside the program and in its current directory is never the
# one that runs: the passes' lines come from the platform's service (which, in the empty
# network namespace the runner gives, finds no proxy), never the planted "planted:666".
# The program runs as it is, and under loaders of Windows before the search flags, one
# rejecting them and one ignoring them. A bare-name load after the program's start-up
# restriction of the search must miss it too: that is how the libraries WinHTTP loads
# later on its own are found (Wine's own resolution of its builtins' delay-loaded imports
# ignores the restriction, so those cannot be planted here). A control run with a
# bare-name load and no restriction shows that the planted library is within reach.
# Wine prefers its own builtin library to one found on the search path; told to prefer
# what it finds ("n,b"), its loader searches as the Windows loader does.
# Usage: planted_library_test.sh WINE_RUN BIN_DIR PLANTED_DLL
#   BIN_DIR holds proxyscout.exe, bare_name_pass.exe and old_loader_pass.exe
set -u
wine_run=$1 bin=$2 planted=$3

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir "$work/app" "$work/cwd"
for program in proxyscout bare_name_pass old_loader_pass; do
  cp "$bin/$program.exe" "$work/app/" || exit 1
done
cp "$planted" "$work/app/winhttp.dll" || exit 1
cp "$planted" "$work/cwd/winhttp.dll"

FINISHED='[proxy] automatic proxy check finished'
PLATFORM_LINES="[proxy] automatic proxy check in progress
[proxy] no automatic proxy detected
$FINISHED"

# Runs a program of app/ with its arguments from the current directory cwd/ with input at
# its end, and prints its lines up to the end of its first pass (at most 30 s).
first_pass() {
  out="$work/out.txt"
  : >"$out"
  program=$1
  shift
  (cd "$work/cwd" && exec "$wine_run" "$work/app/$program" "$@" </dev/null >"$out" 2>/dev/null) &
  pid=$!
  for _ in $(seq 300); do
    tr -d '\r' <"$out" | grep -qxF "$FINISHED" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  tr -d '\r' <"$out" | sed "/^$(printf '%s' "$FINISHED" | sed 's/[][]/\\&/g')\$/q"
}

export WINEDLLOVERRIDES="winhttp=n,b"
status=0
# check EXPECTED PROGRAM [ARG]: EXPECTED is platform (exactly its lines) or planted (the
# planted library's list among the lines).
check() {
  expected=$1
  shift
  lines=$(first_pass "$@")
  case $expected in
    platform) [ "$lines" = "$PLATFORM_LINES" ] ;;
    planted) printf '%s\n' "$lines" | grep -qxF "[proxy] proxy list 'planted:666'" ;;
  esac || {
    echo "$*: not the $expected lines; they were:"
    printf '%s\n' "$lines"
    status=1
  }
}

check planted bare_name_pass.exe
check platform bare_name_pass.exe restricted
check platform proxyscout.exe
check platform old_loader_pass.exe rejects
check platform old_loader_pass.exe ignores
exit $status
