#!/usr/bin/env bash
# Runs fuzz targets side by side for a fixed time each and reports, per target, the
# executions and what it found. Each target starts from its seeds in fuzz/corpus/<name>/
# and grows a working corpus of its own in WORK_DIR; findings land in WORK_DIR/findings/.
# Usage: fuzz/run_fuzzers.sh SECONDS BIN_DIR WORK_DIR NAME...
set -uo pipefail

seconds=$1 bin_dir=$2 work_dir=$3
shift 3
seeds=$(cd "$(dirname "$0")" && pwd)/corpus

mkdir -p "$work_dir/findings"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for name in "$@"; do
  mkdir -p "$work_dir/corpus/$name"
  # -timeout: one input running this long is a hang; -rss_limit_mb: one eating this much
  # is a leak or a runaway allocation.
  "$bin_dir/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work_dir/findings/$name-" \
    "$work_dir/corpus/$name" "$seeds/$name" >"$work_dir/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!pids[@]}"; do
  name=${*:i+1:1}
  wait "${pids[$i]}"
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work_dir/$name.log")
  findings=$(find "$work_dir/findings" -name "$name-*" | wc -l)
  echo "fuzz $name: ${runs:-?} executions in ${seconds}s, $findings crashes or hangs"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "fuzz $name: failed (status $status), see $work_dir/$name.log" >&2
    grep -E 'ERROR|property failed|SUMMARY|Test unit written' "$work_dir/$name.log" >&2
  fi
done
pids=()
exit $failed
