#!/usr/bin/env bash
# Makes the Windows zip proxyscout-<version>-win32.zip out of the 32-bit Windows build: one
# folder of that name holding proxyscout.exe (stripped), README.md and LICENSE.txt.
# Usage: package/zip.sh WIN32_BUILD_DIR OUT_DIR    (prints the zip's path)
set -euo pipefail

source "$(dirname "$0")/inputs.sh"
name=proxyscout-$version-win32

work=$(mktemp -d /tmp/proxyscout-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
i686-w64-mingw32-strip -o "$work/$name/proxyscout.exe" "$build/bin/proxyscout.exe"
cp "$source_dir/README.md" "$work/$name/README.md"
cp "$source_dir/LICENSE" "$work/$name/LICENSE.txt"
chmod 0644 "$work/$name"/*
chmod 0755 "$work/$name/proxyscout.exe"
find "$work/$name" -exec touch -d "@$epoch" {} +

zip=$out/$name.zip
rm -f "$zip"
(cd "$work" && zip -q -X -r "$zip" "$name")
echo "$zip"
