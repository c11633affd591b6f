#!/bin/sh
# The shipped program's manifest is read and declares Windows 10: under a Wine emulating
# Windows 10, a program carrying it is told 10.0, while one without a manifest is told
# 6.2, as Windows 8.1 and later tell programs that do not declare them. The prefix is
# this test's own, since the others' must keep their version.
# Usage: manifest_version_test.sh WINE_ENV PREFIX MANIFESTED_PROBE PLAIN_PROBE
set -u
wine_env=$1 prefix=$2 manifested=$3 plain=$4
status=0
"$wine_env" --prefix "$prefix" set-version win10 || exit 1
for probe in "$manifested 10.0" "$plain 6.2"; do
  program=${probe% *} want=${probe##* }
  got=$("$wine_env" --prefix "$prefix" run "$program" </dev/null | tr -d '\r')
  [ "$got" = "$want" ] || {
    echo "$program: told version '$got', not $want"
    status=1
  }
done
"$wine_env" --prefix "$prefix" server-stop
exit $status
