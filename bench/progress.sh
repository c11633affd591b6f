# shellcheck shell=bash
# Progress of `make bench`, sourced by each stage's script: a line on standard error as
# each row starts ("row i of n"), as a long row moves on, and as it ends with what it
# measured, so a run of minutes shows where it is. The rows are numbered within their
# stage.

# bench_rows STAGE COUNT: the stage is about to measure COUNT rows.
bench_rows() {
  bench_stage=$1 bench_count=$2 bench_index=0
}

# bench_say TEXT: a line of the row being measured.
bench_say() {
  echo "bench: $bench_stage row $bench_index of $bench_count: $*" >&2
}

# bench_row TEXT COMMAND...: measures one row by COMMAND, announced as it starts; its last
# line of standard output, what it measured, is shown as it ends. Within a long row it
# may say how far it is with bench_say.
bench_row() {
  local text=$1 start status result seconds
  shift
  bench_index=$((bench_index + 1))
  start=$(date +%s.%N)
  bench_say "$text ..."
  result=$("$@" | tail -1)
  status=${PIPESTATUS[0]}
  seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }')
  if [ "$status" -eq 0 ]; then
    bench_say "$text: ${result:-done}, in $seconds s"
  else
    bench_say "$text: FAILED (status $status) after $seconds s"
  fi
  return "$status"
}
