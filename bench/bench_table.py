#!/usr/bin/python3
"""Prints the one table of `make bench`: each of our pieces against what a user would pick
instead, in the same run, with the ratio (theirs over ours: above 1, ours is faster or
smaller).

  bench_table.py --micro FILE [--latency FILE]

Micro-benchmarks (bench/micro_rows.sh's reports): names are GROUP/SIDE/CASE, SIDE "ours"
paired with the other side of the same GROUP and CASE; the median of 5 repetitions, CPU
time per call. Lab rows come from the
JSON lines of bench/pass_latency.sh: medians over every released pass (or every process
start), VmHWM the largest seen after any pass. A second table holds the passes on links
with delay: ours, Wine's WinHTTP and the floor (bench/floor/) per network and round trip,
with the targets; a third the floor's median step times.
"""
import argparse
import json
import os
import re
import statistics
import time
from pathlib import Path

# Ratio targets for the micro-benchmarks (None: shown for the record only, as the parser
# is some 40 ns of a pass of milliseconds); the 64 KiB texts carry none either.
MICRO_TARGETS = {"parse": None, "to_wide": 1.0, "to_utf8": 1.0, "pac_eval": None}
LARGE_SUFFIX = "_64k"
DELAY_NETWORKS = ["dns_wpad", "dhcp_wpad", "no_wpad"]  # ours, Wine and the floor, pass by pass
WITH_WPAD = {"dns_wpad", "dhcp_wpad"}
FLOOR_RATIO = 1.1  # with WPAD, ours within this of the floor ...
FLOOR_TARGET_FROM_MS = 10  # ... from this delay on
NO_WPAD_ROUND_TRIPS, NO_WPAD_SLACK_MS = 2, 5.0  # without WPAD, at most 2 round trips + 5 ms
OURS_ONLY_NETWORKS = ["no_dhcp_dns_wpad", "no_dhcp_no_wpad"]  # no DHCP server, no delay
NO_DHCP_SLACK_MS = 20.0


def dhcp_wait_ms():
    text = (Path(__file__).resolve().parent.parent / "service/query/limits.h").read_text()
    return float(re.search(r"DHCP_WAIT\{(\d+)\}", text).group(1))


def micro_times(path):
    """GROUP/SIDE/CASE: the median CPU time per call in ns, from bench/micro_rows.sh's
    reports (one JSON report a line)."""
    unit = {"ns": 1, "us": 1e3, "ms": 1e6}
    with open(path) as f:
        reports = [json.loads(line) for line in f if line.strip()]
    return {b["run_name"]: b["cpu_time"] * unit[b["time_unit"]]
            for r in reports for b in r["benchmarks"] if b.get("aggregate_name") == "median"}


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


def of(records, label, network, delay=0.0):
    return [r for r in records
            if r["label"] == label and r["network"] == network and r.get("delay_ms", 0) == delay]


def released(runs):
    return [p for r in runs for p in r["pass_ms"]]


def med(values):
    return statistics.median(values)


def reports_differ(ours, theirs):
    return ours[-1]["last_pass_lines"] != theirs[-1]["last_pass_lines"]


def delay_rows(records):
    """(cells, verdicts) per network and delay: ours, Wine and the floor, pass by pass."""
    delays = sorted({r["delay_ms"] for r in records if r["label"] == "floor"})
    for net in DELAY_NETWORKS:
        for delay in delays:
            ours, plat, floor = (of(records, label, net, delay)
                                 for label in ("ours", "platform", "floor"))
            if not ours or not floor:
                continue
            rtt = med([r["rtt_ms"] for r in ours])
            o, f = med(released(ours)), med(released(floor))
            verdicts = []
            # A pass that fails fast is no result: ours must find a proxy where the floor does.
            found = {any(l.startswith("[proxy] proxy list") for l in r["last_pass_lines"]) for r in ours}
            floor_found = {any(l.startswith("floor: answer") for l in r["last_pass_lines"]) for r in floor}
            if found != floor_found or len(found) != 1:
                verdicts.append("OURS ANSWERS OTHERWISE THAN THE FLOOR")
            if any("(no answer)" in l for r in floor for l in r["last_pass_lines"]):
                verdicts.append("THE FLOOR GOT NO DHCP ANSWER")
            w = med(released(plat)) if plat else None
            if w is not None:
                note = " (wine answers otherwise)" if reports_differ(ours, plat) else ""
                verdicts.append(f"ahead of wine {'met' if w >= o else 'MISSED'}{note}")
            if net in WITH_WPAD and delay >= FLOOR_TARGET_FROM_MS:
                verdicts.append(f"<= {FLOOR_RATIO:g}x floor {'met' if o <= FLOOR_RATIO * f else 'MISSED'}")
            if net not in WITH_WPAD:
                bound = NO_WPAD_ROUND_TRIPS * rtt + NO_WPAD_SLACK_MS
                verdicts.append(f"<= {bound:.1f} ms {'met' if o <= bound else 'MISSED'}")
            yield ([f"{delay:g} ({rtt:.2f})", net, str(len(released(ours))), f"{o:.1f} ms",
                    f"{w:.1f} ms" if w is not None else "-", f"{f:.1f} ms",
                    f"{w / o:.2f}x" if w is not None else "-", f"{o / f:.2f}x"], verdicts)


def floor_step_rows(records):
    for net in DELAY_NETWORKS:
        for r_delay in sorted({r["delay_ms"] for r in records if r["label"] == "floor"}):
            steps = [s for r in of(records, "floor", net, r_delay) for s in r["steps"]]
            if steps:
                yield [f"{r_delay:g}", net] + [f"{med([s[i] for s in steps]):.2f} ms" for i in range(4)]


def print_columns(header, rows):
    widths = [max(len(str(x)) for x in col) for col in zip(header, *rows)]
    for row in [header] + rows:
        print("  ".join(str(x).rjust(w) if 1 < i < len(row) - 1 else str(x).ljust(w)
                        for i, (x, w) in enumerate(zip(row, widths))).rstrip())


def lab_rows(records):
    def peak(runs):  # None where the tool's process was not found
        return max(k for r in runs for k in r["hwm_kib"] if k is not None)

    for net in DELAY_NETWORKS:
        ours, plat = of(records, "ours", net), of(records, "platform", net)
        if not ours or not plat:
            continue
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
        ours = of(records, "ours", net)
        if not ours:
            continue
        ours_pass = released(ours)
        bound = wait + NO_DHCP_SLACK_MS
        yield (f"pass {net} (n={len(ours_pass)})", f"{med(ours_pass):.1f} ms", "-",
               None, (f"<= {bound:g} ms", med(ours_pass) <= bound))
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
    parser.add_argument("--micro", required=True)
    parser.add_argument("--latency")
    opts = parser.parse_args()
    rows = list(micro_rows(micro_times(opts.micro)))
    print(f"make bench of {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
          f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} in its last minute")
    print()
    records = []
    if opts.latency:
        with open(opts.latency) as f:
            records = [json.loads(line) for line in f if line.strip()]
        rows += list(lab_rows(records))
    print_table(rows)
    delays = list(delay_rows(records))
    if delays:
        print()
        print_columns(["round trip ms (measured)", "network", "n", "ours", "wine", "floor",
                       "wine/ours", "ours/floor", "targets"],
                      [cells + ["; ".join(v) or "-"] for cells, v in delays])
        print()
        print_columns(["floor steps, ms of delay", "network", "dhcp", "lookup", "get", "eval"],
                      list(floor_step_rows(records)))


if __name__ == "__main__":
    main()
