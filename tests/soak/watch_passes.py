#!/usr/bin/python3
"""Runs the tool for many passes and watches what it holds between them.

  watch_passes.py --passes N --expect LINE [--expect LINE...] [--max-rss-growth-kb K]
                  [--timeout SECONDS] -- COMMAND...

Like the lab's drive.py: standard output a terminal, one line end per finished pass.
After every pass, while the tool waits for its next line end, counts its open file
descriptors, threads and children and reads its VmRSS. The first figures are taken after
a few warm-up passes (the first pass loads what later ones find cached, such as locale
and resolver data). Fails when a pass prints other lines than expected, when
descriptors, threads or children differ at the end from after the warm-up, or when
resident memory grew by more than the limit. Prints one summary line.
"""

import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import time

FINISHED = "[proxy] automatic proxy check finished"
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
    parser.add_argument("command", nargs="+")
    opts = parser.parse_args()
    warm_up = min(WARM_UP, opts.passes)

    master, slave = os.openpty()
    proc = subprocess.Popen(opts.command, stdin=subprocess.PIPE, stdout=slave,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    deadline = time.monotonic() + opts.timeout
    released = time.monotonic()
    pass_lines, pending, samples, pass_ms = [], b"", [], []
    error = None
    try:
        while len(samples) < opts.passes and error is None:
            left = deadline - time.monotonic()
            if left <= 0:
                error = f"timeout after {opts.timeout:g} s at pass {len(samples) + 1}"
                break
            ready, _, _ = select.select([master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                error = f"tool ended (status {proc.wait()}) in pass {len(samples) + 1}"
                break
            pending += chunk
            while b"\n" in pending and error is None:
                raw, pending = pending.split(b"\n", 1)
                pass_lines.append(raw.decode(errors="replace").rstrip("\r"))
                if pass_lines[-1] != FINISHED:
                    continue
                pass_ms.append((time.monotonic() - released) * 1000)
                if pass_lines != opts.expect:
                    error = f"pass {len(samples) + 1} printed {pass_lines}"
                    break
                pass_lines = []
                # The tool now blocks on its standard input: nothing of the pass is running.
                samples.append(census(proc.pid))
                if len(samples) < opts.passes:
                    released = time.monotonic()
                    proc.stdin.write(b"\n")
                    proc.stdin.flush()
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        os.close(master)
    if error:
        print(f"soak: {error}")
        return 1

    first, last = samples[warm_up - 1], samples[-1]
    fds = [s["fds"] for s in samples[warm_up - 1:]]
    print(f"soak: {len(samples)} passes, pass ms median {statistics.median(pass_ms):.1f} "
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
        print("soak: not flat: " + ", ".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
