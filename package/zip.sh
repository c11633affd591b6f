#!/usr/bin/env bash
# Makes the Windows zip proxyscout-<version>-win32.zip out of the 32-bit Windows build: one
# folder of that name holding proxyscout.exe (stripped), the user README.txt and LICENSE.txt.
# Usage: package/zip.sh WIN32_BUILD_DIR OUT_DIR    (prints the zip's path)
set -euo pipefail

source "$(dirname "$0")/inputs.sh"
name=proxyscout-$version-win32

work=$(mktemp -d /tmp/proxyscout-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
# strip sets the PE header's time stamp (and so its checksum) to SOURCE_DATE_EPOCH, else to now.
SOURCE_DATE_EPOCH=$epoch i686-w64-mingw32-strip -o "$work/$name/proxyscout.exe" "$build/bin/proxyscout.exe"
# The user README, with the line ends of Windows' own editors.
sed 's/$/\r/' "$source_dir/package/user-readme.txt" >"$work/$name/README.txt"
cp "$source_dir/LICENSE" "$work/$name/LICENSE.txt"
chmod 0644 "$work/$name"/*
chmod 0755 "$work/$name/proxyscout.exe"
find "$work/$name" -exec touch -d "@$epoch" {} +

zip=$out/$name.zip
rm -f "$zip"
(cd "$work" && zip -q -X -r "$zip" "$name")
echo "$zip"
