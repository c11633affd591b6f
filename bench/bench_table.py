#!/usr/bin/python3
"""Prints the one table of `make bench`: each of our pieces against what a user would pick
instead, in the same run, with the ratio (theirs over ours: above 1, ours is faster or
smaller).

  bench_table.py MICRO_BENCH_BINARY [--latency FILE] [--benchmark_...]

Micro-benchmarks: names are GROUP/SIDE/CASE, SIDE "ours" paired with the other side of the
same GROUP and CASE; the median of 5 repetitions, CPU time per call. Lab rows come from the
JSON lines of bench/pass_latency.sh: medians over every released pass (or every process
start), VmHWM the largest seen after any pass.
"""
import argparse
import json
import re
import statistics
import subprocess
from pathlib import Path

# Ratio targets for the micro-benchmarks; the 64 KiB texts are shown for the record only.
MICRO_TARGETS = {"parse": 20.0, "to_wide": 1.0, "to_utf8": 1.0, "pac_eval": None}
LARGE_SUFFIX = "_64k"
SHARED_NETWORKS = ["dns_wpad", "no_wpad"]  # both services, in turns
OURS_ONLY_NETWORKS = ["dhcp_wpad", "no_dhcp_dns_wpad", "no_dhcp_no_wpad"]
NO_DHCP_SLACK_MS = 20.0


def dhcp_wait_ms():
    text = (Path(__file__).resolve().parent.parent / "service/query/limits.h").read_text()
    return float(re.search(r"DHCP_WAIT = (\d+)ms", text).group(1))


def run_micro(binary, extra):
    args = [binary, "--benchmark_format=json", "--benchmark_repetitions=5",
            "--benchmark_report_aggregates_only=true",
            "--benchmark_enable_random_interleaving=true"] + extra
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    unit = {"ns": 1, "us": 1e3, "ms": 1e6}
    return {b["run_name"]: b["cpu_time"] * unit[b["time_unit"]]
            for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}


def fmt_ns(ns):
    if ns >= 10e6:
        return f"{ns / 1e6:.1f} ms"
    return f"{ns / 1000:.1f} us" if ns >= 10000 else f"{ns:.1f} ns"


def micro_rows(times):
    order = list(MICRO_TARGETS)
    for name in sorted(times, key=lambda n: (order.index(n.split("/")[0]), n)):
        group, side, case = name.split("/", 2)
        if side != "ours":
            continue
        for other, theirs in times.items():
            g, s, c = other.split("/", 2)
            if g == group and c == case and s != "ours":
                target = None if case.endswith(LARGE_SUFFIX) else MICRO_TARGETS[group]
                yield (f"{group} {case}", fmt_ns(times[name]), f"{s} {fmt_ns(theirs)}",
                       theirs / times[name], target)


def lab_rows(records):
    def of(label, network):
        return [r for r in records if r["label"] == label and r["network"] == network]

    def med(values):
        return statistics.median(values)

    def peak(runs):  # None where the tool's process was not found
        return max(k for r in runs for k in r["hwm_kib"] if k is not None)

    for net in SHARED_NETWORKS:
        ours, plat = of("ours", net), of("platform", net)
        if not ours:
            continue
        ours_pass = [p for r in ours for p in r["pass_ms"]]
        row = f"pass {net} (n={len(ours_pass)})"
        if not plat:
            yield (row, f"{med(ours_pass):.1f} ms", "-", None, None)
            continue
        plat_pass = [p for r in plat for p in r["pass_ms"]]
        if ours[-1]["last_pass_lines"] != plat[-1]["last_pass_lines"]:
            row += " REPORTS DIFFER"
        yield (row, f"{med(ours_pass):.1f} ms", f"wine {med(plat_pass):.1f} ms",
               med(plat_pass) / med(ours_pass), 1.0)
        first = [r["first_pass_ms"] for r in ours], [r["first_pass_ms"] for r in plat]
        yield (f"first pass from start {net} (n={len(first[0])})", f"{med(first[0]):.1f} ms",
               f"wine {med(first[1]):.1f} ms", med(first[1]) / med(first[0]), None)
        start = [r["first_line_ms"] for r in ours], [r["first_line_ms"] for r in plat]
        yield (f"start to first line {net} (n={len(start[0])})", f"{med(start[0]):.1f} ms",
               f"wine {med(start[1]):.1f} ms", med(start[1]) / med(start[0]), None)
        hwm = peak(ours), peak(plat)
        yield (f"VmHWM {net}", f"{hwm[0] / 1024:.1f} MiB", f"wine {hwm[1] / 1024:.1f} MiB",
               hwm[1] / hwm[0], None)
    wait = dhcp_wait_ms()
    for net in OURS_ONLY_NETWORKS:
        ours = of("ours", net)
        if not ours:
            continue
        ours_pass = [p for r in ours for p in r["pass_ms"]]
        bound = f"<= {wait + NO_DHCP_SLACK_MS:g} ms" if net.startswith("no_dhcp") else None
        yield (f"pass {net} (n={len(ours_pass)})", f"{med(ours_pass):.1f} ms", "-",
               None, (bound, med(ours_pass) <= wait + NO_DHCP_SLACK_MS) if bound else None)
        hwm = peak(ours)
        yield (f"VmHWM {net}", f"{hwm / 1024:.1f} MiB", "-", None, None)


def print_table(rows):
    print(f"{'measurement':44} {'ours':>10} {'alternative':>18} {'ratio':>7}  target")
    for what, ours, theirs, ratio, target in rows:
        ratio_cell = f"{ratio:6.1f}x" if ratio is not None else f"{'-':>7}"
        if target is None:
            verdict = "-"
        elif isinstance(target, tuple):
            verdict = f"{target[0]} {'met' if target[1] else 'MISSED'}"
        else:
            verdict = f">= {target:g}x {'met' if ratio >= target else 'MISSED'}"
        print(f"{what:44} {ours:>10} {theirs:>18} {ratio_cell}  {verdict}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("micro_bench")
    parser.add_argument("--latency")
    opts, extra = parser.parse_known_args()
    rows = list(micro_rows(run_micro(opts.micro_bench, extra)))
    if opts.latency:
        with open(opts.latency) as f:
            rows += list(lab_rows([json.loads(line) for line in f if line.strip()]))
    print_table(rows)


if __name__ == "__main__":
    main()
