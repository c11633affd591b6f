#!/usr/bin/python3
"""Runs the tool for many passes and watches what it holds between them.

  watch_passes.py --passes N --expect LINE [--expect LINE...] [--max-rss-growth-kb K]
                  [--timeout SECONDS] -- COMMAND...

Driven as the lab drives it (lab/tool_driver.py): one line end per finished pass.
After every pass, while the tool waits for its next line end, counts its open file
descriptors, threads and children and reads its VmRSS. The first figures are taken after
a few warm-up passes (the first pass loads what later ones find cached, such as locale
and resolver data). Fails when a pass prints other lines than expected, when
descriptors, threads or children differ at the end from after the warm-up, or when
resident memory grew by more than the limit. Prints one summary line.
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lab"))
from tool_driver import drive  # noqa: E402

WARM_UP = 10


def census(pid):
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    tasks = os.listdir(f"/proc/{pid}/task")
    children = 0
    for task in tasks:
        with open(f"/proc/{pid}/task/{task}/children") as f:
            children += len(f.read().split())
    with open(f"/proc/{pid}/status") as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return {"fds": fds, "threads": len(tasks), "children": children, "rss_kb": rss}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--passes", type=int, required=True)
    parser.add_argument("--expect", action="append", required=True)
    parser.add_argument("--max-rss-growth-kb", type=int, default=1024)
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--label", default="soak", help="what each line begins with")
    parser.add_argument("command", nargs="+")
    opts = parser.parse_args()
    warm_up = min(WARM_UP, opts.passes)

    pass_lines, samples, pass_ms = [], [], []

    def on_line(line, _ms):
        pass_lines.append(line)

    def on_pass(number, ms, proc):
        pass_ms.append(ms)
        if pass_lines != opts.expect:
            return f"pass {number} printed {pass_lines}"
        pass_lines.clear()
        # The tool now blocks on its standard input: nothing of the pass is running.
        samples.append(census(proc.pid))
        return None

    error = drive(opts.command, opts.passes, opts.timeout, on_line=on_line, on_pass=on_pass)
    if error:
        print(f"{opts.label}: {error}")
        return 1

    first, last = samples[warm_up - 1], samples[-1]
    fds = [s["fds"] for s in samples[warm_up - 1:]]
    print(f"{opts.label}: {len(samples)} passes, pass ms median {statistics.median(pass_ms):.1f} "
          f"max {max(pass_ms):.1f}; after pass {warm_up} / at the end: "
          f"fds {first['fds']}/{last['fds']} (range {min(fds)}-{max(fds)}), "
          f"threads {first['threads']}/{last['threads']}, "
          f"children {first['children']}/{last['children']}, "
          f"VmRSS {first['rss_kb']}/{last['rss_kb']} kB")
    problems = [f"{key} {first[key]} -> {last[key]}"
                for key in ("fds", "threads", "children") if first[key] != last[key]]
    if last["children"]:
        problems.append(f"{last['children']} children left")
    if last["rss_kb"] - first["rss_kb"] > opts.max_rss_growth_kb:
        problems.append(f"VmRSS grew by {last['rss_kb'] - first['rss_kb']} kB "
                        f"(limit {opts.max_rss_growth_kb} kB)")
    if problems:
        print(f"{opts.label}: not flat: " + ", ".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
