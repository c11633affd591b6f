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

# executions NAME: the latest count a target's log shows (its "#N" lines, and the final
# statistics once it ended).
executions() {
  local log=$work_dir/$1.log
  sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 | grep . ||
    sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1 | grep . || echo 0
}

# report I: the target I has ended; its line, and what it found.
failed=0
report() {
  local name=${names[$1]} status findings
  wait "${pids[$1]}"
  status=$?
  findings=$(find "$work_dir/findings" -name "$name-*" | wc -l)
  echo "fuzz $name: $(executions "$name") executions in ${seconds}s, $findings crashes or hangs"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "fuzz $name: failed (status $status), see $work_dir/$name.log" >&2
    grep -E 'ERROR|property failed|SUMMARY|Test unit written' "$work_dir/$name.log" >&2
  fi
}

# Each target as it ends; while they run, a line every PROGRESS_SECONDS with how far
# they are, so a long run is never silent for long.
names=("$@")
progress_every=${FUZZ_PROGRESS_SECONDS:-10}
started=$(date +%s)
last=$started
running=("${!pids[@]}")
while [ ${#running[@]} -gt 0 ]; do
  still=()
  for i in "${running[@]}"; do
    if kill -0 "${pids[$i]}" 2>/dev/null; then still+=("$i"); else report "$i"; fi
  done
  running=("${still[@]}")
  now=$(date +%s)
  if [ ${#running[@]} -gt 0 ] && [ $((now - last)) -ge "$progress_every" ]; then
    last=$now
    total=0
    for i in "${running[@]}"; do total=$((total + $(executions "${names[$i]}"))); done
    echo "fuzz: $((now - started)) s of ${seconds}: ${#running[@]} of ${#names[@]} targets running," \
      "$total executions so far, $(find "$work_dir/findings" -type f | wc -l) crashes or hangs"
  fi
  [ ${#running[@]} -eq 0 ] || sleep 0.5
done
pids=()
exit $failed
