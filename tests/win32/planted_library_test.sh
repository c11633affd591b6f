#!/bin/sh
# A "winhttp.dll" planted beside the program and in its current directory is not the one
# the pass loads: its lines come from the platform's service (which, in the empty network
# namespace the runner gives, finds no proxy), never the planted "planted:666".
# A control run with a bare-name load shows that the planted library is within reach.
# Wine prefers its own builtin library to one found on the search path; told to prefer
# what it finds ("n,b"), its loader searches as the Windows loader does.
# Usage: planted_library_test.sh WINE_RUN PROXYSCOUT_EXE BARE_NAME_PASS_EXE PLANTED_DLL
set -u
wine_run=$1 tool=$2 control=$3 planted=$4

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir "$work/app" "$work/cwd"
cp "$tool" "$work/app/proxyscout.exe"
cp "$control" "$work/app/bare_name_pass.exe"
cp "$planted" "$work/app/winhttp.dll"
cp "$planted" "$work/cwd/winhttp.dll"

FINISHED='[proxy] automatic proxy check finished'

# Runs a program from the planted current directory with input at its end, and prints
# its lines up to the end of its first pass (at most 30 s).
first_pass() {
  out="$work/out.txt"
  : >"$out"
  (cd "$work/cwd" && exec "$wine_run" "$1" </dev/null >"$out" 2>/dev/null) &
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
control_lines=$(first_pass "$work/app/bare_name_pass.exe")
if ! printf '%s\n' "$control_lines" | grep -qxF "[proxy] proxy list 'planted:666'"; then
  echo "control: a bare-name load did not reach the planted library; lines were:"
  printf '%s\n' "$control_lines"
  status=1
fi

lines=$(first_pass "$work/app/proxyscout.exe")
expected="[proxy] automatic proxy check in progress
[proxy] no automatic proxy detected
$FINISHED"
if [ "$lines" != "$expected" ]; then
  echo "proxyscout.exe: the first pass was not the platform's; lines were:"
  printf '%s\n' "$lines"
  status=1
fi
exit $status
