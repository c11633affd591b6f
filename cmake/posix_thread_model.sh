#!/bin/sh
# A compiler and linker launcher: runs the command with the posix thread model's driver in
# place of the build's own (the first argument). Usage: posix_thread_model.sh DRIVER COMPILER ARG...
driver=$1
shift 2
exec "$driver" "$@"
