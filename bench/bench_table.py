#!/usr/bin/python3
"""Prints the one table of `make bench`: each of our pieces against what a user would pick
instead, in the same run, with the ratio (theirs over ours: above 1, ours is faster or
smaller).

  bench_table.py --micro FILE [--micro-bench BINARY] [--latency FILE]

Micro-benchmarks (bench/micro_rows.sh's reports): names are GROUP/SIDE/CASE, SIDE "ours"
paired with the other side of the same GROUP and CASE; the median of 5 repetitions, CPU
time per call. Lab rows come from the
JSON lines of bench/pass_latency.sh: medians over every released pass (or every process
start), VmHWM the largest seen after any pass. A second table holds the passes on links
with delay: ours, Wine's WinHTTP and the floor (bench/floor/) per network and round trip,
with the targets; a third the floor's median step times.

Heavy PAC scripts (pac_heavy/ours/CASE, process CPU time) are set beside node --jitless
running the same scripts with the same library (bench/pac_node.js), the median of
NODE_EVALUATIONS evaluations' process CPU time, with V8's compilation cache off since ours
compiles every script afresh; the target is ours within 2x of it.
"""
import argparse
import json
import os
import re
import statistics
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

# Ratio targets for the micro-benchmarks (None: shown for the record only, as the parser
# is some 40 ns of a pass of milliseconds); the 64 KiB texts carry none either.
MICRO_TARGETS = {"parse": None, "to_wide": 1.0, "to_utf8": 1.0, "pac_eval": None,
                 "pac_heavy": None}
ROOT = Path(__file__).resolve().parent.parent
NODE_FLAGS = ["--jitless", "--no-compilation-cache"]
NODE_EVALUATIONS = 15
HEAVY_WITHIN = 2.0  # ours at most this many times node --jitless
LARGE_SUFFIX = "_64k"
DELAY_NETWORKS = ["dns_wpad", "dhcp_wpad", "no_wpad"]  # ours, Wine and the floor, pass by pass
WITH_WPAD = {"dns_wpad", "dhcp_wpad"}
FLOOR_RATIO = 1.1  # with WPAD, ours within this of the floor ...
FLOOR_TARGET_FROM_MS = 10  # ... from this delay on
NO_WPAD_ROUND_TRIPS, NO_WPAD_SLACK_MS = 2, 5.0  # without WPAD, at most 2 round trips + 5 ms
OURS_ONLY_NETWORKS = ["no_dhcp_dns_wpad", "no_dhcp_no_wpad"]  # no DHCP server, no delay
NO_DHCP_SLACK_MS = 20.0
# The DNS network dual-stack against the same on IPv4 only: how much longer its pass may be.
IPV4_ONLY_NETWORK = "ipv4_only_dns_wpad"
DUAL_STACK_SLACK_MS = {"dual_stack_dns_wpad": 5.0, "dual_stack_ipv6_refused": 20.0,
                       "dual_stack_ipv6_dropped": 300.0}


def dhcp_wait_ms():
    text = (ROOT / "service/common/limits.h").read_text()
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


def heavy_rows(binary, times):
    """Each heavy script of ours beside node --jitless running it with our library."""
    heavy = {n.split("/")[2]: t for n, t in times.items() if n.startswith("pac_heavy/ours/")}
    if not heavy:
        return
    node = shutil.which("node")
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([binary], check=True, env={"PROXYSCOUT_WRITE_PAC_SCRIPTS": directory})
        cases = json.loads((Path(directory) / "scripts.json").read_text())
        for case in cases:
            ours = heavy.get(case["name"])
            if ours is None:
                continue
            what = f"pac_heavy {case['name']}"
            target = f"within {HEAVY_WITHIN:g}x of node --jitless"
            if not node:
                yield (what, fmt_ns(ours), "node missing", None, None)
                continue
            out = subprocess.run(
                [node] + NODE_FLAGS + [str(ROOT / "bench/pac_node.js"),
                                       str(ROOT / "service/pac/engine/pac_library.js"),
                                       str(Path(directory) / f"{case['name']}.pac"), case["host"],
                                       str(NODE_EVALUATIONS)],
                check=True, capture_output=True, text=True).stdout
            result = json.loads(out)
            if result["answer"] != case["answer"]:
                yield (what, fmt_ns(ours), "node answers otherwise", None, None)
                continue
            theirs = med(result["times"]) * 1e6
            yield (what, fmt_ns(ours), f"node {fmt_ns(theirs)}", theirs / ours,
                   (target, ours <= HEAVY_WITHIN * theirs))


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
    yield from dual_stack_rows(records)


def found_proxy(runs):
    return all(any(l.startswith("[proxy] proxy list") for l in r["last_pass_lines"]) for r in runs)


def dual_stack_rows(records):
    base = of(records, "ours", IPV4_ONLY_NETWORK)
    if not base:
        return
    base_ms = med(released(base))
    yield (f"pass {IPV4_ONLY_NETWORK} (n={len(released(base))})", f"{base_ms:.1f} ms", "-",
           None, None)
    for net, slack in DUAL_STACK_SLACK_MS.items():
        ours = of(records, "ours", net)
        if not ours:
            continue
        ours_ms = med(released(ours))
        more = ours_ms - base_ms
        # A pass that fails fast is no result.
        met = more <= slack and found_proxy(ours) and found_proxy(base)
        yield (f"pass {net} (n={len(released(ours))})", f"{ours_ms:.1f} ms",
               f"ipv4 only {base_ms:.1f} ms", None, (f"{more:+.1f} ms, <= +{slack:g} ms", met))


def print_table(rows):
    print(f"{'measurement':44} {'ours':>10} {'alternative':>18} {'ratio':>7}  target")
    for what, ours, theirs, ratio, target in rows:
        ratio_cell = f"{ratio:6.2f}x" if ratio is not None and ratio < 10 else (f"{ratio:6.1f}x" if ratio is not None else f"{'-':>7}")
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
    parser.add_argument("--micro-bench", help="the binary, which writes the heavy scripts node runs")
    opts = parser.parse_args()
    times = micro_times(opts.micro)
    rows = list(micro_rows(times))
    if opts.micro_bench:
        rows += list(heavy_rows(opts.micro_bench, times))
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
