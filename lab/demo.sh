#!/usr/bin/env bash
# Builds the lab, runs the tool there for two passes and shows what it reports and what
# the servers saw, then tears the lab down.
# Usage: lab/demo.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: $0 BUILD_DIR}
if [ "$(id -u)" -ne 0 ]; then
  echo "demo: the lab builds network namespaces, which needs root (try: sudo make demo)"
  exit 1
fi
[ -f "$build/lib/proxyscout/winhttp.so" ] || { echo "demo: $build/lib/proxyscout/winhttp.so is missing"; exit 1; }
exec "$here/run_case.sh" --show "$here/demo.case" -- "$(cd "$build" && pwd)/bin/proxyscout"
