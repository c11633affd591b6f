#!/usr/bin/env bash
# Pass latency of two native builds of the tool, ours alone, runs of the two taking turns
# so that the machine's load falls on both alike: what a change did to the pass.
# Usage: bench/compare_builds.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR FLOOR_BINARY OUT_DIR
# Each of TURNS turns (3) runs bench/pass_latency.sh once for each build, with its own
# BENCH_ROUNDS (2) and BENCH_DELAYS ("0 10"); then bench/compare_builds.py prints the
# medians side by side. Needs root, as the lab does.
set -eu

usage="usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR FLOOR_BINARY OUT_DIR"
here=$(cd "$(dirname "$0")" && pwd)
before=${1:?$usage}
after=${2:?$usage}
floor=${3:?$usage}
out=${4:?$usage}
mkdir -p "$out"
for ((turn = 1; turn <= ${TURNS:-3}; turn++)); do
  for side in before after; do
    dir=$before
    [ $side = after ] && dir=$after
    BENCH_ROUNDS=${BENCH_ROUNDS:-2} BENCH_DELAYS=${BENCH_DELAYS:-0 10} \
      "$here/pass_latency.sh" "$dir" /nonexistent "$floor" "$out/$side-$turn.jsonl" \
      2>"$out/$side-$turn.log" </dev/null
  done
done
"$here/compare_builds.py" "$out"
