#!/usr/bin/env bash
# The micro-benchmark rows of `make bench`, one row at a time: each row is one GROUP/CASE,
# ours and the alternative run together (5 repetitions each, interleaved at random, so
# drift in the machine's load reaches both alike), its medians printed as it ends.
# Usage: bench/micro_rows.sh MICRO_BENCH_BINARY OUT_FILE [--benchmark_...]
# (a --benchmark_filter there picks the rows)
# Writes the benchmark's JSON reports, one a line, to OUT_FILE (for bench/bench_table.py).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=${1:?usage: $0 MICRO_BENCH_BINARY OUT_FILE}
out=${2:?usage: $0 MICRO_BENCH_BINARY OUT_FILE}
shift 2
source "$here/progress.sh"
: >"$out"

# GROUP/SIDE/CASE names, one row per GROUP/CASE in the order the binary lists them.
rows=$("$binary" --benchmark_list_tests "$@" | awk -F/ '!seen[$1 "/" $3]++ { print $1 "/" $3 }')
bench_rows micro "$(wc -l <<<"$rows")"

measure() { # GROUP CASE [--benchmark_...]
  local group=$1 case_name=$2 report
  shift 2
  # Standard error is shown only on failure: Debian's libbenchmark is a debug build and
  # says so there each run; its timing loop is all that adds, to both sides alike.
  # The caller's flags first, so that the row's own filter is the one that holds.
  report=$("$binary" "$@" --benchmark_filter="^$group/[^/]+/$case_name(/|\$)" --benchmark_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true </dev/null 2>"$out.err") ||
    { cat "$out.err" >&2; return 1; }
  python3 -c 'import json, sys; print(json.dumps(json.loads(sys.stdin.read())))' <<<"$report" >>"$out"
  "$here/row_summary.py" micro <<<"$report"
}

status=0
while IFS=/ read -r group case_name; do
  bench_row "$group $case_name" measure "$group" "$case_name" "$@" || status=1
done <<<"$rows"
rm -f "$out.err"
exit $status
