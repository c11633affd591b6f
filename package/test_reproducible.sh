#!/usr/bin/env bash
# Checks that what `make package` made is reproducible: the shipped files are built again
# from clean in folders of another name (the packager's build of the tool, and the Windows
# program with the build type of WIN32_BUILD_DIR), packaged again, and both packages must
# be the same bytes as those in PACKAGE_DIR. Ends with "N passed, N failed".
# Usage: package/test_reproducible.sh PACKAGE_DIR WIN32_BUILD_DIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
package_dir=$(cd "$1" && pwd)
win32=$(cd "$2" && pwd)
scratch=$(mktemp -d /tmp/proxyscout-reproducible.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

passed=0 failed=0
# compare NAME FIRST SECOND: the two files' checksums, and where they differ if they do.
compare() {
  local first second
  first=$(sha256sum <"$2" | cut -d' ' -f1) second=$(sha256sum <"$3" | cut -d' ' -f1)
  if [ "$first" = "$second" ]; then
    passed=$((passed + 1))
    echo "reproducible: ok   $1 ($first)"
  else
    failed=$((failed + 1))
    echo "reproducible: FAIL $1: $first, built again $second"
    echo "    the first bytes that differ (offset, octal values):"
    cmp -l "$2" "$3" 2>&1 | head -5 | sed 's/^ */    /'
  fi
}
build_type() { sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$1/CMakeCache.txt"; }

log=$scratch/build.log
JOBS=${JOBS:-4} "$here/../tools/build-warnings" "$scratch/deb-build" Release debian \
  -DCMAKE_INSTALL_PREFIX=/usr -DPROXYSCOUT_TESTS=OFF >>"$log" 2>&1 &&
  "$here/deb.sh" "$scratch/deb-build" "$scratch/out" >>"$log" 2>&1
cmake -S "$here/.." -B "$scratch/win32-build" -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/toolchain-i686-mingw.cmake" \
  -DCMAKE_BUILD_TYPE="$(build_type "$win32")" -DPROXYSCOUT_TESTS=OFF >>"$log" 2>&1 &&
  cmake --build "$scratch/win32-build" -j "${JOBS:-4}" --target proxyscout >>"$log" 2>&1 &&
  "$here/zip.sh" "$scratch/win32-build" "$scratch/out" >>"$log" 2>&1

for package in "$package_dir"/*.deb "$package_dir"/*.zip; do
  again=$scratch/out/$(basename "$package")
  if [ -f "$again" ]; then
    compare "$(basename "$package")" "$package" "$again"
  else
    failed=$((failed + 1))
    echo "reproducible: FAIL $(basename "$package") could not be built again:"
    tail -20 "$log" | sed 's/^/    /'
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -eq 2 ]
