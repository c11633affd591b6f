#!/bin/sh
# The lab's client command for the Windows build: proxyscout.exe under Wine, in the prefix
# that was made inside a lab client namespace (so the platform knows the lab's domain).
# Its standard output goes through a pipe: on a terminal Wine draws a Windows console
# rather than writing lines. The program flushes every pass, so no line waits there.
# Usage: lab/win32/client.sh WINEPREFIX PROXYSCOUT_EXE
export WINEPREFIX="$1"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine "$2" | cat
