#!/bin/sh
# Fails when a Windows program imports a DLL that is not part of the system: the shipped
# program must start with nothing of the compiler's run time beside it.
objdump="$1"
shift
status=0
for program in "$@"; do
  imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || { echo "$program: no imports found" >&2; status=1; }
  for dll in $imports; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | ws2_32.dll) ;;
      *) echo "$program imports $dll" >&2; status=1 ;;
    esac
  done
done
exit $status
