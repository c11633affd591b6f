#!/usr/bin/python3
"""The heavy rows of `make bench` on both engines the service builds with: the same heavy
scripts (pac_heavy/ours/CASE, process CPU time, median of 5) measured by the micro-benchmark
built against SpiderMonkey 102 (Debian 12) and against 128 (Debian 13), beside node
--jitless running them with our library (bench_table.py's heavy rows, this machine's node).

  heavy_engines.py --engine NAME FILE --engine NAME FILE --micro-bench BINARY
"""
import argparse

from bench_table import fmt_ns, heavy_rows, micro_times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", nargs=2, action="append", metavar=("NAME", "FILE"),
                        required=True)
    parser.add_argument("--micro-bench", required=True)
    opts = parser.parse_args()
    engines = [(name, micro_times(path)) for name, path in opts.engine]
    # By case: the names go on with the timer's ("/process_time").
    heavy = [{n.split("/")[2]: t for n, t in times.items() if n.startswith("pac_heavy/ours/")}
             for _, times in engines]
    first_name, first = engines[0]
    header = ["heavy script"] + [name for name, _ in engines] + ["node --jitless"]
    header += [f"{name} / {first_name}" for name, _ in engines[1:]]
    header += [f"{name} / node" for name, _ in engines]
    rows = []
    for what, _ours, node_cell, _ratio, _target in heavy_rows(opts.micro_bench, first):
        case = what.split(" ", 1)[1]
        times = [by_case.get(case) for by_case in heavy]
        node_ns = None
        if node_cell.startswith("node ") and node_cell != "node missing":
            value, unit = node_cell.split()[1:]
            node_ns = float(value) * {"ns": 1, "us": 1e3, "ms": 1e6}[unit]
        cells = [what] + [fmt_ns(t) if t else "-" for t in times] + [node_cell]
        cells += [f"{t / times[0]:.2f}" if t and times[0] else "-" for t in times[1:]]
        cells += [f"{t / node_ns:.2f}" if t and node_ns else "-" for t in times]
        rows.append(cells)
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    for r in [header] + rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())


if __name__ == "__main__":
    main()
