#!/usr/bin/env bash
# Lab cases against the Windows build: proxyscout.exe under Wine asks the platform's own
# WinHTTP, in the client namespace, and must print what the Linux build prints there,
# under each Windows version Wine emulates: XP, Vista, 7, 8 and 10 (winecfg's setting).
# Usage: lab/win32/run_cases.sh BUILD_WIN32_DIR [CASE_NAME...]   (cases in lab/win32/)
# Wine learns the DNS domain when its prefix is made, so a fresh prefix is made first,
# inside a lab client namespace (the lab's host name, resolv.conf and hosts).
# Ends with "N passed, N failed" or, without root, says why it skipped and exits 0.
set -u

here=$(cd "$(dirname "$0")" && pwd)
lab=$(dirname "$here")
build=$(cd "${1:?usage: $0 BUILD_WIN32_DIR [CASE_NAME...]}" && pwd)
shift
cases=()
for c in "$@"; do cases+=("$here/$c.case"); done
[ $# -gt 0 ] || cases=("$here"/*.case)
exe=$build/bin/proxyscout.exe
prefix=$build/wineprefix-lab

if [ "$(id -u)" -ne 0 ]; then
  echo "lab win32: skipped: the lab builds network namespaces, which needs root"
  echo "0 passed, 0 failed, 1 skipped"
  exit 0
fi
[ -f "$exe" ] || { echo "lab win32: $exe is missing; build first"; echo "0 passed, 1 failed"; exit 1; }

started=$(date +%s)
wine=("$(dirname "$lab")/cmake/wine_env.sh" --prefix "$prefix" --lab-network)
(
  source "$lab/lab.sh"
  lab_defaults
  lab_guard
  lab_up || { echo "lab win32: the lab did not come up"; exit 1; }
  lab_client "${wine[@]}" make
) || { echo "lab win32: could not make the prefix"; echo "0 passed, 1 failed"; exit 1; }
echo "lab win32: prefix made in $(($(date +%s) - started)) s"

passed=0
failed=0
versions=(${WIN32_VERSIONS:-winxp vista win7 win8 win10})
for version in "${versions[@]}"; do
  # Set outside the lab, in an empty network namespace: no program of the prefix runs then.
  said=$("$(dirname "$lab")/cmake/wine_env.sh" --prefix "$prefix" set-version "$version") || {
    echo "FAIL lab win32: could not emulate $version"
    failed=$((failed + 1))
    continue
  }
  echo "lab win32: $version, which says: $said"
  for c in "${cases[@]}"; do
    if "$lab/run_case.sh" "$c" -- "${wine[@]}" run "$exe"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done
done
"${wine[@]}" remove
echo "lab win32: $(($(date +%s) - started)) s for ${#cases[@]} cases under ${#versions[@]} versions"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
