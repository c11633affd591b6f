#!/usr/bin/python3
"""What one row of `make bench` measured, in one line, printed as the row ends (the whole
table comes from bench/bench_table.py at the end).

  row_summary.py micro                   < one JSON report of the micro-benchmark
  row_summary.py lab FILE NETWORK DELAY_MS  the medians of each client of that lab row
"""
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_table import fmt_ns, med, released  # noqa: E402

TABLE_NAMES = {"platform": "wine"}  # the client's label as the table heads its column


def micro(report):
    unit = {"ns": 1, "us": 1e3, "ms": 1e6}
    medians = [(b["run_name"].split("/")[1], b["cpu_time"] * unit[b["time_unit"]])
               for b in report["benchmarks"] if b.get("aggregate_name") == "median"]
    medians.sort(key=lambda m: m[0] != "ours")
    print(", ".join(f"{side} {fmt_ns(ns)}" for side, ns in medians) + " (median CPU time a call)")


def lab(path, network, delay):
    with open(path) as f:
        records = [json.loads(line) for line in f if line.strip()]
    records = [r for r in records if r["network"] == network and r.get("delay_ms", 0) == delay]
    cells = []
    for label in dict.fromkeys(r["label"] for r in records):
        passes = released([r for r in records if r["label"] == label])
        if passes:
            cells.append(f"{TABLE_NAMES.get(label, label)} {med(passes):.1f} ms")
    count = len(released([r for r in records if r["label"] == records[0]["label"]])) if records else 0
    print(", ".join(cells) + f" (median of {count} released passes each)" if cells else "no pass measured")


def main():
    if sys.argv[1:2] == ["micro"]:
        micro(json.load(sys.stdin))
    elif sys.argv[1:2] == ["lab"] and len(sys.argv) == 5:
        lab(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
