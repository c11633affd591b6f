#!/usr/bin/env python3
"""Medians of bench/compare_builds.sh's runs: each network and delay, before and after.

Usage: compare_builds.py OUT_DIR
"""
import collections
import json
import pathlib
import statistics
import sys


def main():
    out = pathlib.Path(sys.argv[1])
    rows = collections.defaultdict(lambda: collections.defaultdict(list))
    for path in sorted(out.glob("*-*.jsonl")):
        side = path.name.split("-")[0]
        for line in path.read_text().splitlines():
            run = json.loads(line)
            if run["label"] != "ours":
                continue
            row = rows[(run["network"], run["delay_ms"])]
            row[side + " first"].append(run["first_pass_ms"])
            row[side].extend(run["pass_ms"])
    print(f"{'network':26} {'delay':>5}  {'first pass, ms':>21}  {'later passes, ms':>21}")
    print(f"{'':26} {'':>5}  {'before':>10} {'after':>10}  {'before':>10} {'after':>10}")
    for (network, delay), row in sorted(rows.items()):
        cells = [statistics.median(row[k]) if row[k] else float("nan")
                 for k in ("before first", "after first", "before", "after")]
        print(f"{network:26} {delay:5.0f}  " + " ".join(f"{c:10.1f}" for c in cells[:2]) +
              "  " + " ".join(f"{c:10.1f}" for c in cells[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
