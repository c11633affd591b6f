#!/bin/sh
# The shipped program as Windows XP SP3 to 11 read it, which Wine's version emulation
# cannot show (its kernel32 exports Vista's functions under every version):
# - it imports only functions of the allow-list (XP SP3's kernel32 and msvcrt); a control
#   program that imports GetTickCount64 must be caught doing so;
# - its header: XP SP3 (5.1) as the least system and subsystem, a console program,
#   relocatable (with relocations), NX_COMPAT, TERMINAL_SERVER_AWARE, and NO_SEH, which
#   holds only while no code of it touches the SEH chain at fs:[0];
# - its resources: the project's version, a manifest with asInvoker and the systems.
# Usage: shipped_image_test.sh OBJDUMP WINDRES PROGRAM ALLOW_LIST VERSION CONTROL_PROGRAM
set -u
objdump=$1 windres=$2 program=$3 allow_list=$4 version=$5 control=$6
status=0
fail() {
  echo "$program: $*"
  status=1
}

# "dll function" per imported function, the DLL's name in lower case. A function's line
# is its address, hint and name (binutils 2.40), or its address, ordinal, hint and name
# (2.44): the name is the last field either way; a blank line ends the DLL's list.
imports_of() {
  "$objdump" -p "$1" |
    awk '/^\tDLL Name: /{dll=tolower($3); next} /^$/{dll=""} dll != "" && /^\t[0-9a-f]+[\t ]/{print dll, $NF}' |
    LC_ALL=C sort -u
}
allowed=$(grep -v '^#' "$allow_list")
# The imports of a program that are not on the allow-list.
not_allowed() {
  imports_of "$1" | grep -vxF "$allowed"
}

imports=$(imports_of "$program")
printf '%s\n' "$imports" | grep -q '^kernel32\.dll ' || fail "no kernel32.dll import read"
extra=$(not_allowed "$program")
[ -z "$extra" ] || fail "imports outside the allow-list:
$extra"
not_allowed "$control" | grep -qxF "kernel32.dll GetTickCount64" ||
  fail "the control $control was not caught importing GetTickCount64"

header=$("$objdump" -p "$program")
field() { printf '%s\n' "$header" | awk -v name="$1" '$1 == name { print $2; exit }'; }
for name in MajorOSystemVersion MinorOSystemVersion MajorSubsystemVersion MinorSubsystemVersion \
  Subsystem DllCharacteristics; do
  value=$(field $name)
  case $name in
    Major*) want=5 ;;
    Minor*) want=1 ;;
    Subsystem) want=00000003 ;;
    # DYNAMIC_BASE 0x40, NX_COMPAT 0x100, NO_SEH 0x400, TERMINAL_SERVER_AWARE 0x8000.
    DllCharacteristics) want=8540 value=$(printf '%x' $((0x${value:-0} & 0x8540))) ;;
  esac
  [ "$value" = "$want" ] || fail "$name is ${value:-missing}, not $want"
done
"$objdump" -h "$program" | grep -q ' \.reloc ' || fail "no .reloc section for DYNAMIC_BASE"
seh=$("$objdump" -d "$program" | grep -c '%fs:0x0\b')
[ "$seh" -eq 0 ] || fail "NO_SEH, yet $seh instructions use the SEH chain at %fs:0x0"

resources=$("$windres" -i "$program" -O rc) || fail "its resources could not be read"
four_parts=$(printf '%s' "$version" | tr . ,),0
for want in "FILEVERSION $(printf '%s' "$four_parts" | sed 's/,/, /g')" \
  "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
  'requestedExecutionLevel level=""asInvoker""' \
  'supportedOS Id=""{e2011457-1546-43c5-a5fe-008deee3d3f0}""' \
  'supportedOS Id=""{35138b9a-5d96-4fbd-8e2d-a2440225f93a}""' \
  'supportedOS Id=""{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}""' \
  'supportedOS Id=""{1f676c76-80e1-4239-95bb-83d0f6d0da78}""' \
  'supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""'; do
  printf '%s\n' "$resources" | grep -qF "$want" || fail "no '$want' in its resources"
done
exit $status
