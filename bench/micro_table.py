#!/usr/bin/python3
"""Runs micro_bench and prints each pair (ours against the library) as one row with a ratio.

Benchmark names are GROUP/SIDE/CASE; SIDE "ours" is paired with the other side of the same
GROUP and CASE. Times are the median of the repetitions, in CPU nanoseconds per call.
"""
import json
import subprocess
import sys

# Ratio = library time / our time, so above 1 means ours is faster.
TARGETS = {"parse": 20.0, "to_wide": 1.0, "to_utf8": 1.0}
LARGE_SUFFIX = "_64k"  # no target for the large texts; they are shown for the record


def run(binary, extra):
    args = [binary, "--benchmark_format=json", "--benchmark_repetitions=5",
            "--benchmark_report_aggregates_only=true"] + extra
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def medians(benchmarks):
    times = {}
    for b in benchmarks:
        if b.get("aggregate_name") == "median":
            times[b["run_name"]] = b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    return times


def rows(times):
    order = list(TARGETS)
    for name, ours in sorted(times.items(), key=lambda t: (order.index(t[0].split("/")[0]), t[0])):
        group, side, case = name.split("/", 2)
        if side != "ours":
            continue
        for other_name, theirs in times.items():
            g, s, c = other_name.split("/", 2)
            if g == group and c == case and s != "ours":
                target = None if case.endswith(LARGE_SUFFIX) else TARGETS.get(group)
                yield (f"{group} {case}", ours, s, theirs, theirs / ours, target)


def format_ns(ns):
    return f"{ns / 1000:.1f} us" if ns >= 10000 else f"{ns:.1f} ns"


def print_table(table):
    print(f"{'micro-benchmark':34} {'ours':>10} {'library':>18} {'ratio':>7}  target")
    missed = 0
    for what, ours, lib, theirs, ratio, target in table:
        if target is None:
            verdict = "-"
        else:
            ok = ratio >= target
            missed += not ok
            verdict = f">= {target:g}x {'met' if ok else 'MISSED'}"
        lib_cell = f"{lib} {format_ns(theirs)}"
        print(f"{what:34} {format_ns(ours):>10} {lib_cell:>18} {ratio:6.1f}x  {verdict}")
    return missed


def main():
    binary, extra = sys.argv[1], sys.argv[2:]
    print_table(list(rows(medians(run(binary, extra)))))


if __name__ == "__main__":
    main()
